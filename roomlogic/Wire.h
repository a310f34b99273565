#pragma once

// The binary encoding spoken between room clients and the room service.
// One transport message carries one or more frames; each frame is a varint
// length followed by that many bytes of body (see server/PROTOCOL.md).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace roomservice::wire {

constexpr std::uint32_t kProtocolVersion = 1;

// A room player passed as a call argument travels as its actor number.
struct PlayerRef {
    std::int32_t actor = 0;
    friend bool operator==(const PlayerRef &, const PlayerRef &) = default;
};

using StringList = std::vector<std::string>;

// Index order is part of the encoding's tag table; append only.
using Value = std::variant<std::monostate, std::int32_t, float, bool, std::string, PlayerRef, StringList>;
using Properties = std::map<std::string, Value, std::less<>>;

enum class Target : std::uint8_t {
    All = 0, // every other device; the sender runs its own copy locally
    Others = 1,
    MasterClient = 2,
    Player = 3,       // one player, by actor number
    AllViaServer = 4, // every device including the sender, in room order
};

enum class DisconnectCause : std::uint8_t {
    None = 0,
    ClientLeft = 1,
    ServerTimeout = 2,
    ServerShutdown = 3,
    WrongApplication = 4,
    LimitExceeded = 5,
    ProtocolError = 6,
    ConnectionLost = 7,
    ConnectFailed = 8,
    // Reported by clients: the connection to the server holding the room was
    // lost and that server could not be reached again (it is gone, and the
    // room with it).
    ServerLost = 9,
    // Client side only (never sent by the server): the server's TLS
    // certificate was not trusted or not for that host name.
    CertificateRejected = 10,
};

const char *causeName(DisconnectCause cause);

enum class RoomOp : std::uint8_t { Create = 1, Join = 2, Rejoin = 3 };

// Client to server.
struct Hello {
    std::uint32_t protocol = kProtocolVersion;
    std::string appId;
    std::string gameVersion;
    std::string nickname;
};
struct SetNickname {
    std::string nickname;
};
struct CreateRoom {
    std::string room;
    std::uint32_t maxPlayers = 0;
    std::uint32_t playerTtlMs = 0;
    Properties properties;
    // Redirects the client followed to get here; a server places a create
    // elsewhere only when it is 0. Sent only when not 0 (older clients omit it).
    std::uint32_t redirects = 0;
};
struct JoinRoom {
    std::string room;
    Properties properties;
};
struct Rejoin {
    std::string room;
    std::string token;
    std::uint64_t received = 0; // room frames the client got before the connection was lost
    std::uint64_t sent = 0;     // room frames the client has numbered (it resends those the server lacks)
};
struct LeaveRoom {
    bool asInactive = false;
};
// A monostate value removes the key.
struct SetProperties {
    std::int32_t actor = 0; // 0: the sender itself
    Properties properties;
};
struct Call {
    std::int32_t viewId = 0;
    std::string method;
    Target target = Target::Others;
    std::int32_t targetActor = 0;
    std::vector<Value> args;
};
// Room frames received so far (either direction; see server/PROTOCOL.md,
// "Delivery"). The sender may forget what the count covers.
struct Ack {
    std::uint64_t received = 0;
};

// Server to client.
struct Welcome {};
struct PlayerInfo {
    std::int32_t actor = 0;
    std::string nickname;
    bool active = true;
    Properties properties;
};
struct Joined {
    std::string room;
    std::int32_t actor = 0;
    std::int32_t master = 0;
    std::uint32_t maxPlayers = 0;
    std::uint32_t playerTtlMs = 0;
    std::string token;
    std::vector<PlayerInfo> players;
};
struct Rejoined {
    std::int32_t actor = 0;
    std::uint64_t received = 0; // room frames the server got from this player; the client resends the rest
    std::uint64_t missed = 0;   // room frames for the player the server could no longer keep
};
struct OpFailed {
    RoomOp op = RoomOp::Join;
    std::int32_t code = 0;
    std::string message;
};
struct PlayerEntered {
    PlayerInfo player;
};
struct PlayerLeft {
    std::int32_t actor = 0;
};
struct MasterChanged {
    std::int32_t actor = 0;
};
struct PropertiesChanged {
    std::int32_t actor = 0;
    Properties properties;   // the changed entries; monostate means removed
    std::int32_t sender = 0; // who changed them, stamped by the server
};
struct NicknameChanged {
    std::int32_t actor = 0;
    std::string nickname;
};
struct CallEvent {
    std::int32_t sender = 0;
    std::int32_t viewId = 0;
    std::string method;
    std::vector<Value> args;
};
struct Error {
    std::int32_t code = 0;
    std::string message;
};
struct Disconnect {
    DisconnectCause cause = DisconnectCause::None;
    std::string message;
};

// The server's acknowledgement of the client's room frames.
struct Acked {
    std::uint64_t received = 0;
};

// The room asked for lives on (or is placed on) another server: the client
// connects to url, says Hello there and sends the same request again.
struct Redirect {
    RoomOp op = RoomOp::Join;
    std::string url;
    std::string room;
};

using Message = std::variant<Hello, SetNickname, CreateRoom, JoinRoom, Rejoin, LeaveRoom, SetProperties, Call, Ack,
                             Welcome, Joined, Rejoined, OpFailed, PlayerEntered, PlayerLeft, MasterChanged,
                             PropertiesChanged, NicknameChanged, CallEvent, Error, Disconnect, Acked, Redirect>;

// Frames that count in the delivery numbering ("room frames"): the client's
// SetProperties and Call while in a room; the server's PlayerEntered to
// CallEvent sent to a player of a room.
bool isRoomFrame(const Message &message);

// Appends one frame (length prefix included) to out.
void appendFrame(std::string &out, const Message &message);
std::string encodeFrame(const Message &message);

// An encoded frame shared by every receiver of a fan-out.
using SharedFrame = std::shared_ptr<const std::string>;
SharedFrame makeFrame(const Message &message);

// Upper bound on what a decoder accepts for one value list / string list, on
// top of the natural bound of the bytes available.
constexpr std::size_t kMaxListItems = 4096;

// Splits a transport message into frames and decodes each. On failure out
// holds the frames decoded before the bad one and error names the fault.
bool decodeMessage(std::string_view data, std::vector<Message> &out, std::string *error = nullptr);
bool decodeFrameBody(std::string_view body, Message &out, std::string *error = nullptr);

// Encoded size of a property table, used for the per-player limit.
std::size_t encodedSize(const Properties &properties);

} // namespace roomservice::wire
