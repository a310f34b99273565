#pragma once

// The room logic shared by the network server and the in-process hub: rooms
// per application and game version, players, the master role, the player
// time-to-live, call routing and limits. No I/O and no threads: the owner
// serialises every call (one lock or one thread) and supplies the clock, so
// everything that happens in a room happens in one order.

#include "roomlogic/Wire.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace roomservice {

using SessionId = std::uint64_t;
using Millis = std::int64_t;
using Clock = std::function<Millis()>;

// Error codes reported to clients in OpFailed and Error frames.
namespace codes {
constexpr std::int32_t GameIdAlreadyExists = 32766;
constexpr std::int32_t GameDoesNotExist = 32758;
constexpr std::int32_t GameFull = 32765;
constexpr std::int32_t OperationNotAllowed = -3;
constexpr std::int32_t InvalidArgument = -6;
constexpr std::int32_t LimitExceeded = -7;
constexpr std::int32_t UnknownTarget = -8;
constexpr std::int32_t RejoinFailed = -9;
constexpr std::int32_t ServerFull = -10;
constexpr std::int32_t TooManyAttempts = -11;
} // namespace codes

struct Limits {
    std::size_t maxMessageBytes = 64 * 1024;
    double rateBurst = 200;     // messages a connection may send at once
    double ratePerSecond = 100; // sustained messages per second
    std::size_t maxRoomName = 64;
    std::size_t maxNickname = 64;
    std::size_t maxAppId = 64;
    std::size_t maxGameVersion = 32;
    std::size_t maxProperties = 64;
    std::size_t maxPropertyBytes = 16 * 1024;
    std::size_t maxMethodName = 64;
    std::uint32_t maxPlayersPerRoom = 64;
    std::uint32_t maxPlayerTtlMs = 5 * 60 * 1000;
    std::size_t maxRooms = 100000;
    // Room frames kept for a player until it acknowledges them (and while it
    // is inactive), resent when it rejoins. Past these the oldest go and the
    // rejoin reports the gap.
    std::size_t maxBacklogFrames = 1024;
    std::size_t maxBacklogBytes = 256 * 1024;
    // Creates: a token bucket per connection and per address, and rooms that
    // have no active player left count against the address that made them.
    double createBurstPerConnection = 5;
    double createsPerSecondPerConnection = 0.2;
    double createBurstPerAddress = 30;
    double createsPerSecondPerAddress = 1;
    std::size_t maxInactiveRoomsPerAddress = 16;
    // Joins and rejoins of rooms that do not exist (or with a wrong token).
    double failedJoinBurstPerConnection = 10;
    double failedJoinsPerSecondPerConnection = 1;
    double failedJoinBurstPerAddress = 30;
    double failedJoinsPerSecondPerAddress = 3;
    // Acknowledge a player's room frames at once after this many, else on the next tick.
    std::uint64_t ackEvery = 32;
};

struct Config {
    Limits limits;
    std::vector<std::string> applications; // accepted application ids
    bool anyApplication = false;           // in-process use, where there is no one to refuse
};

// Where the logic's output goes. Called with the owner's lock held, so an
// implementation only queues.
class Outbox {
public:
    virtual ~Outbox() = default;
    virtual void send(SessionId session, const wire::SharedFrame &frame) = 0;
    // A frame another session caused (a call, a property change). False when
    // that sender already holds its fair share of the receiver's queue: the
    // frame is not queued and the logic stops the sender.
    virtual bool sendFrom(SessionId session, const wire::SharedFrame &frame, SessionId from)
    {
        (void)from;
        send(session, frame);
        return true;
    }
    // The session is finished: flush what was sent, then close the transport.
    // The logic has already forgotten it.
    virtual void close(SessionId session, wire::DisconnectCause cause) = 0;
};

struct Stats {
    std::size_t rooms = 0;
    std::size_t players = 0; // active and inactive
    std::size_t inactivePlayers = 0;
    std::size_t sessions = 0;
    std::uint64_t messagesIn = 0; // transport messages received
    std::uint64_t framesOut = 0;  // frames handed to the outbox
    std::uint64_t callsRouted = 0;
    std::uint64_t errors = 0;         // refusals, malformed input, limit hits
    std::size_t inactiveRooms = 0;    // rooms with no active player
    std::uint64_t createsRefused = 0; // by the create limits (rate, inactive rooms per address)
    std::uint64_t joinsThrottled = 0; // failed-join limit hits
    std::uint64_t sendersStopped = 0; // senders over their share of a receiver's queue
    std::uint64_t framesResent = 0;   // room frames sent again after a rejoin
    std::uint64_t framesDropped = 0;  // room frames a player could no longer be sent (gaps)
    std::uint64_t expiries = 0;       // inactive players whose time-to-live ran out
    std::uint64_t redirects = 0;      // clients sent to another server for their room
};

