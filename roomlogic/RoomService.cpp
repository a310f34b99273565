/*
 * Runs game rooms for connected sessions: it decodes their frames, keeps rooms and players, and
 * hands encoded replies to an outbox. open() starts a session, receive() charges frames to a rate
 * limit and passes them to handle(), closed() ends the session, and tick() does the timed work. A
 * player belongs to its room and can outlive its session, so a Rejoin with the right token takes
 * the seat again and gets the unacknowledged frames. Creates and joins may have to wait for a
 * directory; resumeCreate() or resumeJoin() then finishes them.
 */
#include "roomlogic/RoomService.h"

#include <algorithm>
#include <array>
#include <random>

namespace roomservice {

using namespace wire;

// Each of the four 32-bit draws becomes eight hex digits, lowest four bits first, so 0x12345678
// adds "87654321" and the token is 32 characters long.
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

// Refills for the time since the last call, capped at burst, then spends one token if a whole one
// is there. With burst 10 and 2 per second, 4 tokens left 1500 ms ago become 4 + 3 = 7, and 6
// remain. A refusal keeps the fraction gained so far. A clock that steps back adds nothing.
bool RoomService::Bucket::take(Millis now, double burst, double perSecond)
{
    tokens = std::min(burst, tokens + std::max<double>(0.0, static_cast<double>(now - last)) * perSecond / 1000.0);
    last = now;
    if (tokens < 1.0) {
        return false;
    }
    tokens -= 1.0;
    return true;
}

// Works out the refill without storing it, so asking does not change the bucket.
bool RoomService::Bucket::full(Millis now, double burst, double perSecond) const
{
    return tokens + static_cast<double>(now - last) * perSecond / 1000.0 >= burst;
}

// The session's own buckets start full. The address record is shared by sessions from the same
// address and counts them; releaseAddressLater() lowers that count when a session goes.
SessionId RoomService::open(const std::string &address)
{
    const Limits &lim = m_config.limits;
    const SessionId id = m_nextSession++;
    Session &s = m_sessions[id];
    const Millis now = m_clock();
    s.address = address;
    s.tokens = lim.rateBurst;
    s.lastRefill = now;
    s.creates = Bucket{lim.createBurstPerConnection, now};
    s.failedJoins = Bucket{lim.failedJoinBurstPerConnection, now};
    ++addressOf(address).sessions;
    return id;
}

// Only a new record gets full buckets; an address still remembered keeps what it has spent. The
// reference points into m_addresses, so it must not be used once releaseAddress() may have erased
// the record.
RoomService::Address &RoomService::addressOf(const std::string &address)
{
    auto [it, added] = m_addresses.try_emplace(address);
    if (added) {
        const Limits &lim = m_config.limits;
        const Millis now = m_clock();
        it->second.creates = Bucket{lim.createBurstPerAddress, now};
        it->second.failedJoins = Bucket{lim.failedJoinBurstPerAddress, now};
    }
    return it->second;
}

// Does nothing while a session or a room still counts on the record, so a queued release has no
// effect if the address has connected again meanwhile.
void RoomService::releaseAddress(const std::string &address)
{
    auto it = m_addresses.find(address);
    if (it == m_addresses.end() || it->second.sessions != 0 || it->second.rooms != 0) {
        return;
    }
    // Forgotten only once its buckets have refilled, so reconnecting does not reset them.
    const Limits &lim = m_config.limits;
    const Millis now = m_clock();
    if (it->second.creates.full(now, lim.createBurstPerAddress, lim.createsPerSecondPerAddress) &&
        it->second.failedJoins.full(now, lim.failedJoinBurstPerAddress, lim.failedJoinsPerSecondPerAddress)) {
        m_addresses.erase(it);
    }
}

// Frames a client resends after a rejoin use up resendAllowance first and leave the bucket alone.
// After that a frame costs one token: at 5 a second, 400 ms bring back 2, up to rateBurst.
bool RoomService::takeToken(Session &s)
{
    if (s.resendAllowance > 0) {
        --s.resendAllowance;
        return true;
    }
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
            break; // kicked by an earlier frame of the same message
        }
        // A frame that gets parked below is charged here as well; runParked() does not charge it
        // again.
        if (!takeToken(it->second)) {
            kick(id, DisconnectCause::LimitExceeded, "Message rate exceeded");
            break;
        }
        if (it->second.waiting) {
            // Behind a request the directory is deciding: kept, in order, until it has.
            if (it->second.parked.size() >= kMaxParkedFrames) {
                kick(id, DisconnectCause::LimitExceeded, "Too many requests waiting");
                break;
            }
            it->second.parked.push_back(std::move(frame));
            continue;
        }
        // Counted before handling, because the handler may take the player out of the room or end
        // the session.
        if (isRoomFrame(frame) && it->second.room) {
            countReceived(it->second);
        }
        handle(id, it->second, std::move(frame));
        // Run after each frame, so that a sender over its share is gone before its next frame of
        // this message is handled.
        stopSenders();
    }
    ackIfDue(id);
}

