#pragma once

#include "Connection/PhotonLauncher.h"
#include "UI/Dialog/DialogUI_SC.h"
#include "engine/core/Component.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The multiplayer entry screen: player name (remembered under
// "PLAYER_NAME"), room name (lower case, trimmed), optional Twitch channel,
// create or enter, the connecting panel and the screen's dialogs. It talks to
// the service through the IConnection (PhotonLauncher) on the same item. In
// guest mode it makes web guests: a fresh identifier as nickname and the
// "Guest" property true.
class EnterMultiplayerScreen : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString playerName READ playerName NOTIFY playerNameChanged)
    Q_PROPERTY(QString roomName READ roomName NOTIFY roomNameChanged)
    Q_PROPERTY(QString twitchChannelName READ twitchChannelName NOTIFY twitchChannelNameChanged)
    Q_PROPERTY(bool guestMode MEMBER guestMode NOTIFY configChanged)
    Q_PROPERTY(int multiplayerCompatibilityVersion MEMBER multiplayerCompatibilityVersion NOTIFY configChanged)
    Q_PROPERTY(QString iosStoreLink MEMBER IOSStoreLink NOTIFY configChanged)
    Q_PROPERTY(QString androidStoreLink MEMBER AndroidStoreLink NOTIFY configChanged)
    Q_PROPERTY(DialogRecord *noNameDialog MEMBER noNameDialog NOTIFY configChanged)
    Q_PROPERTY(DialogRecord *noRoomNameDialog MEMBER noRoomNameDialog NOTIFY configChanged)
    Q_PROPERTY(DialogRecord *versionCompatibilityDialog MEMBER versionCompatibilityDialog NOTIFY configChanged)
    Q_PROPERTY(DialogRecord *nameTooLongDialog MEMBER nameTooLongDialog NOTIFY configChanged)
    Q_PROPERTY(bool mainScreenShown READ mainScreenShown NOTIFY panelsChanged)
    Q_PROPERTY(bool connectionScreenShown READ connectionScreenShown NOTIFY panelsChanged)

public:
    explicit EnterMultiplayerScreen(QObject *parent = nullptr);

    // What the service accepts (bytes of UTF-8).
    static constexpr int kMaxNameBytes = 64;

    bool guestMode = false;
    int multiplayerCompatibilityVersion = 1;
    QString IOSStoreLink;
    QString AndroidStoreLink;
    DialogRecord *noNameDialog = nullptr;
    DialogRecord *noRoomNameDialog = nullptr;
    DialogRecord *versionCompatibilityDialog = nullptr;
    DialogRecord *nameTooLongDialog = nullptr;

    QString playerName() const { return m_playerName; }
    QString roomName() const { return m_roomName; }
    QString twitchChannelName() const { return m_twitchChannelName; }
    bool mainScreenShown() const { return m_mainShown; }
    bool connectionScreenShown() const { return m_connectionShown; }
    PhotonLauncher *connectionHandler() const { return m_connection; }

    Q_INVOKABLE void SetPlayerName(const QString &name);
    Q_INVOKABLE void SetRoomName(const QString &name);
    Q_INVOKABLE void SetTwitchChannelName(const QString &name);
    Q_INVOKABLE void CreateRoom();
    Q_INVOKABLE void EnterRoom();
    // Back to Home (the screen's back action).
    Q_INVOKABLE void GoHome();

    void OnJoinedRoom();
    void OnJoinRoomFailed(int code, const QString &message);
    void OnCreateRoomFailed(int code, const QString &message);
    void OnDisconnected(int code, const QString &message);
    void OnConnectionComplete();

signals:
    void playerNameChanged();
    void roomNameChanged();
    void twitchChannelNameChanged();
    void configChanged();
    void panelsChanged();

protected:
    void awake() override;
    void start() override;
    void onEnable() override;
    void onDisable() override;

private:
    // Steps shared by create and enter; false when a dialog stopped it.
    bool prepare(bool publishWholeTable);
    void setPanels(bool main, bool connecting);
    void showDialog(const DialogUI_SC &fallback, DialogRecord *authored);
    void showError(const QString &message);
    void CheckCompatibility();

    QPointer<PhotonLauncher> m_connection;
    QString m_playerName;
    QString m_roomName;
    QString m_twitchChannelName;
    bool m_mainShown = true;
    bool m_connectionShown = false;
    QList<std::pair<int, int>> m_listeners; // which event, key
};
