#pragma once

// What game code calls on the room service. Everything the client reports
// (callbacks and remote calls) reaches the game through the poster it was
// given, so game code only ever sees it between frames, on its own thread.
// The client's methods are called from that same thread.

#include "roomlogic/Wire.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::room {

using Value = roomservice::wire::Value;
using PlayerRef = roomservice::wire::PlayerRef;
using StringList = roomservice::wire::StringList;
using Properties = roomservice::wire::Properties;
using Target = roomservice::wire::Target;
using DisconnectCause = roomservice::wire::DisconnectCause;
using roomservice::wire::causeName;

} // namespace engine::room
namespace engine::net {
class TlsTrust;
}
namespace engine::room {

struct ConnectSettings {
    std::string serverUrl; // ws://host:port/ or wss://host:port/ (ignored by the in-memory hub)
    // wss://: a PEM file of certificate authorities trusted besides the
    // system's (a self-hosted server's own CA). Empty: the system's only.
    std::string caFile;
    // wss://: the device's trust, shared with its other clients; when null,
    // one is built from caFile for this client.
    std::shared_ptr<const engine::net::TlsTrust> trust;
    std::string appId;
    std::string gameVersion;
    bool reconnect = true;      // after a lost connection, take the seat back with the room's token
    int heartbeatMs = 1000;     // how often a quiet server is pinged
    int serverTimeoutMs = 4000; // silence after which the server counts as gone
};

// A connection that was not made because it could not be made safely: the
// server's certificate was refused, or this device cannot check one (no TLS
// backend, a CA file without a certificate). Only such a ConnectFailed comes
// with its own reason; an unreachable server's is the bare cause name.
inline bool isTrustFailure(DisconnectCause cause, const std::string &message)
{
    return cause == DisconnectCause::CertificateRejected ||
           (cause == DisconnectCause::ConnectFailed && !message.empty() && message != causeName(cause));
}

struct RoomOptions {
    std::uint32_t maxPlayers = 10;
    std::uint32_t playerTtlMs = 1000;
};

struct RoomPlayer {
    std::int32_t actor = 0;
    std::string nickname;
    Properties properties;
    bool active = true; // false while its time-to-live runs
    bool isLocal = false;
};

struct RemoteCall {
    std::int32_t viewId = 0;
    std::string method;
    std::vector<Value> args;
    RoomPlayer sender; // as stamped by the server (the local player for its own copy)
};

using CallHandler = std::function<void(const RemoteCall &)>;

// Room traffic that could not be delivered. The service numbers and resends
// what a lost connection swallowed, so this only happens when a seat's
// time-to-live ran out before the reconnect, or when more piled up than the
// service keeps for one player.
struct DeliveryGap {
    std::string room;
    std::uint64_t missedIncoming = 0; // frames for this device that the service no longer had
    std::uint64_t undelivered = 0;    // this device's calls and property changes the service never got
    bool seatLost = false;            // the seat is gone (a disconnected event follows)
};

struct RoomCallbacks {
    std::function<void()> connectedToMaster;
    std::function<void(DisconnectCause, const std::string &)> disconnected;
    std::function<void()> joinedRoom;
    std::function<void()> leftRoom;
    std::function<void(std::int32_t, const std::string &)> createRoomFailed;
    std::function<void(std::int32_t, const std::string &)> joinRoomFailed;
    std::function<void(const RoomPlayer &)> playerEntered;
    std::function<void(const RoomPlayer &)> playerLeft;
    std::function<void(const RoomPlayer &)> masterClientSwitched;
    // The player as it is now, and the entries that changed (an empty value: removed).
    std::function<void(const RoomPlayer &, const Properties &)> playerPropertiesChanged;
    // The same, with who made the change (the player itself, or the master).
    std::function<void(const RoomPlayer &, const Properties &, const RoomPlayer &sender)> playerPropertiesChangedBy;
    // Room traffic was lost for good (see DeliveryGap).
    std::function<void(const DeliveryGap &)> deliveryGap;
    std::function<void(const RoomPlayer &)> playerNicknameChanged;
    // A request the service refused without ending the connection.
    std::function<void(std::int32_t, const std::string &)> error;
};

class RoomClient {
public:
    virtual ~RoomClient() = default;

    RoomCallbacks callbacks;

    virtual void connect(const ConnectSettings &settings) = 0;
    virtual void disconnect() = 0;
    virtual bool isConnected() const = 0; // ready for room requests

    virtual std::string nickname() const = 0;
    virtual void setNickname(const std::string &nickname) = 0;

    // Sent with the next create or join; while in a room, published at once.
    virtual void setLocalProperties(const Properties &properties) = 0;
    virtual const Properties &localProperties() const = 0;
    // Another player's table (replace or add; an empty value removes). Only
    // the master may; the service refuses it from anyone else (error -3).
    virtual bool setPlayerProperties(std::int32_t actor, const Properties &properties) = 0;

    virtual bool createRoom(const std::string &name, const RoomOptions &options = {}) = 0;
    virtual bool joinRoom(const std::string &name) = 0;
    virtual bool leaveRoom() = 0;
    // Leaves but keeps the seat for the room's time-to-live, as on quitting.
    virtual bool leaveRoomAsInactive() = 0;

    virtual bool inRoom() const = 0;
    virtual std::string roomName() const = 0;
    virtual std::optional<RoomPlayer> localPlayer() const = 0;
    virtual std::vector<RoomPlayer> players() const = 0; // actor order
    virtual std::optional<RoomPlayer> player(std::int32_t actor) const = 0;
    virtual std::optional<RoomPlayer> masterClient() const = 0;
    virtual bool isMasterClient() const = 0;

    // Network views: calls for viewId go to its handler.
    virtual void registerView(std::int32_t viewId, CallHandler handler) = 0;
    virtual void unregisterView(std::int32_t viewId) = 0;
    // targetActor is used with Target::Player only. False when not in a room,
    // or when too much is still waiting for the service's acknowledgement
    // (the call is then not sent).
    virtual bool call(std::int32_t viewId, const std::string &method, Target target, std::vector<Value> args,
                      std::int32_t targetActor = 0) = 0;

    // Sends whatever is still queued for the network now.
    virtual void flush() = 0;
};

} // namespace engine::room