void RoomService::ackIfDue(SessionId id)
{
    // Acknowledge at once when much is outstanding, else on the next tick.
    auto it = m_sessions.find(id);
    if (it != m_sessions.end() && it->second.room) {
        Player &p = it->second.room->players.at(it->second.actor);
        // With ackEvery at 32, 40 received and 8 acknowledged leave 32 outstanding, so an Acked
        // goes out now.
        if (p.received - p.ackedReceived >= m_config.limits.ackEvery) {
            sendAck(id, p);
        }
    }
}

// The caller stores the request in s.asked first. waitingKey lets the resume methods tell the
// awaited answer from a late one about another room.
void RoomService::park(SessionId, Session &s, const std::string &key)
{
    s.waiting = true;
    s.waitingKey = key;
}

// Handles what queued up behind a directory request, oldest first. It stops when the session is
// gone or a handled frame makes it wait again, leaving the rest parked in order. Room frames are
// counted here and not on arrival, because only now is it known whether the session got into a
// room.
void RoomService::runParked(SessionId id)
{
    for (;;) {
        auto it = m_sessions.find(id);
        if (it == m_sessions.end() || it->second.waiting || it->second.parked.empty()) {
            break;
        }
        Message frame = std::move(it->second.parked.front());
        it->second.parked.pop_front();
        if (isRoomFrame(frame) && it->second.room) {
            countReceived(it->second);
        }
        handle(id, it->second, std::move(frame));
        stopSenders();
    }
    ackIfDue(id);
}

// Only tells the client where to go; the session stays open here, without a room.
void RoomService::redirect(SessionId id, RoomOp op, std::string url, std::string room)
{
    ++m_stats.redirects;
    sendTo(id, makeFrame(Redirect{op, std::move(url), std::move(room)}));
}

// Finishes a create that onCreate() left with the directory. Room count and name are checked
// again, as other sessions may have filled the server or made the same room during the wait. A
// claimed name that leads to no room here is given back with roomEnded().
void RoomService::resumeCreate(SessionId id, const std::string &key, ClaimResult result)
{
    auto it = m_sessions.find(id);
    if (it == m_sessions.end() || !it->second.waiting || it->second.waitingKey != key ||
        !std::holds_alternative<CreateRoom>(it->second.asked)) {
        // Nobody to create it for any more: the name goes back.
        if (result == ClaimResult::Claimed && !m_rooms.contains(key) && m_directory) {
            m_directory->roomEnded(key);
        }
        return;
    }
    Session &s = it->second;
    // The wait is cleared before the request runs; otherwise runParked() below would stop at once
    // and later frames would go on being parked.
    s.waiting = false;
    CreateRoom m = std::get<CreateRoom>(std::move(s.asked));
    s.asked = std::monostate{};
    if (result == ClaimResult::Taken || m_rooms.contains(key)) {
        failOp(id, RoomOp::Create, codes::GameIdAlreadyExists, "A game with the specified id already exist.");
    } else if (m_rooms.size() >= m_config.limits.maxRooms) {
        if (result == ClaimResult::Claimed && m_directory) {
            m_directory->roomEnded(key);
        }
        failOp(id, RoomOp::Create, codes::ServerFull, "Server full");
    } else {
        createHere(id, s, m, key);
    }
    runParked(id);
}

