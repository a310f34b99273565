/*
 * Owns the room client, made on first use, and passes its callbacks on as Qt signals. Outgoing
 * calls go through send, which finds the method in the local view's table and converts each
 * argument to the listed type. Incoming calls reach dispatch, which checks name, argument count,
 * types, sender, player arguments and the rule's own check, in that order, before the handler
 * runs. The views are kept apart from the client, so they survive when useHub drops it.
 */
#include "Connection/RoomConnection.h"

#include "engine/core/Device.h"
#include "engine/core/DeviceTls.h"
#include "engine/room/RoomHub.h"
#include "engine/room/WebSocketRoomClient.h"

#include <QProcessEnvironment>

namespace room = engine::room;

namespace {

const char *typeName(ArgType t)
{
    switch (t) {
    case ArgType::Int:
        return "int";
    case ArgType::Float:
        return "float";
    case ArgType::Bool:
        return "bool";
    case ArgType::Text:
        return "text";
    case ArgType::Player:
        return "player";
    case ArgType::TextList:
        return "text list";
    }
    return "?";
}

// Exact match without conversion, unlike toValue on the sending side. A QVariant 3 sent for a
// Float argument travels as 3.0f and passes here, while an int32 3 arriving for it does not.
bool hasType(const room::Value &v, ArgType t)
{
    switch (t) {
    case ArgType::Int:
        return std::holds_alternative<std::int32_t>(v);
    case ArgType::Float:
        return std::holds_alternative<float>(v);
    case ArgType::Bool:
        return std::holds_alternative<bool>(v);
    case ArgType::Text:
        return std::holds_alternative<std::string>(v);
    case ArgType::Player:
        return std::holds_alternative<room::PlayerRef>(v);
    case ArgType::TextList:
        return std::holds_alternative<room::StringList>(v);
    }
    return false;
}

// A QVariant as the listed argument type, or nothing when it is not one.
std::optional<room::Value> toValue(const QVariant &v, ArgType t)
{
    bool ok = false;
    switch (t) {
    case ArgType::Int: {
        const int i = v.toInt(&ok);
        return ok ? std::optional<room::Value>(static_cast<std::int32_t>(i)) : std::nullopt;
    }
    case ArgType::Float: {
        const float f = v.toFloat(&ok);
        return ok ? std::optional<room::Value>(f) : std::nullopt;
    }
    case ArgType::Bool:
        return v.canConvert<bool>() ? std::optional<room::Value>(v.toBool()) : std::nullopt;
    case ArgType::Text:
        return v.canConvert<QString>() ? std::optional<room::Value>(v.toString().toStdString()) : std::nullopt;
    case ArgType::Player: {
        const int actor = v.toInt(&ok);
        return ok ? std::optional<room::Value>(room::PlayerRef{actor}) : std::nullopt;
    }
    case ArgType::TextList: {
        // A value with no list form becomes an empty list, so this case always yields a value.
        // toProperties relies on that when it dereferences the result unchecked.
        room::StringList list;
        for (const QString &s : v.toStringList()) {
            list.push_back(s.toStdString());
        }
        return room::Value(std::move(list));
    }
    }
    return std::nullopt;
}

// A player reference comes out as its plain actor number and an empty value as an invalid
// QVariant, so neither gets its old type back through toProperties.
QVariant toVariant(const room::Value &v)
{
    return std::visit(
        [](const auto &x) -> QVariant {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<T, std::string>) {
                return QString::fromStdString(x);
            } else if constexpr (std::is_same_v<T, room::PlayerRef>) {
                return x.actor;
            } else if constexpr (std::is_same_v<T, room::StringList>) {
                QStringList out;
                for (const auto &s : x) {
                    out.append(QString::fromStdString(s));
                }
                return out;
            } else {
                return QVariant::fromValue(x);
            }
        },
        v);
}

} // namespace

RoomConnection::RoomConnection(engine::Device &device) : m_device(device) {}

RoomConnection::~RoomConnection()
{
    // The callbacks capture this. They are cleared first so that the client, destroyed later with
    // the members, has nothing left to call.
    if (m_client) {
        m_client->callbacks = {};
    }
}

RoomConnection &RoomConnection::of(engine::Device &device)
{
    return device.service<RoomConnection>();
}

RoomConnection *RoomConnection::find(engine::Device *device)
{
    return device ? device->findService<RoomConnection>() : nullptr;
}

QString RoomConnection::defaultServerUrl()
{
    return QStringLiteral("ws://127.0.0.1:7350/");
}

