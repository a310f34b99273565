/*
 * Turns the room connection's signals into the entry screen's events and runs the connect, create
 * and enter attempts as coroutines. awake must have linked the signals first, because Connect
 * waits for a flag that one of those links sets. CreateRoom and JoinRoom run Connect to its end
 * and then only issue their request; the outcome arrives later through the events.
 */
#include "Connection/PhotonLauncher.h"

#include "Connection/RoomConnection.h"
#include "engine/core/Device.h"

#include <QElapsedTimer>

PhotonLauncher::PhotonLauncher(QObject *parent) : engine::Component(parent) {}

PhotonLauncher::~PhotonLauncher()
{
    // The lambdas use this object's members, which are gone by the time the QObject base would cut
    // the links itself. After onDestroy the list is empty and the loop does nothing.
    for (const auto &c : m_links) {
        QObject::disconnect(c);
    }
}

RoomConnection *PhotonLauncher::connection() const
{
    // Null while the component has no device, so each caller tests the result.
    engine::Device *d = device();
    return d ? &RoomConnection::of(*d) : nullptr;
}

void PhotonLauncher::awake()
{
    RoomConnection *c = connection();
    if (!c) {
        return;
    }
    m_links << connect(c, &RoomConnection::connectedToMaster, this, [this] {
        setConnectedToMaster(true);
        m_onConnectionComplete.invoke();
    });
    // A disconnect this device asked for is no news to the screen. An
    // ordinary one comes with code 0; one the player has to act on (the
    // server's certificate refused, or no way to check it here) carries its
    // cause as the code.
    m_links << connect(c, &RoomConnection::disconnected, this, [this](int cause, const QString &message) {
        using engine::room::DisconnectCause;
        if (cause == static_cast<int>(DisconnectCause::ClientLeft)) {
            return;
        }
        const bool trust = engine::room::isTrustFailure(static_cast<DisconnectCause>(cause), message.toStdString());
        m_onDisconnection.invoke(trust ? static_cast<std::int16_t>(cause) : std::int16_t{0}, message);
    });
    m_links << connect(c, &RoomConnection::joinedRoom, this, [this] { m_onJoinedRoom.invoke(); });
    m_links << connect(c, &RoomConnection::createRoomFailed, this, [this](int code, const QString &message) {
        m_onCreateRoomFail.invoke(static_cast<std::int16_t>(code), message);
    });
    m_links << connect(c, &RoomConnection::joinRoomFailed, this, [this](int code, const QString &message) {
        m_onJoinRoomFail.invoke(static_cast<std::int16_t>(code), message);
    });
}

void PhotonLauncher::onDestroy()
{
    for (const auto &c : m_links) {
        QObject::disconnect(c);
    }
    m_links.clear();
}

void PhotonLauncher::setConnectedToMaster(bool c)
{
    if (m_connectedToMaster != c) {
        m_connectedToMaster = c;
        emit connectedToMasterChanged();
    }
}

QString PhotonLauncher::nickName() const
{
    RoomConnection *c = connection();
    return c ? QString::fromStdString(c->client().nickname()) : QString();
}

void PhotonLauncher::setNickName(const QString &name)
{
    if (RoomConnection *c = connection()) {
        // client() makes the client on first use, so a name can be set before connecting.
        c->client().setNickname(name.toStdString());
    }
}

bool PhotonLauncher::isMasterClient() const
{
    RoomConnection *c = connection();
    return c && c->isMasterClient();
}

bool PhotonLauncher::IsConnected() const
{
    RoomConnection *c = connection();
    return c && c->isConnected();
}

void PhotonLauncher::Disconnect()
{
    if (RoomConnection *c = connection()) {
        c->disconnect();
    }
}

engine::Routine PhotonLauncher::Connect()
{
    RoomConnection *c = connection();
    if (!c) {
        co_return;
    }
    if (c->isConnected()) {
        // Still connected from an earlier visit: ready at once.
        if (!m_connectedToMaster) {
            // The connection's signal came before this launcher was listening and will not be
            // repeated for it, so the flag and the event are supplied here. If the flag is already
            // set, neither is repeated.
            setConnectedToMaster(true);
            m_onConnectionComplete.invoke();
        }
        co_return;
    }
    c->client().connect(c->connectSettings(gameVersion));
    // The limit is wall-clock time: the network does not follow the frames.
    QElapsedTimer elapsed;
    elapsed.start();
    // Seconds to milliseconds: the default 10.0 gives 10000.
    const auto limitMs = static_cast<qint64>(connectTimeout * 1000.0);
    // A named awaiter: GCC 12 destroys a temporary one twice.
    engine::WaitUntil readyOrLate{[this, c, elapsed, limitMs] {
        return (c->isConnected() && m_connectedToMaster) || elapsed.elapsed() >= limitMs;
    }};
    co_await readyOrLate;
    // The wait ends on success or at the limit, so the state is asked again to tell which. The
    // timeout event is raised here because the handler in awake keeps disconnects this device
    // asked for from the screen.
    if (!(c->isConnected() && m_connectedToMaster)) {
        device()->log().warning(QStringLiteral("Connection attempt timed out"));
        c->disconnect();
        m_onDisconnection.invoke(0, QStringLiteral("Timeout"));
    }
}

// The name is taken by value so that the coroutine keeps its own copy while it is suspended.
engine::Routine PhotonLauncher::CreateRoom(QString room)
{
    co_await Connect();
    RoomConnection *c = connection();
    // Connect also returns normally after a timeout, so only this test keeps a request from going
    // out without a connection.
    if (!c || !c->isConnected()) {
        co_return;
    }
    engine::room::RoomOptions options;
    options.maxPlayers = static_cast<std::uint32_t>(maxPlayersPerRoom);
    options.playerTtlMs = 1000;
    c->client().createRoom(room.toStdString(), options);
}

engine::Routine PhotonLauncher::JoinRoom(QString room)
{
    co_await Connect();
    RoomConnection *c = connection();
    if (c && c->isConnected()) {
        c->client().joinRoom(room.toStdString());
    }
}

void PhotonLauncher::StartCreateRoom(const QString &room)
{
    // Both kinds of attempt share one handle, so starting either stops the other, and a waiting
    // older attempt cannot send its request later.
    stopRoutine(m_attempt);
    m_attempt = startRoutine(CreateRoom(room));
}

void PhotonLauncher::StartJoinRoom(const QString &room)
{
    stopRoutine(m_attempt);
    m_attempt = startRoutine(JoinRoom(room));
}