// An empty url names no other server, so the request runs here, where an unknown room fails as
// usual and is charged as a failed join. A room that has appeared on this server during the wait
// beats the url.
void RoomService::resumeJoin(SessionId id, const std::string &key, const std::string &url)
{
    auto it = m_sessions.find(id);
    if (it == m_sessions.end() || !it->second.waiting || it->second.waitingKey != key ||
        std::holds_alternative<CreateRoom>(it->second.asked)) {
        return; // not the answer this session waits for
    }
    Session &s = it->second;
    s.waiting = false;
    auto asked = std::move(s.asked);
    s.asked = std::monostate{};
    if (auto *join = std::get_if<JoinRoom>(&asked)) {
        if (!url.empty() && !m_rooms.contains(key)) {
            redirect(id, RoomOp::Join, url, join->room);
        } else {
            onJoinHere(id, s, *join);
        }
    } else if (auto *rejoin = std::get_if<Rejoin>(&asked)) {
        if (!url.empty() && !m_rooms.contains(key)) {
            redirect(id, RoomOp::Rejoin, url, rejoin->room);
        } else {
            onRejoinHere(id, s, *rejoin);
        }
    }
    runParked(id);
}

std::vector<std::string> RoomService::roomKeys() const
{
    std::vector<std::string> keys;
    keys.reserve(m_rooms.size());
    for (const auto &[key, room] : m_rooms) {
        keys.push_back(key);
    }
    return keys;
}

// ackQueued keeps a session in m_ackDue at most once until tick() clears the flag, however many
// frames arrive in between.
void RoomService::countReceived(Session &s)
{
    Player &p = s.room->players.at(s.actor);
    ++p.received;
    if (!s.ackQueued) {
        s.ackQueued = true;
        m_ackDue.push_back(p.session);
    }
}

// Sends the running total, not a difference, and nothing if the client was already told it, as
// when ackIfDue() came before tick().
void RoomService::sendAck(SessionId id, Player &p)
{
    if (p.received != p.ackedReceived) {
        p.ackedReceived = p.received;
        sendTo(id, makeFrame(Acked{p.received}));
    }
}

// The frames in `unacked` are the last ones counted in `sent`, so with 10 sent and 4 held the
// oldest held is number 7. An acknowledgement of 8 then releases 7 and 8. A total above `sent` is
// cut to it, and an old or repeated one releases nothing.
void RoomService::onAck(Session &s, const Ack &m)
{
    if (!s.room) {
        return;
    }
    Player &p = s.room->players.at(s.actor);
    const std::uint64_t first = p.sent - p.unacked.size() + 1;
    const std::uint64_t upTo = std::min(m.received, p.sent);
    for (std::uint64_t seq = first; seq <= upTo && !p.unacked.empty(); ++seq) {
        p.unackedBytes -= p.unacked.front()->size();
        p.unacked.pop_front();
    }
}

// sendTo() only notes senders over their share, because kick() removes players from the very table
// a broadcast is still walking. An id noted twice is kicked once, since its session is gone the
// second time.
void RoomService::stopSenders()
{
    while (!m_overSenders.empty()) {
        const SessionId id = m_overSenders.back();
        m_overSenders.pop_back();
        if (m_sessions.contains(id)) {
            ++m_stats.sendersStopped;
            kick(id, DisconnectCause::LimitExceeded, "Sending more than a receiver can take");
        }
    }
}

// Until a Hello has been accepted, any other frame ends the session. `s` is gone after a kick, so
// nothing may touch it then.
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
            } else if constexpr (std::is_same_v<T, Ack>) {
                onAck(s, msg);
            } else {
                kick(id, DisconnectCause::ProtocolError, "Unexpected frame from a client");
            }
        },
        m);
}

// The session becomes usable only after every check has passed. A failed first Hello ends it,
// while a second Hello gets an error and leaves it as it was.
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

// In a room the name is stored with the player too, as that copy is what others are shown and what
// a rejoin brings back. The sender also receives the broadcast.
void RoomService::onSetNickname(SessionId id, Session &s, SetNickname &m)
{
    if (m.nickname.size() > m_config.limits.maxNickname) {
        error(id, codes::LimitExceeded, "Nickname too long");
        return;
    }
    s.nickname = m.nickname;
    if (s.room) {
        s.room->players.at(s.actor).nickname = m.nickname;
        broadcast(*s.room, makeFrame(NicknameChanged{s.actor, std::move(m.nickname)}), 0, id);
    }
}

// App id "ab" and version "1.2" give the scope "2:ab3:1.2", so room "Lobby" is filed as
// "2:ab3:1.2Lobby". The same name under another application or version is therefore another room.
std::string RoomService::roomKey(const Session &s, std::string_view name) const
{
    std::string key = s.scope;
    key += name;
    return key;
}

// Many tiny entries and a few huge ones are both refused, as the count and the encoded size each
// have a limit.
bool RoomService::propertiesFit(const Properties &props) const
{
    return props.size() <= m_config.limits.maxProperties && encodedSize(props) <= m_config.limits.maxPropertyBytes;
}

