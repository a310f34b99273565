#pragma once

#include "Connection/IConnection.h"
#include "engine/core/Component.h"

#include <QMetaObject>
#include <QtQml/qqmlregistration.h>

class RoomConnection;

// The connection of the multiplayer entry screen over the device's room
// service. The routines connect (with a time limit), then create or enter a
// room; the service's callbacks come back as the interface's events.
class PhotonLauncher : public engine::Component, public IConnection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString gameVersion MEMBER gameVersion NOTIFY configChanged)
    Q_PROPERTY(int maxPlayersPerRoom MEMBER maxPlayersPerRoom NOTIFY configChanged)
    Q_PROPERTY(double connectTimeout MEMBER connectTimeout NOTIFY configChanged)
    Q_PROPERTY(bool connectedToMaster READ connectedToMaster NOTIFY connectedToMasterChanged)

public:
    explicit PhotonLauncher(QObject *parent = nullptr);
    ~PhotonLauncher() override;

    QString gameVersion = QStringLiteral("1");
    int maxPlayersPerRoom = 10;
    // Seconds of wall-clock time a connection attempt may take before it is
    // given up.
    double connectTimeout = 10.0;

    bool connectedToMaster() const { return m_connectedToMaster; }

    QString nickName() const override;
    void setNickName(const QString &name) override;
    bool isMasterClient() const override;
    engine::Routine Connect() override;
    void Disconnect() override;
    engine::Routine CreateRoom(QString room) override;
    engine::Routine JoinRoom(QString room) override;
    SimpleEvent &OnConnectionFailed() override { return m_onConnectionFailed; }
    SimpleEvent &OnConnectionComplete() override { return m_onConnectionComplete; }
    ConnectionEvent &onDisconnected() override { return m_onDisconnection; }
    ConnectionEvent &JoinRoomFail() override { return m_onJoinRoomFail; }
    ConnectionEvent &CreateRoomFail() override { return m_onCreateRoomFail; }
    SimpleEvent &JoinedRoom() override { return m_onJoinedRoom; }
    bool IsConnected() const override;

    // Starts a create or enter attempt; a new attempt stops the one before.
    void StartCreateRoom(const QString &room);
    void StartJoinRoom(const QString &room);
    bool attemptRunning() const { return isRoutineRunning(m_attempt); }

signals:
    void configChanged();
    void connectedToMasterChanged();

protected:
    void awake() override;
    void onDestroy() override;

private:
    RoomConnection *connection() const;
    void setConnectedToMaster(bool c);

    bool m_connectedToMaster = false;
    engine::RoutineHandle m_attempt;
    SimpleEvent m_onConnectionFailed;
    SimpleEvent m_onConnectionComplete;
    SimpleEvent m_onJoinedRoom;
    ConnectionEvent m_onDisconnection;
    ConnectionEvent m_onJoinRoomFail;
    ConnectionEvent m_onCreateRoomFail;
    QList<QMetaObject::Connection> m_links;
};