QString RoomConnection::serverUrl() const
{
    if (!m_serverUrlOverride.isEmpty()) {
        return m_serverUrlOverride;
    }
    // An empty variable counts as unset, and the search goes on to the stored address.
    const QString env = qEnvironmentVariable("GAME_ROOM_URL");
    if (!env.isEmpty()) {
        return env;
    }
    const QString stored = m_device.store().getString(QStringLiteral("ROOM_SERVER_URL"));
    return stored.isEmpty() ? defaultServerUrl() : stored;
}

void RoomConnection::setServerCaOverride(const QString &file)
{
    engine::DeviceTls::of(m_device).setCaOverride(file);
}

QString RoomConnection::serverCaFile() const
{
    return engine::DeviceTls::of(m_device).caFile();
}

room::ConnectSettings RoomConnection::connectSettings(const QString &gameVersion) const
{
    room::ConnectSettings s;
    s.serverUrl = serverUrl().toStdString();
    s.trust = engine::DeviceTls::of(m_device).trust();
    // Taken from the trust object just stored, so the file and the trust in one settings value
    // belong together.
    s.caFile = s.trust->caFile().toStdString();
    const QString app = m_appIdOverride.isEmpty() ? qEnvironmentVariable("GAME_ROOM_APP") : m_appIdOverride;
    s.appId = app.isEmpty() ? std::string("partycards") : app.toStdString();
    s.gameVersion = gameVersion.toStdString();
    return s;
}

// Dropping the client makes the next client() build one of the kind now chosen. A reference
// obtained from client() earlier is dangling afterwards. The hub is not owned and must outlive its
// use here.
void RoomConnection::useHub(room::RoomHub *hub)
{
    m_hub = hub;
    m_client.reset();
}

room::RoomClient &RoomConnection::client()
{
    if (!m_client) {
        if (m_hub) {
            m_client = std::make_unique<room::HubRoomClient>(*m_hub, m_device.poster());
        } else {
            m_client = std::make_unique<room::WebSocketRoomClient>(m_device.poster());
        }
        // Done once for each new client, before the caller gets it, so the callbacks are in place
        // before any connect.
        install(*m_client);
    }
    return *m_client;
}

void RoomConnection::install(room::RoomClient &c)
{
    auto &cb = c.callbacks;
    cb.connectedToMaster = [this] { emit connectedToMaster(); };
    cb.disconnected = [this](room::DisconnectCause cause, const std::string &message) {
        // An empty message is replaced by the name of the cause, so listeners have some text to
        // show.
        emit disconnected(static_cast<int>(cause), message.empty() ? QString::fromLatin1(room::causeName(cause))
                                                                   : QString::fromStdString(message));
    };
    cb.joinedRoom = [this] { emit joinedRoom(); };
    cb.leftRoom = [this] { emit leftRoom(); };
    cb.createRoomFailed = [this](std::int32_t code, const std::string &m) {
        emit createRoomFailed(code, QString::fromStdString(m));
    };
    cb.joinRoomFailed = [this](std::int32_t code, const std::string &m) {
        emit joinRoomFailed(code, QString::fromStdString(m));
    };
    cb.playerEntered = [this](const room::RoomPlayer &p) { emit playerEntered(p); };
    cb.playerLeft = [this](const room::RoomPlayer &p) { emit playerLeft(p); };
    cb.masterClientSwitched = [this](const room::RoomPlayer &p) { emit masterClientSwitched(p); };
    cb.playerPropertiesChanged = [this](const room::RoomPlayer &p, const room::Properties &) {
        emit playerPropertiesChanged(p);
    };
    cb.error = [this](std::int32_t code, const std::string &m) {
        m_device.log().warning(QStringLiteral("Room service refused a request - Code: %1 Msg: %2")
                                   .arg(code)
                                   .arg(QString::fromStdString(m)));
    };
    // Every identity is hooked up at once, whether or not an object has taken it; dispatch looks
    // up the current view when a call arrives. Views can therefore come and go without the client
    // knowing. A new entry in ViewIds must be added to this list too, or its calls never reach
    // dispatch.
    for (int id :
         {ViewIds::GameManager, ViewIds::SceneLoader, ViewIds::CategoryScreen, ViewIds::GameScene, ViewIds::AIScreen}) {
        c.registerView(id, [this](const room::RemoteCall &call) { dispatch(call); });
    }
}

bool RoomConnection::isConnected() const
{
    // The state questions test m_client instead of calling client(), so asking does not create a
    // client.
    return m_client && m_client->isConnected();
}

bool RoomConnection::inRoom() const
{
    return m_client && m_client->inRoom();
}

bool RoomConnection::isMasterClient() const
{
    // inRoom() is true only when m_client is set, which is what allows the pointer to be used
    // after it, here and in the methods below.
    return inRoom() && m_client->isMasterClient();
}

QString RoomConnection::roomName() const
{
    return inRoom() ? QString::fromStdString(m_client->roomName()) : QString();
}

