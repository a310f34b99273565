#pragma once

#include "Connection/NetworkViews.h"
#include "Games/RoomLink.h"
#include "engine/room/RoomClient.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace engine {
class Device;
}
namespace engine::room {
class RoomHub;
}

// The device's one link to the room service: it owns the room client, turns
// the service's players into the game's RoomPlayer, tells the game when
// players enter or leave and routes every remote call through the network
// views registered with it. A call runs only when the receiving view lists
// it, its arguments have the listed types, and its server-stamped sender may
// send it. It is also the one answer to "is this device the host".
class RoomConnection : public QObject {
    Q_OBJECT

public:
    explicit RoomConnection(engine::Device &device);
    ~RoomConnection() override;

    static RoomConnection &of(engine::Device &device);
    // The service when it exists (never creates it).
    static RoomConnection *find(engine::Device *device);

    // Where the service is: the command line's choice (set by the app), else
    // GAME_ROOM_URL, else the stored "ROOM_SERVER_URL", else the local server
    // the play script starts.
    static QString defaultServerUrl();
    void setServerUrlOverride(const QString &url) { m_serverUrlOverride = url; }
    // The application id the server knows this game by (GAME_ROOM_APP, else
    // "partycards").
    void setAppIdOverride(const QString &appId) { m_appIdOverride = appId; }
    QString serverUrl() const;
    // A certificate authority (PEM file) trusted for a wss:// server besides
    // the system's, for self-hosted servers: the device's TLS setting
    // (engine::DeviceTls), which its other TLS clients use too.
    void setServerCaOverride(const QString &file);
    QString serverCaFile() const;
    engine::room::ConnectSettings connectSettings(const QString &gameVersion) const;

    // This device enters rooms as a web guest (the web build, --guest-mode).
    void setGuestMode(bool guest) { m_guestMode = guest; }
    bool guestMode() const { return m_guestMode; }

    // Tests: clients of this device meet others in an in-process hub.
    void useHub(engine::room::RoomHub *hub);

    engine::room::RoomClient &client();
    bool hasClient() const { return m_client != nullptr; }

    bool isConnected() const;
    bool inRoom() const;
    // This device holds the master role of its room (false outside a room).
    bool isMasterClient() const;
    QString roomName() const;
    std::optional<RoomPlayer> localPlayer() const;
    std::optional<RoomPlayer> masterPlayer() const;
    std::optional<RoomPlayer> player(int actorNumber) const;
    bool isMaster(const RoomPlayer &player) const;
    QList<RoomPlayer> players() const;
    // Players whose "Guest" property is not true.
    int numberOfActualPlayers() const;
    static QVariantMap toVariantMap(const engine::room::Properties &properties);
    static engine::room::Properties toProperties(const QVariantMap &map);

    // Publishes another player's table (replace or add) through the room.
    bool setPlayerProperties(int actorNumber, const QVariantMap &properties);

    // Views. A registration replaces the one before it under that identity;
    // unregistering with another owner than the current one does nothing.
    void registerView(int viewId, QObject *owner, NetworkView view);
    void unregisterView(int viewId, QObject *owner);
    bool hasView(int viewId) const { return m_views.contains(viewId); }

    // Sends a call listed by the local view of that identity. Player
    // arguments are given as actor numbers (int) and travel as the room's
    // player reference. Returns false (and logs) when it cannot be sent.
    bool send(int viewId, const QString &method, RoomLink::Target target, const QVariantList &args,
              int targetActor = 0);

    // Leaves the room and the service (the leave actions).
    void disconnect();
    // On quit: keep the seat for the room's time-to-live and send what is queued.
    void leaveOnQuit();

    std::uint64_t refusedCalls() const { return m_refused; }

signals:
    void connectedToMaster();
    void disconnected(int cause, const QString &message);
    void joinedRoom();
    void leftRoom();
    void createRoomFailed(int code, const QString &message);
    void joinRoomFailed(int code, const QString &message);
    void playerEntered(const RoomPlayer &player);
    void playerLeft(const RoomPlayer &player);
    void masterClientSwitched(const RoomPlayer &newMaster);
    void playerPropertiesChanged(const RoomPlayer &player);
    void callRefused(int viewId, const QString &method, const QString &reason);

private:
    struct Registered {
        QPointer<QObject> owner;
        NetworkView view;
    };
    void install(engine::room::RoomClient &c);
    void dispatch(const engine::room::RemoteCall &call);
    void refuse(int viewId, const QString &method, const QString &reason);

    engine::Device &m_device;
    engine::room::RoomHub *m_hub = nullptr;
    std::unique_ptr<engine::room::RoomClient> m_client;
    QString m_serverUrlOverride;
    QString m_appIdOverride;
    bool m_guestMode = false;
    QHash<int, Registered> m_views;
    std::uint64_t m_refused = 0;
};
