#include "RoomClientBase.h"

namespace engine::room {

namespace wire = roomservice::wire;

namespace {

void mergeInto(Properties &table, const Properties &changes)
{
    for (const auto &[key, value] : changes) {
        if (std::holds_alternative<std::monostate>(value)) {
            table.erase(key);
        } else {
            table.insert_or_assign(key, value);
        }
    }
}

template <typename F, typename... Args>
void fire(const F &callback, Args &&...args)
{
    if (callback) {
        callback(std::forward<Args>(args)...);
    }
}

} // namespace

RoomClientBase::RoomClientBase(Poster poster) : m_poster(std::move(poster)), m_alive(std::make_shared<bool>(true)) {}

RoomClientBase::~RoomClientBase()
{
    m_alive.reset();
}

void RoomClientBase::post(std::function<void()> task)
{
    m_poster([alive = std::weak_ptr<bool>(m_alive), task = std::move(task)] {
        if (!alive.expired()) {
            task();
        }
    });
}

void RoomClientBase::transportOpened(std::uint64_t generation)
{
    post([this, generation] { onOpened(generation); });
}

void RoomClientBase::transportMessage(std::uint64_t generation, std::string bytes)
{
    post([this, generation, bytes = std::move(bytes)] { onMessage(generation, bytes); });
}

void RoomClientBase::transportClosed(std::uint64_t generation, DisconnectCause cause)
{
    post([this, generation, cause] { onClosed(generation, cause); });
}

void RoomClientBase::connect(const ConnectSettings &settings)
{
    if (m_phase != Phase::Disconnected) {
        return;
    }
    m_settings = settings;
    m_phase = Phase::Connecting;
    m_welcomed = false;
    m_serverCause = DisconnectCause::None;
    m_serverMessage.clear();
    openTransport(m_settings, ++m_generation);
}

bool RoomClientBase::isConnected() const
{
    return m_phase == Phase::Connected || m_phase == Phase::Reconnecting;
}

void RoomClientBase::disconnect()
{
    if (m_phase == Phase::Disconnected) {
        return;
    }
    closeTransport();
    m_phase = Phase::Disconnected;
    ++m_generation;
    m_welcomed = false;
    m_beforeWelcome.clear();
    m_room.reset();
    m_pending = Pending::None;
    post([this] { fire(callbacks.disconnected, DisconnectCause::ClientLeft, causeName(DisconnectCause::ClientLeft)); });
}

void RoomClientBase::send(const wire::Message &message)
{
    std::string frame = wire::encodeFrame(message);
    if (!m_welcomed) {
        m_beforeWelcome.push_back(std::move(frame));
        return;
    }
    sendTransport(std::move(frame));
}

void RoomClientBase::setNickname(const std::string &nickname)
{
    m_nickname = nickname;
    if (m_phase != Phase::Disconnected) {
        send(wire::SetNickname{nickname});
    }
}

void RoomClientBase::setLocalProperties(const Properties &properties)
{
    mergeInto(m_localProperties, properties);
    if (m_room) {
        send(wire::SetProperties{0, properties});
    }
}

bool RoomClientBase::setPlayerProperties(std::int32_t actor, const Properties &properties)
{
    if (!m_room || !m_room->players.contains(actor)) {
        return false;
    }
    send(wire::SetProperties{actor, properties});
    return true;
}

bool RoomClientBase::createRoom(const std::string &name, const RoomOptions &options)
{
    if (m_phase == Phase::Disconnected || m_room || m_pending != Pending::None) {
        return false;
    }
    m_pending = Pending::Create;
    send(wire::CreateRoom{name, options.maxPlayers, options.playerTtlMs, m_localProperties});
    return true;
}

bool RoomClientBase::joinRoom(const std::string &name)
{
    if (m_phase == Phase::Disconnected || m_room || m_pending != Pending::None) {
        return false;
    }
    m_pending = Pending::Join;
    send(wire::JoinRoom{name, m_localProperties});
    return true;
}

bool RoomClientBase::leaveRoom()
{
    if (!m_room) {
        return false;
    }
    send(wire::LeaveRoom{false});
    m_room.reset();
    post([this] { fire(callbacks.leftRoom); });
    return true;
}

bool RoomClientBase::leaveRoomAsInactive()
{
    if (!m_room) {
        return false;
    }
    send(wire::LeaveRoom{true});
    m_room.reset();
    post([this] { fire(callbacks.leftRoom); });
    return true;
}

std::optional<RoomPlayer> RoomClientBase::localPlayer() const
{
    return m_room ? player(m_room->localActor) : std::nullopt;
}

std::vector<RoomPlayer> RoomClientBase::players() const
{
    std::vector<RoomPlayer> list;
    if (m_room) {
        list.reserve(m_room->players.size());
        for (const auto &[actor, p] : m_room->players) {
            list.push_back(p);
        }
    }
    return list;
}

std::optional<RoomPlayer> RoomClientBase::player(std::int32_t actor) const
{
    if (!m_room) {
        return std::nullopt;
    }
    auto it = m_room->players.find(actor);
    return it == m_room->players.end() ? std::nullopt : std::optional<RoomPlayer>(it->second);
}

std::optional<RoomPlayer> RoomClientBase::masterClient() const
{
    return m_room ? player(m_room->master) : std::nullopt;
}

bool RoomClientBase::isMasterClient() const
{
    return m_room && m_room->master == m_room->localActor;
}

void RoomClientBase::registerView(std::int32_t viewId, CallHandler handler)
{
    m_views[viewId] = std::move(handler);
}

void RoomClientBase::unregisterView(std::int32_t viewId)
{
    m_views.erase(viewId);
}

bool RoomClientBase::call(std::int32_t viewId, const std::string &method, Target target, std::vector<Value> args,
                          std::int32_t targetActor)
{
    if (!m_room) {
        return false;
    }
    if (target == Target::All) {
        // The sender's own copy runs at once, without the round trip.
        RemoteCall local{viewId, method, args, senderOf(m_room->localActor)};
        post([this, local = std::move(local)]() mutable { dispatch(std::move(local)); });
    }
    send(wire::Call{viewId, method, target, targetActor, std::move(args)});
    return true;
}

void RoomClientBase::onOpened(std::uint64_t generation)
{
    if (generation != m_generation || m_phase == Phase::Disconnected) {
        return;
    }
    sendTransport(
        wire::encodeFrame(wire::Hello{wire::kProtocolVersion, m_settings.appId, m_settings.gameVersion, m_nickname}));
}

void RoomClientBase::onMessage(std::uint64_t generation, const std::string &bytes)
{
    if (generation != m_generation || m_phase == Phase::Disconnected) {
        return;
    }
    std::vector<wire::Message> messages;
    std::string why;
    const bool ok = wire::decodeMessage(bytes, messages, &why);
    for (auto &m : messages) {
        apply(m);
        if (generation != m_generation) {
            return; // the connection ended while applying
        }
    }
    if (!ok) {
        closeTransport();
        finish(DisconnectCause::ProtocolError, "Malformed frame from the server: " + why);
    }
}

void RoomClientBase::onClosed(std::uint64_t generation, DisconnectCause cause)
{
    if (generation != m_generation || m_phase == Phase::Disconnected) {
        return;
    }
    if (m_serverCause != DisconnectCause::None) {
        finish(m_serverCause, m_serverMessage);
        return;
    }
    if (m_phase == Phase::Connected && m_room && m_settings.reconnect) {
        // Take the seat back before the room's time-to-live runs out; the game
        // notices nothing unless this fails.
        m_phase = Phase::Reconnecting;
        m_welcomed = false;
        m_reconnectCause = cause;
        openTransport(m_settings, ++m_generation);
        return;
    }
    if (m_phase == Phase::Reconnecting) {
        finish(m_reconnectCause, causeName(m_reconnectCause));
        return;
    }
    finish(cause, causeName(cause));
}

void RoomClientBase::finish(DisconnectCause cause, const std::string &message)
{
    m_phase = Phase::Disconnected;
    ++m_generation;
    m_welcomed = false;
    m_beforeWelcome.clear();
    m_room.reset();
    m_pending = Pending::None;
    fire(callbacks.disconnected, cause, message.empty() ? std::string(causeName(cause)) : message);
}

RoomPlayer RoomClientBase::playerFrom(const wire::PlayerInfo &info) const
{
    RoomPlayer p;
    p.actor = info.actor;
    p.nickname = info.nickname;
    p.properties = info.properties;
    p.active = info.active;
    p.isLocal = m_room && info.actor == m_room->localActor;
    return p;
}

RoomPlayer RoomClientBase::senderOf(std::int32_t actor) const
{
    if (auto p = player(actor)) {
        return *p;
    }
    RoomPlayer unknown;
    unknown.actor = actor;
    return unknown;
}

void RoomClientBase::dispatch(RemoteCall call)
{
    auto it = m_views.find(call.viewId);
    if (it == m_views.end() || !it->second) {
        ++m_unhandledCalls;
        return;
    }
    const CallHandler handler = it->second; // the handler may unregister its own view
    handler(call);
}

void RoomClientBase::apply(wire::Message &message)
{
    std::visit(
        [this](auto &m) {
            if constexpr (requires(RoomClientBase & c) { c.on(m); }) {
                on(m);
            }
            // Client-to-server kinds never come from a server; ignored.
        },
        message);
}

void RoomClientBase::sendBeforeWelcome()
{
    m_welcomed = true;
    for (auto &frame : m_beforeWelcome) {
        sendTransport(std::move(frame));
    }
    m_beforeWelcome.clear();
}

void RoomClientBase::on(wire::Welcome &)
{
    if (m_phase == Phase::Reconnecting) {
        m_pending = Pending::Rejoin;
        sendTransport(wire::encodeFrame(wire::Rejoin{m_room->name, m_room->token}));
        return;
    }
    m_phase = Phase::Connected;
    sendBeforeWelcome();
    fire(callbacks.connectedToMaster);
}

void RoomClientBase::on(wire::Joined &m)
{
    m_pending = Pending::None;
    RoomState room;
    room.name = m.room;
    room.localActor = m.actor;
    room.master = m.master;
    room.token = m.token;
    m_room = std::move(room);
    for (const auto &info : m.players) {
        m_room->players[info.actor] = playerFrom(info);
    }
    fire(callbacks.joinedRoom);
}

void RoomClientBase::on(wire::Rejoined &)
{
    ++m_reconnections;
    m_pending = Pending::None;
    m_phase = Phase::Connected;
    sendBeforeWelcome();
}

void RoomClientBase::on(wire::OpFailed &m)
{
    m_pending = Pending::None;
    if (m.op == wire::RoomOp::Create) {
        fire(callbacks.createRoomFailed, m.code, m.message);
    } else if (m.op == wire::RoomOp::Join) {
        fire(callbacks.joinRoomFailed, m.code, m.message);
    } else {
        closeTransport();
        finish(m_reconnectCause, m.message);
    }
}

void RoomClientBase::on(wire::PlayerEntered &m)
{
    if (m_room) {
        const RoomPlayer p = playerFrom(m.player);
        m_room->players[p.actor] = p;
        fire(callbacks.playerEntered, p);
    }
}

void RoomClientBase::on(wire::PlayerLeft &m)
{
    if (!m_room) {
        return;
    }
    auto it = m_room->players.find(m.actor);
    if (it != m_room->players.end()) {
        const RoomPlayer p = it->second;
        m_room->players.erase(it);
        fire(callbacks.playerLeft, p);
    }
}

void RoomClientBase::on(wire::MasterChanged &m)
{
    if (m_room) {
        m_room->master = m.actor;
        fire(callbacks.masterClientSwitched, senderOf(m.actor));
    }
}

void RoomClientBase::on(wire::PropertiesChanged &m)
{
    if (!m_room) {
        return;
    }
    auto it = m_room->players.find(m.actor);
    if (it == m_room->players.end()) {
        return;
    }
    mergeInto(it->second.properties, m.properties);
    if (m.actor == m_room->localActor) {
        mergeInto(m_localProperties, m.properties);
    }
    fire(callbacks.playerPropertiesChanged, it->second, m.properties);
}

void RoomClientBase::on(wire::NicknameChanged &m)
{
    if (!m_room) {
        return;
    }
    auto it = m_room->players.find(m.actor);
    if (it != m_room->players.end()) {
        it->second.nickname = m.nickname;
        fire(callbacks.playerNicknameChanged, it->second);
    }
}

void RoomClientBase::on(wire::CallEvent &m)
{
    if (m_room) {
        dispatch(RemoteCall{m.viewId, std::move(m.method), std::move(m.args), senderOf(m.sender)});
    }
}

void RoomClientBase::on(wire::Error &m)
{
    fire(callbacks.error, m.code, m.message);
}

void RoomClientBase::on(wire::Disconnect &m)
{
    m_serverCause = m.cause;
    m_serverMessage = m.message;
}

} // namespace engine::room