std::optional<RoomPlayer> RoomConnection::localPlayer() const
{
    if (!inRoom()) {
        return std::nullopt;
    }
    return m_client->localPlayer();
}

std::optional<RoomPlayer> RoomConnection::masterPlayer() const
{
    if (!inRoom()) {
        return std::nullopt;
    }
    return m_client->masterClient();
}

std::optional<RoomPlayer> RoomConnection::player(int actorNumber) const
{
    if (!inRoom()) {
        return std::nullopt;
    }
    return m_client->player(actorNumber);
}

bool RoomConnection::isMaster(const RoomPlayer &player) const
{
    const auto master = masterPlayer();
    // Players are compared by actor number alone; a copy with older properties still matches.
    return master && master->actor == player.actor;
}

QList<RoomPlayer> RoomConnection::players() const
{
    QList<RoomPlayer> out;
    if (inRoom()) {
        for (const auto &p : m_client->players()) {
            out.append(p);
        }
    }
    return out;
}

int RoomConnection::numberOfActualPlayers() const
{
    int n = 0;
    // Outside a room players() is empty and the count is 0. With three players, one of them a
    // guest, it is 2.
    for (const RoomPlayer &p : players()) {
        n += isGuest(p) ? 0 : 1;
    }
    return n;
}

QVariantMap RoomConnection::toVariantMap(const room::Properties &properties)
{
    QVariantMap out;
    for (const auto &[k, v] : properties) {
        out.insert(QString::fromStdString(k), toVariant(v));
    }
    return out;
}

room::Properties RoomConnection::toProperties(const QVariantMap &map)
{
    room::Properties out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QVariant &v = it.value();
        room::Value value;
        // Narrows Qt's types to those the room carries: a double becomes a float and loses
        // precision, and the wider integers become int32. A type without a case is sent as its
        // text, so an invalid QVariant ends as an empty string.
        switch (v.typeId()) {
        case QMetaType::Bool:
            value = v.toBool();
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            value = static_cast<std::int32_t>(v.toInt());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            value = v.toFloat();
            break;
        case QMetaType::QStringList:
            value = *toValue(v, ArgType::TextList);
            break;
        default:
            value = v.toString().toStdString();
            break;
        }
        out.emplace(it.key().toStdString(), std::move(value));
    }
    return out;
}

bool RoomConnection::setPlayerProperties(int actorNumber, const QVariantMap &properties)
{
    return inRoom() && m_client->setPlayerProperties(actorNumber, toProperties(properties));
}

void RoomConnection::registerView(int viewId, QObject *owner, NetworkView view)
{
    // The owner is held in a QPointer, which turns null when the object is destroyed. dispatch
    // tests that, so a view left behind by a dead owner receives no more calls.
    m_views.insert(viewId, Registered{owner, std::move(view)});
}

void RoomConnection::unregisterView(int viewId, QObject *owner)
{
    const auto it = m_views.find(viewId);
    // When scenes change, the new owner may register before the old one is torn down. Comparing
    // owners keeps the late unregister from removing the new view.
    if (it != m_views.end() && it->owner == owner) {
        m_views.erase(it);
    }
}

bool RoomConnection::send(int viewId, const QString &method, RoomLink::Target target, const QVariantList &args,
                          int targetActor)
{
    const auto view = m_views.constFind(viewId);
    // Points into m_views, so nothing may register or unregister a view before the last use of the
    // rule below.
    const CallRule *rule = nullptr;
    if (view != m_views.constEnd()) {
        const auto it = view->view.calls.constFind(method);
        rule = it == view->view.calls.constEnd() ? nullptr : &*it;
    }
    // The sender needs the view as well, although the call may run elsewhere: its table is where
    // the argument types come from.
    if (!rule) {
        m_device.log().warning(QStringLiteral("Not sent: %1 is not a call of view %2").arg(method).arg(viewId));
        return false;
    }
    if (!inRoom()) {
        return false;
    }
    if (args.size() != rule->args.size()) {
        m_device.log().warning(QStringLiteral("Not sent: %1 takes %2 arguments").arg(method).arg(rule->args.size()));
        return false;
    }
    std::vector<room::Value> values;
    values.reserve(args.size());
    // All arguments are converted before anything is sent, so one bad argument stops the whole
    // call. For a rule listing Int and Player, the arguments 5 and 2 become int32 5 and
    // PlayerRef{2}.
    for (qsizetype i = 0; i < args.size(); ++i) {
        auto v = toValue(args[i], rule->args[i]);
        if (!v) {
            m_device.log().warning(QStringLiteral("Not sent: argument %1 of %2 is not a %3")
                                       .arg(i)
                                       .arg(method, QString::fromLatin1(typeName(rule->args[i]))));
            return false;
        }
        values.push_back(std::move(*v));
    }
    room::Target t = room::Target::All;
    switch (target) {
    case RoomLink::Target::All:
        t = room::Target::All;
        break;
    case RoomLink::Target::Others:
        t = room::Target::Others;
        break;
    case RoomLink::Target::MasterClient:
        t = room::Target::MasterClient;
        break;
    case RoomLink::Target::Player:
        t = room::Target::Player;
        break;
    }
    return m_client->call(viewId, method.toStdString(), t, std::move(values), targetActor);
}

