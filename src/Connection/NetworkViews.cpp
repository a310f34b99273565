/*
 * Reads the arguments of an arrived remote call by position and builds the table of calls a view
 * accepts. A reader returns an empty value when the index is past the end or the type differs, so
 * handlers need no tests of their own. on() and check() return the view so that a table can be
 * written as one chain.
 */
#include "Connection/NetworkViews.h"

namespace {
template <class T>
const T *as(const std::vector<engine::room::Value> &args, std::size_t i)
{
    return i < args.size() ? std::get_if<T>(&args[i]) : nullptr;
}
} // namespace

int RoomCall::intArg(std::size_t i) const
{
    const auto *v = as<std::int32_t>(args, i);
    return v ? *v : 0;
}

float RoomCall::floatArg(std::size_t i) const
{
    const auto *v = as<float>(args, i);
    return v ? *v : 0.0f;
}

bool RoomCall::boolArg(std::size_t i) const
{
    const auto *v = as<bool>(args, i);
    return v && *v;
}

QString RoomCall::textArg(std::size_t i) const
{
    const auto *v = as<std::string>(args, i);
    return v ? QString::fromStdString(*v) : QString();
}

QStringList RoomCall::listArg(std::size_t i) const
{
    QStringList out;
    if (const auto *v = as<engine::room::StringList>(args, i)) {
        for (const auto &s : *v) {
            out.append(QString::fromStdString(s));
        }
    }
    return out;
}

const RoomPlayer &RoomCall::playerArg(std::size_t i) const
{
    // Static, so the returned reference stays valid after the call.
    static const RoomPlayer none;
    return i < players.size() && players[i] ? *players[i] : none;
}

NetworkView &NetworkView::on(const QString &method, QList<ArgType> args, SenderRule sender,
                             std::function<void(const RoomCall &)> handler, int senderArg)
{
    CallRule rule;
    rule.args = std::move(args);
    rule.sender = sender;
    rule.senderArg = senderArg;
    rule.handler = std::move(handler);
    // A second on() with the same name replaces the whole rule, its check included.
    calls.insert(method, std::move(rule));
    return *this;
}

NetworkView &NetworkView::check(const QString &method, std::function<QString(const RoomCall &)> check)
{
    // The rule must exist already: a check for an unknown name is dropped without notice.
    if (auto it = calls.find(method); it != calls.end()) {
        it->check = std::move(check);
    }
    return *this;
}