namespace {
// An empty value asks for a key to be removed, as in onSetProperties(). A new player's table has
// nothing to remove, so such entries go before the size check.
void dropRemovals(Properties &props)
{
    std::erase_if(props, [](const auto &kv) { return std::holds_alternative<std::monostate>(kv.second); });
}
} // namespace

// Mistakes in the request and a name in use here are answered before allowCreate() spends tokens.
// Past that point even a full server or a redirect has cost a creation token.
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
    if (!allowCreate(id, s)) {
        return;
    }
    if (m_rooms.size() >= lim.maxRooms) {
        failOp(id, RoomOp::Create, codes::ServerFull, "Server full");
        return;
    }
    if (m_directory) {
        // Unique across servers, and placed on the least loaded one.
        RoomDirectory::Answer a = m_directory->placeCreate(id, key, m.redirects > 0);
        if (a.verdict == RoomDirectory::Verdict::Redirect) {
            redirect(id, RoomOp::Create, std::move(a.url), m.room);
            return;
        }
        if (a.verdict == RoomDirectory::Verdict::Ask) {
            // The key was built earlier, because this move takes the room name with it.
            s.asked = std::move(m);
            park(id, s, key);
            return;
        }
    }
    createHere(id, s, m, key);
}

// Checks nothing itself: the caller must have made sure that the key is free and the room limit
// holds.
void RoomService::createHere(SessionId id, Session &s, CreateRoom &m, const std::string &key)
{
    const Limits &lim = m_config.limits;
    auto room = std::make_unique<Room>();
    room->id = m_nextRoom++;
    room->key = key;
    room->name = m.room;
    room->creatorAddress = s.address;
    // 0 asks for the server's limit, and larger wishes are cut to it: with a limit of 16, both 0
    // and 50 give 16, and 4 stays 4.
    room->maxPlayers = m.maxPlayers == 0 ? lim.maxPlayersPerRoom : std::min(m.maxPlayers, lim.maxPlayersPerRoom);
    room->ttlMs = std::min(m.playerTtlMs, lim.maxPlayerTtlMs);
    // m_rooms takes over the pointer but the Room itself does not move, so `r` and the entry in
    // m_roomsById stay valid until the room is erased.
    Room &r = *room;
    m_rooms.emplace(key, std::move(room));
    m_roomsById.emplace(r.id, &r);
    ++addressOf(r.creatorAddress).rooms;
    ++m_stats.inactiveRooms; // until its first player counts as active
    ++addressOf(r.creatorAddress).inactiveRooms;
    Player &p = addPlayer(r, id, s, std::move(m.properties));
    // Must be set before sendJoined(), which reports the master to the creator.
    r.master = p.actor;
    sendJoined(id, r, p);
    if (m_directory) {
        m_directory->roomCreated(key);
    }
}

// The idle-room limit comes first and costs no token. The connection's bucket is tried before the
// address's, so a connection that has run dry does not use up tokens shared with others at its
// address.
bool RoomService::allowCreate(SessionId id, Session &s)
{
    const Limits &lim = m_config.limits;
    const Millis now = m_clock();
    Address &a = addressOf(s.address);
    const char *why = nullptr;
    if (a.inactiveRooms >= lim.maxInactiveRoomsPerAddress) {
        why = "Too many idle rooms from this address";
    } else if (!s.creates.take(now, lim.createBurstPerConnection, lim.createsPerSecondPerConnection) ||
               !a.creates.take(now, lim.createBurstPerAddress, lim.createsPerSecondPerAddress)) {
        why = "Too many rooms created; wait a moment";
    }
    if (why) {
        ++m_stats.createsRefused;
        failOp(id, RoomOp::Create, codes::TooManyAttempts, why);
        return false;
    }
    return true;
}

bool RoomService::allowFailedJoin(Session &s)
{
    const Limits &lim = m_config.limits;
    const Millis now = m_clock();
    // Both buckets are checked first, so one refusal costs neither a token.
    Address &a = addressOf(s.address);
    // Tried on copies, so this is only a question; joinFailed() spends the tokens once a join has
    // really failed, and successful joins are free.
    Bucket conn = s.failedJoins;
    Bucket addr = a.failedJoins;
    if (!conn.take(now, lim.failedJoinBurstPerConnection, lim.failedJoinsPerSecondPerConnection) ||
        !addr.take(now, lim.failedJoinBurstPerAddress, lim.failedJoinsPerSecondPerAddress)) {
        return false;
    }
    return true;
}