// Room names shared with other servers. The logic asks it, under its owner's
// lock, where a room it does not hold lives and where a new one goes; the
// directory only queues work and answers at once. An Ask answer parks the
// session's requests until the owner calls resumeCreate/resumeJoin.
class RoomDirectory {
public:
    enum class Verdict {
        Local,    // decide here: create on this server, or the room does not exist
        Redirect, // the client goes to url
        Ask,      // the directory finds out; the answer comes back through resume*()
    };
    struct Answer {
        Verdict verdict = Verdict::Local;
        std::string url;
    };
    virtual ~RoomDirectory() = default;
    // key: the room's key (application, version, name). redirected: the
    // client was already sent here by another server, so it stays.
    virtual Answer placeCreate(SessionId session, const std::string &key, bool redirected) = 0;
    virtual Answer findRoom(SessionId session, const std::string &key) = 0;
    virtual void roomCreated(const std::string &key) = 0;
    virtual void roomEnded(const std::string &key) = 0;
};

// What the directory found out about a create it was asked to decide.
enum class ClaimResult {
    Claimed,     // the name is this server's now
    Taken,       // another live server holds it
    Unavailable, // no directory: decide on local names only
};

// Makes a reconnect token; injectable so tests can make them predictable.
using TokenSource = std::function<std::string()>;
std::string randomToken();

class RoomService {
public:
    RoomService(Config config, Clock clock, Outbox &outbox, TokenSource tokens = randomToken);
    ~RoomService();
    RoomService(const RoomService &) = delete;
    RoomService &operator=(const RoomService &) = delete;

    // A new transport connection; address: where it comes from (the limits
    // per address use it; empty counts as one address).
    SessionId open(const std::string &address = {});
    // One transport message from the session.
    void receive(SessionId session, std::string_view message);
    // The transport ended. graceful: the peer said goodbye (immediate leave);
    // otherwise its player becomes inactive for the room's time-to-live.
    void closed(SessionId session, bool graceful);
    // Expires inactive players whose time-to-live has run out.
    void tick();
    // Tells every session why and closes it.
    void shutdown(wire::DisconnectCause cause, std::string_view message);

    Stats stats() const;
    const Limits &limits() const { return m_config.limits; }

    // Rooms shared with other servers through a directory (none: names are
    // this service's alone). Set before the first session opens.
    void setDirectory(RoomDirectory *directory) { m_directory = directory; }
    // The directory's answer to an Ask for a create or a join/rejoin of key.
    // url: where the room is (empty or this server's own: look here, else
    // the room does not exist). Parked requests of the session run after it.
    void resumeCreate(SessionId session, const std::string &key, ClaimResult result);
    void resumeJoin(SessionId session, const std::string &key, const std::string &url);
    // The keys of every room held here (for publishing them again).
    std::vector<std::string> roomKeys() const;
    // Sessions whose requests wait for the directory; each may park this many frames.
    static constexpr std::size_t kMaxParkedFrames = 64;

private:
    struct Bucket {
        double tokens = 0;
        Millis last = 0;
        bool take(Millis now, double burst, double perSecond);
        bool full(Millis now, double burst, double perSecond) const;
    };
    struct Player {
        std::int32_t actor = 0;
        std::string nickname;
        wire::Properties properties;
        SessionId session = 0; // 0 while inactive
        std::string token;
        Millis expires = 0;
        // Room frames numbered 1.. for this player; the last `unacked.size()`
        // of them are kept until acknowledged.
        std::uint64_t sent = 0;
        std::deque<wire::SharedFrame> unacked;
        std::size_t unackedBytes = 0;
        std::map<std::int32_t, std::size_t> heldBy; // while inactive: kept bytes per sending actor
        std::uint64_t received = 0;                 // room frames from this player
        std::uint64_t ackedReceived = 0;            // what the last Acked told it
    };
    struct Room {
        std::uint64_t id = 0;
        std::string key;
        std::string name;
        std::string creatorAddress;
        std::uint32_t maxPlayers = 0;
        std::uint32_t ttlMs = 0;
        std::int32_t nextActor = 1;
        std::int32_t master = 0;
        std::size_t active = 0;                 // players with a session
        std::map<std::int32_t, Player> players; // actor order
    };
    struct Session {
        std::string scope; // application id + game version, set by Hello
        std::string address;
        bool welcomed = false;
        std::string nickname;
        Room *room = nullptr;
        std::int32_t actor = 0;
        double tokens = 0;
        Millis lastRefill = 0;
        std::uint64_t resendAllowance = 0; // frames a rejoin announced it resends, free of the rate limit
        Bucket creates;
        Bucket failedJoins;
        bool ackQueued = false;
        // Waiting for the directory: the request asked about and what came after it.
        bool waiting = false;
        std::string waitingKey;
        std::variant<std::monostate, wire::CreateRoom, wire::JoinRoom, wire::Rejoin> asked;
        std::deque<wire::Message> parked;
    };
    struct Address {
        std::size_t sessions = 0;
        std::size_t rooms = 0;         // existing rooms it created
        std::size_t inactiveRooms = 0; // of those, rooms with no active player
        Bucket creates;
        Bucket failedJoins;
    };
    struct Expiry {
        Millis at = 0;
        std::uint64_t room = 0;
        std::int32_t actor = 0;
        bool operator>(const Expiry &o) const { return at > o.at; }
    };

