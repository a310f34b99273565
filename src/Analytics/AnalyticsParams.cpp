/*
 * Turns game happenings into named events with typed parameters. The Send functions build a
 * parameter list and pass it to LogEvent, which puts the event in three places: the session's
 * journal in memory, one line of JSON in the events file, and the queue of the analytics service.
 * ReadEventsFile goes the other way and rebuilds events from such a file. The helpers for
 * parameters use the same value types that decoding produces, so an event read back compares with
 * the one in the journal.
 */
#include "Analytics/AnalyticsParams.h"

#include "engine/core/Device.h"
#include "engine/services/AnalyticsSender.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace AnalyticsParams {

namespace {

// The events of one device's session, beside the file they are written to.
class EventJournal {
public:
    explicit EventJournal(engine::Device &) {}
    QList<Event> events;
};

// Types outside the two number groups count as text. A bool would land there too, which agrees
// with yesNo() passing "true" or "false" as strings.
QString typeOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("real");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QStringLiteral("int");
    default:
        return QStringLiteral("text");
    }
}

// The type is written beside each value because JSON has a single kind of number. A real 90.0 can
// appear in the file as 90, and only the tag "real" lets decode() give back a double instead of an
// integer.
QJsonArray encodeParameters(const QList<Parameter> &parameters)
{
    QJsonArray params;
    for (const Parameter &p : parameters) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), p.name);
        const QString type = typeOf(p.value);
        o.insert(QStringLiteral("type"), type);
        if (type == QLatin1String("real")) {
            o.insert(QStringLiteral("value"), p.value.toDouble());
        } else if (type == QLatin1String("int")) {
            o.insert(QStringLiteral("value"), p.value.toLongLong());
        } else {
            o.insert(QStringLiteral("value"), p.value.toString());
        }
        params.append(o);
    }
    return params;
}

QByteArray encode(const QString &name, const QJsonArray &params)
{
    QJsonObject root;
    root.insert(QStringLiteral("event"), name);
    root.insert(QStringLiteral("params"), params);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Strict about the frame and lenient about its contents. A line has to be a JSON object with a
// string "event" and an array "params", or it is refused as a whole. Inside a parameter, a missing
// name becomes empty, an unknown type is read as text, and an "int" whose value is not a whole
// number becomes 0.
std::optional<Event> decode(const QByteArray &line)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    if (!root.value(QStringLiteral("event")).isString() || !root.value(QStringLiteral("params")).isArray()) {
        return std::nullopt;
    }
    Event e;
    e.name = root.value(QStringLiteral("event")).toString();
    for (const QJsonValue &pv : root.value(QStringLiteral("params")).toArray()) {
        const QJsonObject o = pv.toObject();
        Parameter p;
        p.name = o.value(QStringLiteral("name")).toString();
        const QString type = o.value(QStringLiteral("type")).toString();
        const QJsonValue v = o.value(QStringLiteral("value"));
        if (type == QLatin1String("int")) {
            p.value = QVariant::fromValue<qint64>(v.toInteger());
        } else if (type == QLatin1String("real")) {
            p.value = v.toDouble();
        } else {
            p.value = v.toString();
        }
        e.parameters.append(p);
    }
    return e;
}

// Appends one whole line. The file is only ever appended to, in one write,
// so earlier lines are never touched; a line cut short by a crash is closed
// off first so it cannot swallow the new one.
bool appendLine(const QString &path, const QByteArray &line, engine::Log &log)
{
    QFile f(path);
    bool needsBreak = false;
    // Looks at the last byte only. If a crash left the file ending in half an event, that byte is
    // not a line break, so one is written ahead of the new line; the half stays on a line of its
    // own and the reader skips it. The file is closed again because it is reopened below in
    // another mode.
    if (f.exists() && f.size() > 0 && f.open(QIODevice::ReadOnly)) {
        f.seek(f.size() - 1);
        needsBreak = f.read(1) != "\n";
        f.close();
    }
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        log.warning(QStringLiteral("Analytics: cannot open ") + path + QStringLiteral(": ") + f.errorString());
        return false;
    }
    QByteArray out;
    // Room for the line and up to two breaks, one before it and one after.
    out.reserve(line.size() + 2);
    if (needsBreak) {
        out.append('\n');
    }
    out.append(line);
    out.append('\n');
    // The write goes into a buffer first, so the flush is part of the test: an error such as a
    // full disk may show only there.
    const bool ok = f.write(out) == out.size() && f.flush();
    if (!ok) {
        log.warning(QStringLiteral("Analytics: cannot write ") + path + QStringLiteral(": ") + f.errorString());
    }
    return ok;
}

