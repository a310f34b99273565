#pragma once

// The client side of the room protocol, independent of how bytes travel.
// Transport events may arrive on any thread; each is posted to the game's
// queue and only there applied to the room state and passed to the game.

#include "RoomClient.h"
#include "core/FrameQueue.h"

#include <deque>
#include <map>
#include <memory>

namespace engine::room {

class RoomClientBase : public RoomClient {
public:
    explicit RoomClientBase(Poster poster);
    ~RoomClientBase() override;

    void connect(const ConnectSettings &settings) override;
    void disconnect() override;
    bool isConnected() const override;

    std::string nickname() const override { return m_nickname; }
    void setNickname(const std::string &nickname) override;

    void setLocalProperties(const Properties &properties) override;
    const Properties &localProperties() const override { return m_localProperties; }
    bool setPlayerProperties(std::int32_t actor, const Properties &properties) override;

    bool createRoom(const std::string &name, const RoomOptions &options = {}) override;
    bool joinRoom(const std::string &name) override;
    bool leaveRoom() override;
    bool leaveRoomAsInactive() override;

    bool inRoom() const override { return m_room.has_value(); }
    std::string roomName() const override { return m_room ? m_room->name : std::string(); }
    std::optional<RoomPlayer> localPlayer() const override;
    std::vector<RoomPlayer> players() const override;
    std::optional<RoomPlayer> player(std::int32_t actor) const override;
    std::optional<RoomPlayer> masterClient() const override;
    bool isMasterClient() const override;

    void registerView(std::int32_t viewId, CallHandler handler) override;
    void unregisterView(std::int32_t viewId) override;
    bool call(std::int32_t viewId, const std::string &method, Target target, std::vector<Value> args,
              std::int32_t targetActor = 0) override;

    void flush() override;

    // Calls that arrived for a view nobody registered.
    std::uint64_t unhandledCalls() const { return m_unhandledCalls; }
    // Lost connections after which the seat was taken back unnoticed.
    std::uint64_t reconnections() const { return m_reconnections; }
    // Room frames sent again after a reconnect because the service had not had them.
    std::uint64_t framesResent() const { return m_framesResent; }

    // The server this client talks to now: the one connected to, or the one
    // holding its room after a redirect.
    std::string serverUrl() const { return m_settings.serverUrl; }
    // Redirects followed for one request before it fails (code kTooManyRedirects).
    static constexpr int kMaxRedirects = 3;
    static constexpr std::int32_t kTooManyRedirects = -12;

    // At most this many of our room frames wait for the service's
    // acknowledgement; past it call() and property changes are refused.
    static constexpr std::size_t kMaxUnacked = 1024;
    static constexpr std::size_t kMaxUnackedBytes = 256 * 1024;

protected:
    // Transport side. open/send/close/flush run on the game thread. Each
    // opening gets a new generation; events of an older one are ignored.
    virtual void openTransport(const ConnectSettings &settings, std::uint64_t generation) = 0;
    virtual void sendTransport(std::string bytes) = 0;
    virtual void closeTransport() = 0; // with a goodbye; no further events expected
    virtual void flushTransport() {}
    // Tells the service what arrived, if anything new did (the heartbeat calls it).
    void acknowledge();

    // From any thread.
    void transportOpened(std::uint64_t generation);
    void transportMessage(std::uint64_t generation, std::string bytes);
    // message: what the transport knows about the cause (empty: its name).
    void transportClosed(std::uint64_t generation, DisconnectCause cause, std::string message = {});

private:
    // Redirecting: connected, and moving to the server a request was sent to.
    enum class Phase { Disconnected, Connecting, Connected, Redirecting, Reconnecting };
    enum class Pending { None, Create, Join, Rejoin };
    struct RoomState {
        std::string name;
        std::int32_t localActor = 0;
        std::int32_t master = 0;
        std::string token;
        std::map<std::int32_t, RoomPlayer> players;
    };

    // The numbering of one room's frames, kept across reconnects (and past a
    // leave made while reconnecting, until the seat is taken back and left).
    struct Delivery {
        std::string room;
        std::string token;
        std::uint64_t received = 0;      // room frames from the service
        std::uint64_t ackedReceived = 0; // what our last Ack said
        std::uint64_t sent = 0;          // our room frames, numbered from 1
        std::deque<std::string> unacked; // the last unacked.size() of them, encoded
        std::size_t unackedBytes = 0;
        bool leaving = false; // left while reconnecting
        std::int64_t lastAckMs = 0;
    };

    void post(std::function<void()> task);
    bool send(const roomservice::wire::Message &message);
    bool leave(bool asInactive);
    void dropAcknowledged(std::uint64_t received);
    void reportSeatLost();
    void onOpened(std::uint64_t generation);
    void onMessage(std::uint64_t generation, const std::string &bytes);
    void onClosed(std::uint64_t generation, DisconnectCause cause, const std::string &message);
    // One frame from the server, by kind.
    void apply(roomservice::wire::Message &message);
    void on(roomservice::wire::Welcome &m);
    void on(roomservice::wire::Joined &m);
    void on(roomservice::wire::Rejoined &m);
    void on(roomservice::wire::OpFailed &m);
    void on(roomservice::wire::PlayerEntered &m);
    void on(roomservice::wire::PlayerLeft &m);
    void on(roomservice::wire::MasterChanged &m);
    void on(roomservice::wire::PropertiesChanged &m);
    void on(roomservice::wire::NicknameChanged &m);
    void on(roomservice::wire::CallEvent &m);
    void on(roomservice::wire::Error &m);
    void on(roomservice::wire::Disconnect &m);
    void on(roomservice::wire::Acked &m);
    void on(roomservice::wire::Redirect &m);
    // The connection is ready: what waited for it goes out.
    void sendBeforeWelcome();
    void finish(DisconnectCause cause, const std::string &message);
    RoomPlayer playerFrom(const roomservice::wire::PlayerInfo &info) const;
    RoomPlayer senderOf(std::int32_t actor) const;
    void dispatch(RemoteCall call);

    Poster m_poster;
    std::shared_ptr<bool> m_alive;
    ConnectSettings m_settings;
    Phase m_phase = Phase::Disconnected;
    std::uint64_t m_generation = 0;
    bool m_welcomed = false;
    std::vector<std::string> m_beforeWelcome;
    DisconnectCause m_serverCause = DisconnectCause::None;
    DisconnectCause m_reconnectCause = DisconnectCause::ConnectionLost;
    std::string m_serverMessage;

    std::string m_nickname;
    Properties m_localProperties;
    Pending m_pending = Pending::None;
    // The create or join in flight, sent again to the server a redirect names.
    std::optional<roomservice::wire::Message> m_request;
    int m_redirects = 0;
    std::optional<RoomState> m_room;
    std::map<std::int32_t, CallHandler> m_views;
    std::optional<Delivery> m_delivery;
    std::uint64_t m_unhandledCalls = 0;
    std::uint64_t m_reconnections = 0;
    std::uint64_t m_framesResent = 0;
};

} // namespace engine::room