void RoomConnection::refuse(int viewId, const QString &method, const QString &reason)
{
    // Counted before the signal goes out, so a listener that reads refusedCalls() sees this call
    // included.
    ++m_refused;
    m_device.log().warning(QStringLiteral("Refused remote call %1 on view %2: %3").arg(method).arg(viewId).arg(reason));
    emit callRefused(viewId, method, reason);
}

void RoomConnection::dispatch(const room::RemoteCall &call)
{
    const QString method = QString::fromStdString(call.method);
    const auto view = m_views.constFind(call.viewId);
    // A view that is absent, or whose owner is gone, is logged as information and not counted as a
    // refusal.
    if (view == m_views.constEnd() || view->owner.isNull()) {
        m_device.log().info(QStringLiteral("Dropped remote call %1: view %2 is not here").arg(method).arg(call.viewId));
        return;
    }
    const auto it = view->view.calls.constFind(method);
    if (it == view->view.calls.constEnd()) {
        refuse(call.viewId, method, QStringLiteral("not a call of this view"));
        return;
    }
    const CallRule rule = *it; // the handler may replace the view
    // The loops below index call.args by the rule's positions, so the sizes must agree before they
    // run.
    if (call.args.size() != static_cast<std::size_t>(rule.args.size())) {
        refuse(call.viewId, method, QStringLiteral("wrong number of arguments"));
        return;
    }
    for (qsizetype i = 0; i < rule.args.size(); ++i) {
        if (!hasType(call.args[i], rule.args[i])) {
            refuse(call.viewId, method,
                   QStringLiteral("argument %1 is not a %2").arg(i).arg(QString::fromLatin1(typeName(rule.args[i]))));
            return;
        }
    }
    // The master is asked of the client at the moment of arrival. If actor 1 is master, a Master
    // call from actor 3 is refused; with no master known, every such call is.
    const auto master = m_client ? m_client->masterClient() : std::nullopt;
    if (rule.sender == SenderRule::Master && (!master || master->actor != call.sender.actor)) {
        refuse(call.viewId, method, QStringLiteral("only the host may send it"));
        return;
    }
    RoomCall decoded;
    decoded.sender = call.sender;
    decoded.args = call.args;
    // One slot for each argument, so players share the index of args. Slots of other types stay
    // empty, and playerArg returns its default player for them.
    decoded.players.resize(call.args.size());
    for (qsizetype i = 0; i < rule.args.size(); ++i) {
        if (rule.args[i] != ArgType::Player) {
            continue;
        }
        // std::get cannot throw here, as the type loop above has already matched this argument to
        // a PlayerRef.
        const int actor = std::get<room::PlayerRef>(call.args[i]).actor;
        // With senderArg 0, a call from actor 2 that names actor 3 in argument 0 is refused. The
        // default -1 equals no index, so nothing is compared. Only arguments listed as Player get
        // this far.
        if (i == rule.senderArg && actor != call.sender.actor) {
            refuse(call.viewId, method, QStringLiteral("the player argument is not the sender"));
            return;
        }
        const auto p = m_client->player(actor);
        // An actor number the room does not know, such as that of a player who has since left,
        // refuses the call, so handlers get real room players.
        if (!p) {
            refuse(call.viewId, method, QStringLiteral("player %1 is not in the room").arg(actor));
            return;
        }
        decoded.players[i] = *p;
    }
    // Runs last, because the check may read any decoded argument, players included.
    if (rule.check) {
        const QString why = rule.check(decoded);
        if (!why.isEmpty()) {
            refuse(call.viewId, method, why);
            return;
        }
    }
    if (rule.handler) {
        // The handler may register or remove views, so the iterators taken above must not be used
        // after this call.
        rule.handler(decoded);
    }
}

void RoomConnection::disconnect()
{
    // Without a client there is nothing to leave, and none is created for it. The client object
    // itself is kept for a later connect.
    if (m_client) {
        m_client->disconnect();
    }
}

void RoomConnection::leaveOnQuit()
{
    if (inRoom()) {
        // The order matters: the flush has to follow the leave so that the leave itself is sent
        // before the program ends.
        m_client->leaveRoomAsInactive();
        m_client->flush();
    }
}
