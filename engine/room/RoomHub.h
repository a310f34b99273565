#pragma once

// The room service inside the process: several clients handed the same hub
// meet in its rooms, with the server's own room logic and a clock the owner
// steps by hand. Nothing travels over a network, but every exchange goes
// through the same encoding as on the wire.

#include "RoomClientBase.h"
#include "roomlogic/RoomService.h"

#include <map>
#include <mutex>

namespace engine::room {

class HubRoomClient;

class RoomHub : private roomservice::Outbox {
public:
    // By default any application id is accepted, and the limits on creates
    // and failed joins per connection and address are lifted.
    explicit RoomHub(roomservice::Config config = defaultConfig());
    ~RoomHub() override;
    RoomHub(const RoomHub &) = delete;
    RoomHub &operator=(const RoomHub &) = delete;

    static roomservice::Config defaultConfig();

    roomservice::Millis now() const;
    // Moves the clock on and lets time-to-lives run out.
    void advance(roomservice::Millis ms);

    // Cuts a client off without a goodbye, as a lost network would.
    void dropConnection(HubRoomClient &client);
    // Tells every client the service is going away.
    void shutdown();
    // Ends one client's connection as the server does when it turns a client
    // away: a goodbye with the cause, then the connection closes.
    void kick(HubRoomClient &client, roomservice::wire::DisconnectCause cause, const std::string &message);
    // While false, new connections fail as to a server that is not there.
    void setReachable(bool reachable);
    bool reachable() const;

    roomservice::Stats stats() const;

private:
    friend class HubRoomClient;
    roomservice::SessionId attach(HubRoomClient *client, std::uint64_t generation);
    void receive(roomservice::SessionId session, const std::string &bytes);
    void detach(roomservice::SessionId session);

    void send(roomservice::SessionId session, const roomservice::wire::SharedFrame &frame) override;
    void close(roomservice::SessionId session, roomservice::wire::DisconnectCause cause) override;

    struct Link {
        HubRoomClient *client = nullptr;
        std::uint64_t generation = 0;
    };

    // Under m_lock: ends the client's session on the service side (its link
    // into link); false when it has none.
    bool unlink(HubRoomClient &client, Link &link);

    mutable std::recursive_mutex m_lock;
    roomservice::Millis m_now = 0;
    bool m_reachable = true;
    std::map<roomservice::SessionId, Link> m_links;
    roomservice::RoomService m_service;
};

class HubRoomClient : public RoomClientBase {
public:
    HubRoomClient(RoomHub &hub, Poster poster);
    ~HubRoomClient() override;

protected:
    void openTransport(const ConnectSettings &settings, std::uint64_t generation) override;
    void sendTransport(std::string bytes) override;
    void closeTransport() override;

private:
    friend class RoomHub;
    RoomHub &m_hub;
    roomservice::SessionId m_session = 0;
};

} // namespace engine::room