// Used for a missing room or an unmatched rejoin token. A full room or oversized properties go
// through failOp() and cost no failed-join token.
void RoomService::joinFailed(SessionId id, Session &s, RoomOp op, std::int32_t code, std::string message)
{
    const Limits &lim = m_config.limits;
    const Millis now = m_clock();
    s.failedJoins.take(now, lim.failedJoinBurstPerConnection, lim.failedJoinsPerSecondPerConnection);
    addressOf(s.address).failedJoins.take(now, lim.failedJoinBurstPerAddress, lim.failedJoinsPerSecondPerAddress);
    failOp(id, op, code, std::move(message));
}

void RoomService::onJoin(SessionId id, Session &s, JoinRoom &m)
{
    if (s.room) {
        failOp(id, RoomOp::Join, codes::OperationNotAllowed, "Already in a room");
        return;
    }
    // Past the failed-join limit nothing is looked up, so guessing names
    // learns nothing either.
    if (!allowFailedJoin(s)) {
        ++m_stats.joinsThrottled;
        failOp(id, RoomOp::Join, codes::TooManyAttempts, "Too many failed joins; wait a moment");
        return;
    }
    // The directory is asked only about rooms not found here. Its answer sends the client
    // elsewhere, parks the request for resumeJoin(), or lets onJoinHere() go on.
    if (m_directory && !m_rooms.contains(roomKey(s, m.room))) {
        const std::string key = roomKey(s, m.room);
        RoomDirectory::Answer a = m_directory->findRoom(id, key);
        if (a.verdict == RoomDirectory::Verdict::Redirect) {
            redirect(id, RoomOp::Join, std::move(a.url), m.room);
            return;
        }
        if (a.verdict == RoomDirectory::Verdict::Ask) {
            s.asked = std::move(m);
            park(id, s, key);
            return;
        }
    }
    onJoinHere(id, s, m);
}

