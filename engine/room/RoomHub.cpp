/*
 * Joins clients to a room service in the same process through plain calls. A client's
 * openTransport gets a session from attach, its bytes reach the service through receive, and the
 * service answers through send and close, which find the client in m_links. Each link keeps the
 * generation of its connection attempt, which goes back with every transport call. send and close
 * take no lock themselves and rely on their caller holding m_lock, which is recursive so that a
 * client may call back into the hub from a callback.
 */
#include "RoomHub.h"

namespace engine::room {

using roomservice::SessionId;

roomservice::Config RoomHub::defaultConfig()
{
    roomservice::Config config;
    config.anyApplication = true;
    // One process is one person here, and its clock only moves when stepped:
    // the limits against many clients of one address do not apply.
    auto &lim = config.limits;
    lim.createBurstPerConnection = lim.createBurstPerAddress = 1e9;
    lim.failedJoinBurstPerConnection = lim.failedJoinBurstPerAddress = 1e9;
    lim.maxInactiveRoomsPerAddress = lim.maxRooms;
    return config;
}

// m_now and m_links are declared ahead of m_service, so they exist before the service can read the
// clock or call back, and they outlive it.
RoomHub::RoomHub(roomservice::Config config)
    : m_service(
          std::move(config), [this] { return m_now; }, *this)
{
}

RoomHub::~RoomHub()
{
    std::lock_guard l(m_lock);
    // Clients may outlive the hub: with session 0 their sendTransport and closeTransport no longer
    // touch it.
    for (auto &[session, link] : m_links) {
        link.client->m_session = 0;
    }
}

roomservice::Millis RoomHub::now() const
{
    std::lock_guard l(m_lock);
    return m_now;
}

void RoomHub::advance(roomservice::Millis ms)
{
    std::lock_guard l(m_lock);
    // The clock moves before the tick, in one jump: advance(500) at 1000 gives a single tick at
    // 1500.
    m_now += ms;
    m_service.tick();
}

roomservice::Stats RoomHub::stats() const
{
    std::lock_guard l(m_lock);
    return m_service.stats();
}

SessionId RoomHub::attach(HubRoomClient *client, std::uint64_t generation)
{
    std::lock_guard l(m_lock);
    const SessionId session = m_service.open();
    m_links[session] = Link{client, generation};
    return session;
}

void RoomHub::receive(SessionId session, const std::string &bytes)
{
    std::lock_guard l(m_lock);
    m_service.receive(session, bytes);
}

void RoomHub::detach(SessionId session)
{
    std::lock_guard l(m_lock);
    // The link goes first, so whatever the service sends while handling the departure finds no
    // client. A session already ended by close or unlink erases nothing and is not reported twice.
    if (m_links.erase(session) != 0) {
        m_service.closed(session, true);
    }
}

bool RoomHub::unlink(HubRoomClient &client, Link &link)
{
    const SessionId session = client.m_session;
    auto it = m_links.find(session);
    if (session == 0 || it == m_links.end()) {
        return false;
    }
    link = it->second;
    m_links.erase(it);
    client.m_session = 0;
    m_service.closed(session, false);
    return true;
}

void RoomHub::dropConnection(HubRoomClient &client)
{
    std::lock_guard l(m_lock);
    Link link;
    if (!unlink(client, link)) {
        return;
    }
    link.client->transportClosed(link.generation, roomservice::wire::DisconnectCause::ConnectionLost);
}

void RoomHub::shutdown()
{
    std::lock_guard l(m_lock);
    m_service.shutdown(roomservice::wire::DisconnectCause::ServerShutdown, "Server shutting down");
}

void RoomHub::kick(HubRoomClient &client, roomservice::wire::DisconnectCause cause, const std::string &message)
{
    std::lock_guard l(m_lock);
    Link link;
    if (!unlink(client, link)) {
        return;
    }
    // unlink has already removed the link, so send would find nothing; the goodbye is handed to
    // the client directly, ahead of the close.
    link.client->transportMessage(link.generation,
                                  roomservice::wire::encodeFrame(roomservice::wire::Disconnect{cause, message}));
    link.client->transportClosed(link.generation, cause);
}

void RoomHub::setReachable(bool reachable)
{
    std::lock_guard l(m_lock);
    m_reachable = reachable;
}

bool RoomHub::reachable() const
{
    std::lock_guard l(m_lock);
    return m_reachable;
}

void RoomHub::send(SessionId session, const roomservice::wire::SharedFrame &frame)
{
    auto it = m_links.find(session);
    if (it != m_links.end()) {
        it->second.client->transportMessage(it->second.generation, *frame);
    }
}

void RoomHub::close(SessionId session, roomservice::wire::DisconnectCause cause)
{
    auto it = m_links.find(session);
    if (it == m_links.end()) {
        return;
    }
    // Copied because erasing invalidates the iterator. The session is zeroed before the callback
    // so the client cannot detach it again.
    const Link link = it->second;
    m_links.erase(it);
    link.client->m_session = 0;
    link.client->transportClosed(link.generation, cause);
}

HubRoomClient::HubRoomClient(RoomHub &hub, Poster poster) : RoomClientBase(std::move(poster)), m_hub(hub) {}

HubRoomClient::~HubRoomClient()
{
    closeTransport();
}

void HubRoomClient::openTransport(const ConnectSettings &, std::uint64_t generation)
{
    closeTransport();
    if (!m_hub.reachable()) {
        transportClosed(generation, roomservice::wire::DisconnectCause::ConnectFailed);
        return;
    }
    // Set before transportOpened, since sendTransport drops bytes while the session is 0.
    m_session = m_hub.attach(this, generation);
    transportOpened(generation);
}

void HubRoomClient::sendTransport(std::string bytes)
{
    if (m_session != 0) {
        m_hub.receive(m_session, bytes);
    }
}

void HubRoomClient::closeTransport()
{
    if (m_session != 0) {
        const SessionId session = m_session;
        m_session = 0;
        m_hub.detach(session);
    }
}

} // namespace engine::room