Parameter text(ParameterName n, const QString &v)
{
    return {parameterName(n), v};
}
// Widened to 64 bits because decode() produces qint64 for "int"; the journal and the file then
// hold the same type.
Parameter integer(ParameterName n, int v)
{
    return {parameterName(n), QVariant::fromValue<qint64>(v)};
}
// Widened to double, the type decode() gives for "real". The value keeps the precision of a float:
// 12.5 stays 12.5, while 0.1 becomes about 0.100000001.
Parameter real(ParameterName n, float v)
{
    return {parameterName(n), static_cast<double>(v)};
}
Parameter yesNo(ParameterName n, bool v)
{
    return {parameterName(n), boolText(v)};
}
Parameter location(const QString &button)
{
    return {QString::fromLatin1(kLocationParameter), button};
}

} // namespace

// These strings go into the events file and to the analytics service, so changing one changes the
// recorded data and separates new events from those already stored. The return after the switch
// answers a value outside the enumeration with an empty name.
QString parameterName(ParameterName name)
{
    switch (name) {
    case ParameterName::gameName:
        return QStringLiteral("gameName");
    case ParameterName::multiplayer:
        return QStringLiteral("multiplayer");
    case ParameterName::players:
        return QStringLiteral("players");
    case ParameterName::gameTime:
        return QStringLiteral("gameTime");
    case ParameterName::cardsNumber:
        return QStringLiteral("cardsNumber");
    case ParameterName::viewedCards:
        return QStringLiteral("viewedCards");
    case ParameterName::rvReward:
        return QStringLiteral("rvReward");
    case ParameterName::category:
        return QStringLiteral("category");
    case ParameterName::accepted:
        return QStringLiteral("accepted");
    case ParameterName::sawRVToEnd:
        return QStringLiteral("sawRVToEnd");
    case ParameterName::isMaster:
        return QStringLiteral("isMaster");
    }
    return {};
}

// The first parameter of that name wins if there are several. An absent one gives an invalid
// QVariant, which can be told apart from a stored empty text by isValid().
QVariant Event::value(const QString &parameter) const
{
    for (const Parameter &p : parameters) {
        if (p.name == parameter) {
            return p.value;
        }
    }
    return {};
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString EventsFilePath(engine::Device &device)
{
    return QDir(device.dataDir()).filePath(QStringLiteral("events.jsonl"));
}

void LogEvent(engine::Device &device, const QString &name, const QList<Parameter> &parameters)
{
    device.service<EventJournal>().events.append(Event{name, parameters});
    // Encoded once, so the file and the analytics service receive the same array.
    const QJsonArray params = encodeParameters(parameters);
    // With no data directory the path would be relative to the working directory, so the file is
    // left out. A failed write is logged by appendLine() and does not stop the event from reaching
    // the journal or the queue.
    if (!device.dataDir().isEmpty()) {
        appendLine(EventsFilePath(device), encode(name, params), device.log());
    }
    // Also handed to the analytics service, ready or not: it keeps events in
    // its offline queue until collection is on.
    device.service<engine::services::AnalyticsSender>().enqueue(name, params);
}

QList<Event> SessionEvents(engine::Device &device)
{
    return device.service<EventJournal>().events;
}

// Reads the whole file into memory. A file that cannot be opened gives an empty list and a skipped
// count of 0, the same as an empty file, so the caller cannot tell them apart from the result.
QList<Event> ReadEventsFile(const QString &path, int *skippedLines)
{
    QList<Event> out;
    int skipped = 0;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (const QByteArray &line : lines) {
            // Each written line ends with a break, so the split leaves an empty last piece. Blank
            // pieces are passed over without being counted: two good lines and one cut short give
            // two events and a count of 1.
            if (line.trimmed().isEmpty()) {
                continue;
            }
            if (auto e = decode(line)) {
                out.append(*e);
            } else {
                ++skipped;
            }
        }
    }
    if (skippedLines) {
        *skippedLines = skipped;
    }
    return out;
}