// Inactive players count towards maxPlayers, since their seats are kept for a rejoin. The newcomer
// gets Joined with the whole list, the others a PlayerEntered.
void RoomService::onJoinHere(SessionId id, Session &s, JoinRoom &m)
{
    auto it = m_rooms.find(roomKey(s, m.room));
    if (it == m_rooms.end()) {
        joinFailed(id, s, RoomOp::Join, codes::GameDoesNotExist, "Game does not exist");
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
    broadcast(r, makeFrame(PlayerEntered{PlayerInfo{p.actor, p.nickname, true, p.properties}}), p.actor, id);
    // If everyone else was inactive, the role passes to the newcomer now. Its Joined still named
    // the old master, and MasterChanged follows.
    fixMaster(r);
}

// Takes the same path as onJoin() and shares its failed-join buckets, so switching between the two
// operations gives no extra tries.
void RoomService::onRejoin(SessionId id, Session &s, Rejoin &m)
{
    if (s.room) {
        failOp(id, RoomOp::Rejoin, codes::OperationNotAllowed, "Already in a room");
        return;
    }
    if (!allowFailedJoin(s)) {
        ++m_stats.joinsThrottled;
        failOp(id, RoomOp::Rejoin, codes::TooManyAttempts, "Too many failed joins; wait a moment");
        return;
    }
    if (m_directory && !m_rooms.contains(roomKey(s, m.room))) {
        const std::string key = roomKey(s, m.room);
        RoomDirectory::Answer a = m_directory->findRoom(id, key);
        if (a.verdict == RoomDirectory::Verdict::Redirect) {
            redirect(id, RoomOp::Rejoin, std::move(a.url), m.room);
            return;
        }
        if (a.verdict == RoomDirectory::Verdict::Ask) {
            s.asked = std::move(m);
            park(id, s, key);
            return;
        }
    }
    onRejoinHere(id, s, m);
}

// The token alone picks the player within the named room, and an empty one does not match. An
// unknown room and a wrong token get the same answer.
void RoomService::onRejoinHere(SessionId id, Session &s, Rejoin &m)
{
    auto it = m_rooms.find(roomKey(s, m.room));
    Player *found = nullptr;
    if (it != m_rooms.end() && !m.token.empty()) {
        for (auto &[actor, p] : it->second->players) {
            if (p.token == m.token) {
                found = &p;
            }
        }
    }
    if (!found) {
        joinFailed(id, s, RoomOp::Rejoin, codes::RejoinFailed, "Rejoin failed");
        return;
    }
    Room &r = *it->second;
    Player &p = *found;
    if (p.session != 0) {
        // The old connection has not been noticed dead yet; the new one wins.
        const SessionId old = p.session;
        auto oldSession = m_sessions.find(old);
        if (oldSession != m_sessions.end()) {
            releaseAddressLater(oldSession->second.address);
            // Erased directly and not through closed(), which would remove or deactivate the
            // player whose seat is being taken over.
            m_sessions.erase(oldSession);
        }
        m_out.close(old, DisconnectCause::ConnectionLost);
    }
    // If the old session was still attached, the player goes from active to active: only the id
    // changes and no counter moves.
    setActive(r, p, id);
    p.heldBy.clear();
    s.room = &r;
    s.actor = p.actor;
    s.nickname = p.nickname;
    // What the client already has is forgotten; the rest goes out again, in
    // order, after the Rejoined that says where it starts.
    const std::uint64_t have = std::min(m.received, p.sent);
    std::uint64_t first = p.sent - p.unacked.size() + 1;
    while (first <= have && !p.unacked.empty()) {
        p.unackedBytes -= p.unacked.front()->size();
        p.unacked.pop_front();
        ++first;
    }
    // With 10 sent, 4 held and 4 received by the client, the oldest held frame is 7 and the next
    // one wanted is 5, so frames 5 and 6 are lost and missed is 2.
    const std::uint64_t missed = first > have + 1 ? first - (have + 1) : 0;
    sendTo(id, makeFrame(Rejoined{p.actor, p.received, missed}));
    // What the client resends next is what it sent before; it does not count
    // against its rate a second time.
    if (m.sent > p.received) {
        // If the client sent 12 and 9 arrived, its next 3 frames are free. The cap bounds the
        // allowance whatever total the client names.
        s.resendAllowance = std::min<std::uint64_t>(m.sent - p.received, m_config.limits.maxBacklogFrames);
    }
    // Rejoined has just carried this total, so no separate Acked is due for it.
    p.ackedReceived = p.received;
    // Sent again without new numbers, and held until the client acknowledges them.
    for (auto &frame : p.unacked) {
        sendTo(id, frame);
    }
    m_stats.framesResent += p.unacked.size();
    fixMaster(r);
}

// The one place where a player's session is set, so the room's active count and the idle counts in
// the statistics and the address record stay in step. Session 0 means inactive. Clearing `expires`
// makes a queued expiry from an earlier absence stale.
void RoomService::setActive(Room &room, Player &p, SessionId session)
{
    const bool was = p.session != 0;
    p.session = session;
    p.expires = 0;
    const bool now = session != 0;
    if (was == now) {
        return;
    }
    if (now) {
        // Only the first active player to arrive and the last one to go change the idle-room
        // counts.
        if (room.active++ == 0) {
            --m_stats.inactiveRooms;
            --addressOf(room.creatorAddress).inactiveRooms;
        }
        --m_stats.inactivePlayers;
    } else {
        if (--room.active == 0) {
            ++m_stats.inactiveRooms;
            ++addressOf(room.creatorAddress).inactiveRooms;
        }
        ++m_stats.inactivePlayers;
    }
}

void RoomService::onLeave(SessionId id, Session &s, const LeaveRoom &m)
{
    if (!s.room) {
        error(id, codes::OperationNotAllowed, "Not in a room");
        return;
    }
    Room &r = *s.room;
    Player &p = r.players.at(s.actor);
    // Either way the session stays open and may enter a room again.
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
    // A player's table is its own; only the master may change another's.
    if (actor != s.actor && s.actor != r.master) {
        error(id, codes::OperationNotAllowed, "Only the master may change another player's properties");
        return;
    }
    // Merging into a copy means a change that would break the limits leaves the stored table as it
    // was. The limits apply to the merged table, not to the change alone.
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
    // Only the changes go out, removals included, and the sender receives them too.
    broadcast(r, makeFrame(PropertiesChanged{actor, std::move(m.properties), s.actor}), 0, id);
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
        // fixMaster() keeps the role on a member of the room, so at() finds one.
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
        sendTo(r, *single, frame, id);
    } else if (m.target == Target::AllViaServer) {
        // The sender gets its own call back here; the remaining group targets below leave it out.
        broadcast(r, frame, 0, id);
    } else {
        broadcast(r, frame, s.actor, id);
    }
}