    void handle(SessionId id, Session &s, wire::Message &&m);
    void runParked(SessionId id);
    void ackIfDue(SessionId id);
    void park(SessionId id, Session &s, const std::string &key);
    void redirect(SessionId id, wire::RoomOp op, std::string url, std::string room);
    void onJoinHere(SessionId id, Session &s, wire::JoinRoom &m);
    void onRejoinHere(SessionId id, Session &s, wire::Rejoin &m);
    void createHere(SessionId id, Session &s, wire::CreateRoom &m, const std::string &key);
    void onHello(SessionId id, Session &s, wire::Hello &m);
    void onSetNickname(SessionId id, Session &s, wire::SetNickname &m);
    void onCreate(SessionId id, Session &s, wire::CreateRoom &m);
    void onJoin(SessionId id, Session &s, wire::JoinRoom &m);
    void onRejoin(SessionId id, Session &s, wire::Rejoin &m);
    void onLeave(SessionId id, Session &s, const wire::LeaveRoom &m);
    void onSetProperties(SessionId id, Session &s, wire::SetProperties &m);
    void onCall(SessionId id, Session &s, wire::Call &m);

    bool takeToken(Session &s);
    bool allowCreate(SessionId id, Session &s);
    bool allowFailedJoin(Session &s);
    void joinFailed(SessionId id, Session &s, wire::RoomOp op, std::int32_t code, std::string message);
    void setActive(Room &room, Player &p, SessionId session);
    void destroyRoom(Room &room);
    void countReceived(Session &s);
    void sendAck(SessionId id, Player &p);
    void onAck(Session &s, const wire::Ack &m);
    void stopSenders();
    Address &addressOf(const std::string &address);
    void releaseAddress(const std::string &address);
    void releaseAddressLater(const std::string &address);
    void kick(SessionId id, wire::DisconnectCause cause, std::string_view message);
    void failOp(SessionId id, wire::RoomOp op, std::int32_t code, std::string message);
    void error(SessionId id, std::int32_t code, std::string message);
    void sendTo(SessionId id, const wire::SharedFrame &frame);
    // Room frames; from: the session whose request caused them (0: the server).
    void sendTo(Room &room, Player &p, const wire::SharedFrame &frame, SessionId from = 0);
    void broadcast(Room &room, const wire::SharedFrame &frame, std::int32_t except = 0, SessionId from = 0);

    Player &addPlayer(Room &room, SessionId id, Session &s, wire::Properties props);
    void sendJoined(SessionId id, Room &room, const Player &p);
    void deactivate(Room &room, Player &p);
    void removePlayer(Room &room, std::int32_t actor);
    void fixMaster(Room &room);
    bool propertiesFit(const wire::Properties &props) const;
    std::string roomKey(const Session &s, std::string_view name) const;

    Config m_config;
    RoomDirectory *m_directory = nullptr;
    Clock m_clock;
    Outbox &m_out;
    TokenSource m_tokens;
    SessionId m_nextSession = 1;
    std::unordered_map<SessionId, Session> m_sessions;
    std::unordered_map<std::string, std::unique_ptr<Room>> m_rooms;
    std::unordered_map<std::uint64_t, Room *> m_roomsById;
    std::uint64_t m_nextRoom = 1;
    std::unordered_map<std::string, Address> m_addresses;
    // Inactive players by when their time-to-live ends; entries of players
    // that came back or left are skipped when they come up.
    std::priority_queue<Expiry, std::vector<Expiry>, std::greater<>> m_expiries;
    std::vector<SessionId> m_ackDue;
    std::vector<SessionId> m_overSenders; // to stop once the current request is done
    std::vector<std::string> m_addressesToRelease;
    Stats m_stats;
};

} // namespace roomservice