void SendButtonClickAnalytics(engine::Device &device, const QString &buttonName)
{
    LogEvent(device, QStringLiteral("ButtonClick"), {location(buttonName)});
}

void SendGameSelectionAnalytics(engine::Device &device, const QString &gameName, bool isMultiplayer)
{
    LogEvent(device, QStringLiteral("GameSelectionButton"),
             {text(ParameterName::gameName, gameName), yesNo(ParameterName::multiplayer, isMultiplayer)});
}

void Send18PlusAnalytics(engine::Device &device, const QString &buttonName, bool accepted, bool isMultiplayer)
{
    LogEvent(device, QStringLiteral("Plus18DIalog"),
             {location(buttonName), yesNo(ParameterName::accepted, accepted),
              yesNo(ParameterName::multiplayer, isMultiplayer)});
}

void SendPlayButtonAnalytics(engine::Device &device, const QString &gameName, bool isMultiplayer, int numberOfPlayers,
                             const QString &selectedCategoriesJson)
{
    // The categories arrive as JSON that is already text and are stored as a string parameter.
    // Their quotes are escaped in the file, and a reader has to parse that string a second time.
    LogEvent(device, QStringLiteral("PlayButton"),
             {text(ParameterName::gameName, gameName), yesNo(ParameterName::multiplayer, isMultiplayer),
              integer(ParameterName::players, numberOfPlayers), text(ParameterName::category, selectedCategoriesJson)});
}

void SendGameFinishedAnalytics(engine::Device &device, const QString &gameName, bool isMultiplayer, int numberOfPlayers,
                               float gameTime, const QString &selectedCategoriesJson, int totalCardsNumber,
                               int viewedCards)
{
    // Called with the values of a stored summary, so the parameters describe that earlier game and
    // not the state at the time of sending.
    LogEvent(device, QStringLiteral("GameFinished"),
             {text(ParameterName::gameName, gameName), yesNo(ParameterName::multiplayer, isMultiplayer),
              integer(ParameterName::players, numberOfPlayers), real(ParameterName::gameTime, gameTime),
              text(ParameterName::category, selectedCategoriesJson),
              integer(ParameterName::cardsNumber, totalCardsNumber), integer(ParameterName::viewedCards, viewedCards)});
}

void SendRVAskAnalytics(engine::Device &device, const QString &rvReward, bool accepted, const QString &gameName,
                        float gameTime, int numberOfPlayers, bool isMultiplayer)
{
    // A declined card offer, for example, arrives with rvReward "cards" and accepted false, and is
    // recorded with the texts "cards" and "false".
    LogEvent(device, QStringLiteral("RVAsk"),
             {text(ParameterName::gameName, gameName), real(ParameterName::gameTime, gameTime),
              integer(ParameterName::players, numberOfPlayers), text(ParameterName::rvReward, rvReward),
              yesNo(ParameterName::accepted, accepted), yesNo(ParameterName::multiplayer, isMultiplayer)});
}

void SendRVCategorySelectedAnalytics(engine::Device &device, const QString &categoryName, const QString &gameName,
                                     float gameTime, int numberOfPlayers, bool isMultiplayer)
{
    LogEvent(device, QStringLiteral("RVCategorySelected"),
             {text(ParameterName::category, categoryName), text(ParameterName::gameName, gameName),
              real(ParameterName::gameTime, gameTime), integer(ParameterName::players, numberOfPlayers),
              yesNo(ParameterName::multiplayer, isMultiplayer)});
}

void SendAICategoryCreatedAnalytics(engine::Device &device, const QString &categoryName, const QString &gameName)
{
    LogEvent(device, QStringLiteral("AICategoryCreated"),
             {text(ParameterName::category, categoryName), text(ParameterName::gameName, gameName)});
}

void SendCreatedMultiplayerRoomAnalytics(engine::Device &) {}
void SendJoinedMultiplayerRoomAnalytics(engine::Device &) {}

} // namespace AnalyticsParams