// Actor numbers only go up, so a number is not given to someone else after its player leaves.
// Player and session are tied to each other here; deactivate() and removePlayer() untie them.
RoomService::Player &RoomService::addPlayer(Room &room, SessionId id, Session &s, Properties props)
{
    const std::int32_t actor = room.nextActor++;
    Player &p = room.players[actor];
    p.actor = actor;
    p.nickname = s.nickname;
    p.properties = std::move(props);
    p.token = m_tokens();
    ++m_stats.players;
    ++m_stats.inactivePlayers; // setActive counts it as coming back
    setActive(room, p, id);
    s.room = &room;
    s.actor = actor;
    return p;
}

// Called after addPlayer(), so the list includes the newcomer itself. Inactive players are listed
// and marked as such.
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
    // Without a time to live no seat is kept, so going inactive is the same as leaving.
    if (room.ttlMs == 0) {
        removePlayer(room, p.actor);
        return;
    }
    // After a LeaveRoom the session lives on, so it must no longer point to this room.
    if (p.session != 0) {
        auto it = m_sessions.find(p.session);
        if (it != m_sessions.end()) {
            it->second.room = nullptr;
            it->second.actor = 0;
        }
    }
    setActive(room, p, 0);
    // Set after setActive(), which zeroes it. At 5000 with a time to live of 60000 the seat
    // expires at 65000, and the queue entry carries the same time so that tick() can tell whether
    // it still applies.
    p.expires = m_clock() + room.ttlMs;
    p.heldBy.clear();
    m_expiries.push(Expiry{p.expires, room.id, p.actor});
    fixMaster(room);
}

// Serves active and inactive players alike: setActive() first makes an active one count as
// inactive, so the same two decrements fit both. `room` is destroyed when its last player goes, so
// callers must not use it afterwards.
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
    setActive(room, it->second, 0);
    --m_stats.inactivePlayers;
    --m_stats.players;
    room.players.erase(it);
    if (room.players.empty()) {
        destroyRoom(room);
        return;
    }
    broadcast(room, makeFrame(PlayerLeft{actor}));
    fixMaster(room);
}

void RoomService::destroyRoom(Room &room)
{
    // Called with no players left, so the room counts as inactive.
    --m_stats.inactiveRooms;
    // Address and, below, key are copied because the erase destroys the room that holds them.
    const std::string address = room.creatorAddress;
    Address &a = addressOf(address);
    --a.inactiveRooms;
    --a.rooms;
    m_roomsById.erase(room.id);
    const std::string key = room.key;
    m_rooms.erase(key); // destroys room
    // Must follow the lowered counts, as a record that still has rooms is not released. `a` may be
    // invalid from here on.
    releaseAddress(address);
    if (m_directory) {
        m_directory->roomEnded(key);
    }
}

// Moves the role only when its holder is inactive or gone, to the first active player in the
// table. If nobody is active, a master still in the room keeps it. The room must not be empty,
// since the fallback takes its first player.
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
    // Only what is due is touched: idle rooms cost nothing here.
    while (!m_expiries.empty() && m_expiries.top().at <= now) {
        const Expiry e = m_expiries.top();
        m_expiries.pop();
        // Looked up by id and not by key, as a new room under the same name has another id and
        // must not be touched by an old entry.
        auto room = m_roomsById.find(e.room);
        if (room == m_roomsById.end()) {
            continue;
        }
        auto player = room->second->players.find(e.actor);
        // If the player with the seat until 65000 returned and left again until 80000, the entry
        // for 65000 no longer matches `expires`, and only the one for 80000 removes the player.
        if (player == room->second->players.end() || player->second.session != 0 || player->second.expires != e.at) {
            continue; // came back, left, or went inactive again later
        }
        ++m_stats.expiries;
        removePlayer(*room->second, e.actor);
        stopSenders();
    }
    std::vector<SessionId> due;
    due.swap(m_ackDue);
    for (SessionId id : due) {
        auto it = m_sessions.find(id);
        if (it == m_sessions.end()) {
            continue;
        }
        // Cleared even if the session has left its room; otherwise countReceived() would not queue
        // it again in the next one.
        it->second.ackQueued = false;
        if (it->second.room) {
            sendAck(id, it->second.room->players.at(it->second.actor));
        }
    }
    for (const std::string &address : m_addressesToRelease) {
        releaseAddress(address);
    }
    m_addressesToRelease.clear();
}

// A graceful close gives up the seat at once, while a lost connection keeps it for the room's time
// to live. After kick() the id is unknown and nothing happens.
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
    const std::string address = s.address;
    m_sessions.erase(id);
    releaseAddressLater(address);
}

