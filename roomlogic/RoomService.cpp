#include "roomlogic/RoomService.h"

#include <algorithm>
#include <array>
#include <random>

namespace roomservice {

using namespace wire;

std::string randomToken()
{
    // std::random_device reads the kernel's generator on Linux; 128 bits is
    // far beyond guessing within a time-to-live.
    static thread_local std::random_device device;
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    token.reserve(32);
    for (int i = 0; i < 4; ++i) {
        std::uint32_t v = device();
        for (int j = 0; j < 8; ++j) {
            token.push_back(hex[v & 0xf]);
            v >>= 4;
        }
    }
    return token;
}

RoomService::RoomService(Config config, Clock clock, Outbox &outbox, TokenSource tokens)
    : m_config(std::move(config)), m_clock(std::move(clock)), m_out(outbox), m_tokens(std::move(tokens))
{
}

RoomService::~RoomService() = default;

SessionId RoomService::open()
{
    const SessionId id = m_nextSession++;
    Session &s = m_sessions[id];
    s.tokens = m_config.limits.rateBurst;
    s.lastRefill = m_clock();
    return id;
}

bool RoomService::takeToken(Session &s)
{
    const Millis now = m_clock();
    const double refill = static_cast<double>(now - s.lastRefill) * m_config.limits.ratePerSecond / 1000.0;
    s.tokens = std::min(m_config.limits.rateBurst, s.tokens + std::max(0.0, refill));
    s.lastRefill = now;
    if (s.tokens < 1.0) {
        return false;
    }
    s.tokens -= 1.0;
    return true;
}

void RoomService::receive(SessionId id, std::string_view message)
{
    if (!m_sessions.contains(id)) {
        return;
    }
    ++m_stats.messagesIn;
    if (message.size() > m_config.limits.maxMessageBytes) {
        kick(id, DisconnectCause::LimitExceeded, "Message too large");
        return;
    }
    std::vector<Message> frames;
    std::string why;
    if (!decodeMessage(message, frames, &why)) {
        kick(id, DisconnectCause::ProtocolError, "Malformed frame: " + why);
        return;
    }
    for (auto &frame : frames) {
        auto it = m_sessions.find(id);
        if (it == m_sessions.end()) {
            return; // kicked by an earlier frame of the same message
        }
        if (!takeToken(it->second)) {
            kick(id, DisconnectCause::LimitExceeded, "Message rate exceeded");
            return;
        }
        handle(id, it->second, std::move(frame));
    }
}

void RoomService::handle(SessionId id, Session &s, Message &&m)
{
    if (auto *hello = std::get_if<Hello>(&m)) {
        onHello(id, s, *hello);
        return;
    }
    if (!s.welcomed) {
        kick(id, DisconnectCause::ProtocolError, "Hello expected first");
        return;
    }
    std::visit(
        [&](auto &msg) {
            using T = std::decay_t<decltype(msg)>;
            if constexpr (std::is_same_v<T, SetNickname>) {
                onSetNickname(id, s, msg);
            } else if constexpr (std::is_same_v<T, CreateRoom>) {
                onCreate(id, s, msg);
            } else if constexpr (std::is_same_v<T, JoinRoom>) {
                onJoin(id, s, msg);
            } else if constexpr (std::is_same_v<T, Rejoin>) {
                onRejoin(id, s, msg);
            } else if constexpr (std::is_same_v<T, LeaveRoom>) {
                onLeave(id, s, msg);
            } else if constexpr (std::is_same_v<T, SetProperties>) {
                onSetProperties(id, s, msg);
            } else if constexpr (std::is_same_v<T, Call>) {
                onCall(id, s, msg);
            } else {
                kick(id, DisconnectCause::ProtocolError, "Unexpected frame from a client");
            }
        },
        m);
}

void RoomService::onHello(SessionId id, Session &s, Hello &m)
{
    const Limits &lim = m_config.limits;
    if (s.welcomed) {
        error(id, codes::OperationNotAllowed, "Already connected");
        return;
    }
    if (m.protocol != kProtocolVersion) {
        kick(id, DisconnectCause::ProtocolError, "Unsupported protocol version");
        return;
    }
    const auto &apps = m_config.applications;
    const bool known = m_config.anyApplication || std::find(apps.begin(), apps.end(), m.appId) != apps.end();
    if (m.appId.size() > lim.maxAppId || !known) {
        kick(id, DisconnectCause::WrongApplication, "Unknown application id");
        return;
    }
    if (m.gameVersion.size() > lim.maxGameVersion) {
        kick(id, DisconnectCause::LimitExceeded, "Game version too long");
        return;
    }
    if (m.nickname.size() > lim.maxNickname) {
        kick(id, DisconnectCause::LimitExceeded, "Nickname too long");
        return;
    }
    s.welcomed = true;
    // Length-prefixed parts so no choice of id and version can collide.
    s.scope =
        std::to_string(m.appId.size()) + ":" + m.appId + std::to_string(m.gameVersion.size()) + ":" + m.gameVersion;
    s.nickname = std::move(m.nickname);
    sendTo(id, makeFrame(Welcome{}));
}

void RoomService::onSetNickname(SessionId id, Session &s, SetNickname &m)
{
    if (m.nickname.size() > m_config.limits.maxNickname) {
        error(id, codes::LimitExceeded, "Nickname too long");
        return;
    }
    s.nickname = m.nickname;
    if (s.room) {
        s.room->players.at(s.actor).nickname = m.nickname;
        broadcast(*s.room, makeFrame(NicknameChanged{s.actor, std::move(m.nickname)}));
    }
}

std::string RoomService::roomKey(const Session &s, std::string_view name) const
{
    std::string key = s.scope;
    key += name;
    return key;
}

bool RoomService::propertiesFit(const Properties &props) const
{
    return props.size() <= m_config.limits.maxProperties && encodedSize(props) <= m_config.limits.maxPropertyBytes;
}

namespace {
void dropRemovals(Properties &props)
{
    std::erase_if(props, [](const auto &kv) { return std::holds_alternative<std::monostate>(kv.second); });
}
} // namespace

void RoomService::onCreate(SessionId id, Session &s, CreateRoom &m)
{
    const Limits &lim = m_config.limits;
    if (s.room) {
        failOp(id, RoomOp::Create, codes::OperationNotAllowed, "Already in a room");
        return;
    }
    if (m.room.empty() || m.room.size() > lim.maxRoomName) {
        failOp(id, RoomOp::Create, codes::InvalidArgument,
               m.room.empty() ? "Room name is empty" : "Room name too long");
        return;
    }
    dropRemovals(m.properties);
    if (!propertiesFit(m.properties)) {
        failOp(id, RoomOp::Create, codes::LimitExceeded, "Player properties too large");
        return;
    }
    std::string key = roomKey(s, m.room);
    if (m_rooms.contains(key)) {
        failOp(id, RoomOp::Create, codes::GameIdAlreadyExists, "A game with the specified id already exist.");
        return;
    }
    if (m_rooms.size() >= lim.maxRooms) {
        failOp(id, RoomOp::Create, codes::ServerFull, "Server full");
        return;
    }
    auto room = std::make_unique<Room>();
    room->key = key;
    room->name = m.room;
    room->maxPlayers = m.maxPlayers == 0 ? lim.maxPlayersPerRoom : std::min(m.maxPlayers, lim.maxPlayersPerRoom);
    room->ttlMs = std::min(m.playerTtlMs, lim.maxPlayerTtlMs);
    Room &r = *room;
    m_rooms.emplace(std::move(key), std::move(room));
    Player &p = addPlayer(r, id, s, std::move(m.properties));
    r.master = p.actor;
    sendJoined(id, r, p);
}

void RoomService::onJoin(SessionId id, Session &s, JoinRoom &m)
{
    if (s.room) {
        failOp(id, RoomOp::Join, codes::OperationNotAllowed, "Already in a room");
        return;
    }
    auto it = m_rooms.find(roomKey(s, m.room));
    if (it == m_rooms.end()) {
        failOp(id, RoomOp::Join, codes::GameDoesNotExist, "Game does not exist");
        return;
    }
    Room &r = *it->second;
    if (r.players.size() >= r.maxPlayers) {
        failOp(id, RoomOp::Join, codes::GameFull, "Game full");
        return;
    }
    dropRemovals(m.properties);
    if (!propertiesFit(m.properties)) {
        failOp(id, RoomOp::Join, codes::LimitExceeded, "Player properties too large");
        return;
    }
    Player &p = addPlayer(r, id, s, std::move(m.properties));
    sendJoined(id, r, p);
    broadcast(r, makeFrame(PlayerEntered{PlayerInfo{p.actor, p.nickname, true, p.properties}}), p.actor);
    fixMaster(r);
}

void RoomService::onRejoin(SessionId id, Session &s, Rejoin &m)
{
    if (s.room) {
        failOp(id, RoomOp::Rejoin, codes::OperationNotAllowed, "Already in a room");
        return;
    }
    auto it = m_rooms.find(roomKey(s, m.room));
    Player *found = nullptr;
    if (it != m_rooms.end() && !m.token.empty()) {
        for (auto &[actor, p] : it->second->players) {
            if (p.token == m.token) {
                found = &p;
            }
        }
    }
    if (!found || found->backlogOverflow) {
        failOp(id, RoomOp::Rejoin, codes::RejoinFailed, "Rejoin failed");
        return;
    }
    Room &r = *it->second;
    Player &p = *found;
    if (p.session != 0) {
        // The old connection has not been noticed dead yet; the new one wins.
        const SessionId old = p.session;
        m_sessions.erase(old);
        m_out.close(old, DisconnectCause::ConnectionLost);
    }
    p.session = id;
    p.expires = 0;
    s.room = &r;
    s.actor = p.actor;
    s.nickname = p.nickname;
    sendTo(id, makeFrame(Rejoined{p.actor}));
    for (auto &frame : p.backlog) {
        sendTo(id, frame);
    }
    p.backlog.clear();
    p.backlogBytes = 0;
    if (std::none_of(r.players.begin(), r.players.end(), [](const auto &kv) { return kv.second.session == 0; })) {
        m_roomsWithInactive.erase(&r);
    }
    fixMaster(r);
}

void RoomService::onLeave(SessionId id, Session &s, const LeaveRoom &m)
{
    if (!s.room) {
        error(id, codes::OperationNotAllowed, "Not in a room");
        return;
    }
    Room &r = *s.room;
    Player &p = r.players.at(s.actor);
    if (m.asInactive) {
        deactivate(r, p);
    } else {
        removePlayer(r, s.actor);
    }
}

void RoomService::onSetProperties(SessionId id, Session &s, SetProperties &m)
{
    if (!s.room) {
        error(id, codes::OperationNotAllowed, "Not in a room");
        return;
    }
    Room &r = *s.room;
    const std::int32_t actor = m.actor == 0 ? s.actor : m.actor;
    auto it = r.players.find(actor);
    if (it == r.players.end()) {
        error(id, codes::UnknownTarget, "No such player");
        return;
    }
    Properties merged = it->second.properties;
    for (const auto &[key, value] : m.properties) {
        if (std::holds_alternative<std::monostate>(value)) {
            merged.erase(key);
        } else {
            merged.insert_or_assign(key, value);
        }
    }
    if (!propertiesFit(merged)) {
        error(id, codes::LimitExceeded, "Player properties too large");
        return;
    }
    it->second.properties = std::move(merged);
    broadcast(r, makeFrame(PropertiesChanged{actor, std::move(m.properties)}));
}

void RoomService::onCall(SessionId id, Session &s, Call &m)
{
    if (!s.room) {
        error(id, codes::OperationNotAllowed, "Not in a room");
        return;
    }
    if (m.method.empty() || m.method.size() > m_config.limits.maxMethodName) {
        error(id, codes::InvalidArgument, "Bad method name");
        return;
    }
    Room &r = *s.room;
    Player *single = nullptr;
    if (m.target == Target::MasterClient) {
        single = &r.players.at(r.master);
    } else if (m.target == Target::Player) {
        auto it = r.players.find(m.targetActor);
        if (it == r.players.end()) {
            error(id, codes::UnknownTarget, "No such player");
            return;
        }
        single = &it->second;
    }
    ++m_stats.callsRouted;
    // The sender is the server's own record of the session, never the client's word.
    const SharedFrame frame = makeFrame(CallEvent{s.actor, m.viewId, std::move(m.method), std::move(m.args)});
    if (single) {
        sendTo(*single, frame);
    } else if (m.target == Target::AllViaServer) {
        broadcast(r, frame);
    } else {
        broadcast(r, frame, s.actor);
    }
}

RoomService::Player &RoomService::addPlayer(Room &room, SessionId id, Session &s, Properties props)
{
    const std::int32_t actor = room.nextActor++;
    Player &p = room.players[actor];
    p.actor = actor;
    p.nickname = s.nickname;
    p.properties = std::move(props);
    p.session = id;
    p.token = m_tokens();
    s.room = &room;
    s.actor = actor;
    return p;
}

void RoomService::sendJoined(SessionId id, Room &room, const Player &p)
{
    Joined j;
    j.room = room.name;
    j.actor = p.actor;
    j.master = room.master;
    j.maxPlayers = room.maxPlayers;
    j.playerTtlMs = room.ttlMs;
    j.token = p.token;
    j.players.reserve(room.players.size());
    for (const auto &[actor, other] : room.players) {
        j.players.push_back(PlayerInfo{actor, other.nickname, other.session != 0, other.properties});
    }
    sendTo(id, makeFrame(j));
}

void RoomService::deactivate(Room &room, Player &p)
{
    if (room.ttlMs == 0) {
        removePlayer(room, p.actor);
        return;
    }
    if (p.session != 0) {
        auto it = m_sessions.find(p.session);
        if (it != m_sessions.end()) {
            it->second.room = nullptr;
            it->second.actor = 0;
        }
    }
    p.session = 0;
    p.expires = m_clock() + room.ttlMs;
    m_roomsWithInactive.insert(&room);
    fixMaster(room);
}

void RoomService::removePlayer(Room &room, std::int32_t actor)
{
    auto it = room.players.find(actor);
    if (it == room.players.end()) {
        return;
    }
    if (it->second.session != 0) {
        auto sit = m_sessions.find(it->second.session);
        if (sit != m_sessions.end()) {
            sit->second.room = nullptr;
            sit->second.actor = 0;
        }
    }
    room.players.erase(it);
    if (room.players.empty()) {
        m_roomsWithInactive.erase(&room);
        m_rooms.erase(room.key); // destroys room
        return;
    }
    broadcast(room, makeFrame(PlayerLeft{actor}));
    fixMaster(room);
}

void RoomService::fixMaster(Room &room)
{
    auto current = room.players.find(room.master);
    if (current != room.players.end() && current->second.session != 0) {
        return;
    }
    std::int32_t next = 0;
    for (const auto &[actor, p] : room.players) {
        if (p.session != 0) {
            next = actor;
            break;
        }
    }
    if (next == 0 && current == room.players.end()) {
        next = room.players.begin()->first; // everyone inactive: keep the role on someone in the room
    }
    if (next != 0 && next != room.master) {
        room.master = next;
        broadcast(room, makeFrame(MasterChanged{next}));
    }
}

void RoomService::tick()
{
    const Millis now = m_clock();
    std::vector<Room *> rooms(m_roomsWithInactive.begin(), m_roomsWithInactive.end());
    for (Room *room : rooms) {
        std::vector<std::int32_t> expired;
        bool stillWaiting = false;
        for (const auto &[actor, p] : room->players) {
            if (p.session == 0) {
                if (p.expires <= now) {
                    expired.push_back(actor);
                } else {
                    stillWaiting = true;
                }
            }
        }
        if (!stillWaiting) {
            m_roomsWithInactive.erase(room);
        }
        const std::string key = room->key;
        for (std::int32_t actor : expired) {
            if (!m_rooms.contains(key)) {
                break;
            }
            removePlayer(*room, actor);
        }
    }
}

void RoomService::closed(SessionId id, bool graceful)
{
    auto it = m_sessions.find(id);
    if (it == m_sessions.end()) {
        return;
    }
    Session &s = it->second;
    if (s.room) {
        Room &r = *s.room;
        if (graceful) {
            removePlayer(r, s.actor);
        } else {
            deactivate(r, r.players.at(s.actor));
        }
    }
    m_sessions.erase(id);
}

void RoomService::shutdown(DisconnectCause cause, std::string_view message)
{
    const SharedFrame frame = makeFrame(Disconnect{cause, std::string(message)});
    for (const auto &[id, s] : m_sessions) {
        sendTo(id, frame);
        m_out.close(id, cause);
    }
    m_sessions.clear();
    m_roomsWithInactive.clear();
    m_rooms.clear();
}

void RoomService::kick(SessionId id, DisconnectCause cause, std::string_view message)
{
    auto it = m_sessions.find(id);
    if (it == m_sessions.end()) {
        return;
    }
    ++m_stats.errors;
    sendTo(id, makeFrame(Disconnect{cause, std::string(message)}));
    if (it->second.room) {
        removePlayer(*it->second.room, it->second.actor);
    }
    m_sessions.erase(id);
    m_out.close(id, cause);
}

void RoomService::failOp(SessionId id, RoomOp op, std::int32_t code, std::string message)
{
    ++m_stats.errors;
    sendTo(id, makeFrame(OpFailed{op, code, std::move(message)}));
}

void RoomService::error(SessionId id, std::int32_t code, std::string message)
{
    ++m_stats.errors;
    sendTo(id, makeFrame(Error{code, std::move(message)}));
}

void RoomService::sendTo(SessionId id, const SharedFrame &frame)
{
    ++m_stats.framesOut;
    m_out.send(id, frame);
}

void RoomService::sendTo(Player &p, const SharedFrame &frame)
{
    if (p.session != 0) {
        sendTo(p.session, frame);
        return;
    }
    if (p.backlogOverflow) {
        return;
    }
    p.backlog.push_back(frame);
    p.backlogBytes += frame->size();
    if (p.backlog.size() > m_config.limits.maxBacklogFrames || p.backlogBytes > m_config.limits.maxBacklogBytes) {
        // It could no longer catch up exactly; a rejoin will be refused.
        p.backlog.clear();
        p.backlogBytes = 0;
        p.backlogOverflow = true;
    }
}

void RoomService::broadcast(Room &room, const SharedFrame &frame, std::int32_t except)
{
    for (auto &[actor, p] : room.players) {
        if (actor != except) {
            sendTo(p, frame);
        }
    }
}

Stats RoomService::stats() const
{
    Stats st = m_stats;
    st.rooms = m_rooms.size();
    st.sessions = m_sessions.size();
    st.players = 0;
    st.inactivePlayers = 0;
    for (const auto &[key, room] : m_rooms) {
        st.players += room->players.size();
        for (const auto &[actor, p] : room->players) {
            st.inactivePlayers += p.session == 0 ? 1 : 0;
        }
    }
    return st;
}

} // namespace roomservice