// Lowers the session count now but leaves forgetting the record to tick(). Only the step from 1 to
// 0 queues the address.
void RoomService::releaseAddressLater(const std::string &address)
{
    auto it = m_addresses.find(address);
    if (it != m_addresses.end() && it->second.sessions > 0 && --it->second.sessions == 0) {
        m_addressesToRelease.push_back(address);
    }
}

// Clears everything without removing players one by one, so no PlayerLeft or MasterChanged goes
// out. The live counters must therefore be zeroed by hand; running totals such as framesOut stay.
void RoomService::shutdown(DisconnectCause cause, std::string_view message)
{
    const SharedFrame frame = makeFrame(Disconnect{cause, std::string(message)});
    for (const auto &[id, s] : m_sessions) {
        sendTo(id, frame);
        m_out.close(id, cause);
    }
    m_sessions.clear();
    m_rooms.clear();
    m_roomsById.clear();
    m_addresses.clear();
    m_expiries = {};
    m_ackDue.clear();
    m_overSenders.clear();
    m_stats.players = m_stats.inactivePlayers = m_stats.inactiveRooms = 0;
}

// Tells the client why, then removes its player at once, with no seat kept for a rejoin. The
// session is erased before the outbox closes it, so a later closed() finds nothing. References to
// the session are invalid afterwards: callers must return or look it up again.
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
    const std::string address = it->second.address;
    m_sessions.erase(id);
    releaseAddressLater(address);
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

// Sends without numbering: replies such as Joined, Acked or OpFailed are neither counted in a
// player's `sent` nor kept for a rejoin.
void RoomService::sendTo(SessionId id, const SharedFrame &frame)
{
    ++m_stats.framesOut;
    m_out.send(id, frame);
}

// Delivers a room frame to one player and records it for a later rejoin; for an inactive player,
// recording is all that happens. A `from` of 0 marks the server's own frames, which, like a
// player's frames to itself, are not held to a share. A refused frame is neither numbered nor
// kept, so it leaves no gap in the receiver's count.
void RoomService::sendTo(Room &, Player &p, const SharedFrame &frame, SessionId from)
{
    const Limits &lim = m_config.limits;
    // A sender gets a fair share of what is kept for a receiver: over it, the
    // frame is not queued and the sender is stopped, never the receiver.
    std::int32_t fromActor = 0;
    if (from != 0 && from != p.session) {
        auto sender = m_sessions.find(from);
        fromActor = sender != m_sessions.end() ? sender->second.actor : 0;
        if (p.session != 0) {
            if (!m_out.sendFrom(p.session, frame, from)) {
                m_overSenders.push_back(from);
                return;
            }
            ++m_stats.framesOut;
        } else if ((p.heldBy[fromActor] += frame->size()) > lim.maxBacklogBytes / 4) {
            // With 4000 bytes of backlog allowed, one sender may fill 1000 for an absent player:
            // 900 held plus 200 is refused, and the count goes back to 900.
            p.heldBy[fromActor] -= frame->size();
            m_overSenders.push_back(from);
            return;
        }
    } else if (p.session != 0) {
        sendTo(p.session, frame);
    }
    // Number and frame are added together, and frames are dropped only from the front. onAck() and
    // onRejoinHere() rely on this to work out the number of the oldest held frame.
    ++p.sent;
    p.unacked.push_back(frame);
    p.unackedBytes += frame->size();
    while (p.unacked.size() > lim.maxBacklogFrames || p.unackedBytes > lim.maxBacklogBytes) {
        // Too much unacknowledged: the oldest go, and a rejoin reports the gap.
        p.unackedBytes -= p.unacked.front()->size();
        p.unacked.pop_front();
        ++m_stats.framesDropped;
    }
}

// Passing 0 as `except` leaves nobody out. The player table must not change while this loop runs.
void RoomService::broadcast(Room &room, const SharedFrame &frame, std::int32_t except, SessionId from)
{
    for (auto &[actor, p] : room.players) {
        if (actor != except) {
            sendTo(room, p, frame, from);
        }
    }
}

Stats RoomService::stats() const
{
    // Kept up to date as things change; nothing here walks the rooms.
    Stats st = m_stats;
    // Taken from the tables' sizes, so these two need no counter kept in step.
    st.rooms = m_rooms.size();
    st.sessions = m_sessions.size();
    return st;
}

} // namespace roomservice
