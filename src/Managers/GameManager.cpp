/*
 * Runs the device's session hub, from claiming its one-per-device place to leaving the room. The
 * remote calls are registered before the room part starts, so the handlers exist when startRoom
 * sends its requests for the host's language and Twitch flag. startRoom runs once, either straight
 * from start or on joinedRoom, and remembers the host that the repeating watch then looks for. A
 * vanished host and a lost connection both lead to a dialog whose button calls LeaveRoom, which
 * ends in AutoDestroy. The session questions try a hook first where one exists, then the room
 * connection.
 */
#include "Managers/GameManager.h"

#include "Connection/RoomConnection.h"
#include "Data/GameOptionsData.h"
#include "Language/LanguagesMng.h"
#include "Managers/GameAds.h"
#include "Managers/SceneHost.h"
#include "Managers/SceneIDs.h"
#include "Managers/SceneLoader.h"
#include "UI/Dialog/DialogManager.h"

#include "engine/core/Device.h"

GameManager::GameManager(QObject *parent) : engine::Component(parent) {}

void GameManager::setViewId(int id)
{
    if (m_viewId == id) {
        return;
    }
    m_viewId = id;
    emit viewIdChanged();
}

void GameManager::setTwitchChatEnabled(bool enabled)
{
    if (m_twitchChatEnabled == enabled) {
        return;
    }
    m_twitchChatEnabled = enabled;
    emit twitchChatEnabledChanged();
}

void GameManager::awake()
{
    // The second argument names the object that AutoDestroy destroys too: the item when the hub
    // sits on one, otherwise the hub itself. A hub that fails the claim returns before registering
    // anything, and start stops it again through removedAsDuplicate.
    if (!claim(this, item() ? static_cast<QObject *>(item()) : this)) {
        return;
    }
    setViewId(ViewIds::GameManager);
    registerCalls();
}

// The handlers capture this and the connection by reference, so the view must not outlive the hub;
// onDestroy unregisters it. Each request carries a Player argument to match its declared
// signature, but the handler answers call.sender.actor and does not read the argument.
void GameManager::registerCalls()
{
    RoomConnection &conn = RoomConnection::of(*device());
    NetworkView view;
    // Every device asks the host; only the host answers, to the stamped sender.
    view.on(
        QStringLiteral("RequestMasterLanguage"), {ArgType::Player}, SenderRule::Anyone,
        [this, &conn](const RoomCall &call) {
            if (conn.isMasterClient()) {
                conn.send(ViewIds::GameManager, QStringLiteral("ReceiveMasterLanguage"), RoomLink::Target::Player,
                          {LanguagesMng::of(*device()).loadedLanguage()}, call.sender.actor);
            }
        },
        0);
    // The sender rule limits the answer to the host, since it changes this device's language
    // directly.
    view.on(QStringLiteral("ReceiveMasterLanguage"), {ArgType::Text}, SenderRule::Master,
            [this](const RoomCall &call) { LanguagesMng::of(*device()).ChangeLanguage(call.textArg(0)); });
    // The code names a packaged table: only the languages the game has.
    view.check(QStringLiteral("ReceiveMasterLanguage"), [](const RoomCall &call) {
        // An empty result accepts the call and a text gives the reason for refusing it: "ENG"
        // returns an empty string, "FRA" returns "unknown language". A new language has to be
        // added here as well, or devices refuse the host's answer.
        const QString code = call.textArg(0);
        return code == QLatin1String("PRT") || code == QLatin1String("ENG") ? QString()
                                                                            : QStringLiteral("unknown language");
    });
    view.on(
        QStringLiteral("RequestTwitch"), {ArgType::Player}, SenderRule::Anyone,
        [this, &conn](const RoomCall &call) {
            if (conn.isMasterClient()) {
                conn.send(ViewIds::GameManager, QStringLiteral("ReceiveTwitch"), RoomLink::Target::Player,
                          {twitchChatEnabled()}, call.sender.actor);
            }
        },
        0);
    view.on(QStringLiteral("ReceiveTwitch"), {ArgType::Bool}, SenderRule::Master,
            [this](const RoomCall &call) { setTwitchChatEnabled(call.boolArg(0)); });
    view.on(QStringLiteral("ShowRV"), {}, SenderRule::Master, [this](const RoomCall &) { ShowRV(); });
    conn.registerView(ViewIds::GameManager, this, std::move(view));
}

void GameManager::start()
{
    if (removedAsDuplicate()) {
        return;
    }
    RoomConnection &conn = RoomConnection::of(*device());
    m_lostLink = connect(&conn, &RoomConnection::disconnected, this, [this](int cause, const QString &message) {
        // LeaveRoom disconnects on purpose, and without the ClientLeft test that would raise the
        // connection-lost dialog. The m_roomStarted test keeps failures before room entry away
        // from it.
        if (cause == static_cast<int>(engine::room::DisconnectCause::ClientLeft) || !m_roomStarted) {
            return; // this device's own leave, or never in a room
        }
        device()->log().info(
            QStringLiteral("Room connection lost: ") +
            QString::fromLatin1(engine::room::causeName(static_cast<engine::room::DisconnectCause>(cause))) +
            QStringLiteral(" - ") + message);
        ShowConnectionLost(cause);
    });
    if (conn.inRoom()) {
        startRoom();
    } else {
        // Made before the room was entered (on the entry screen): start with it.
        m_joinedLink = connect(&conn, &RoomConnection::joinedRoom, this, [this] { startRoom(); });
    }
}

void GameManager::startRoom()
{
    // Both start and joinedRoom can lead here; the flag prevents a second watch timer and repeated
    // requests. In single player there is no host to ask or watch.
    if (m_roomStarted || currentGame().singlePlayer()) {
        return;
    }
    RoomConnection &conn = RoomConnection::of(*device());
    const auto me = conn.localPlayer();
    const auto master = conn.masterPlayer();
    // Returning before the link is dropped leaves a later joinedRoom able to try again, when start
    // made that link.
    if (!me || !master) {
        return;
    }
    QObject::disconnect(m_joinedLink);
    m_roomStarted = true;
    // The actor number stays fixed from here on. If actor 1 hosts at the start and actor 2 later
    // takes over the master role, the watch still looks for 1 and reports the host as gone.
    m_masterActor = master->actor;
    conn.send(ViewIds::GameManager, QStringLiteral("RequestMasterLanguage"), RoomLink::Target::MasterClient,
              {me->actor});
    // The device's own options give a first value; the host's ReceiveTwitch answer then overrides
    // it. On the host this is the value that RequestTwitch hands out.
    setTwitchChatEnabled(!currentGame().twitchChannelName().isEmpty());
    conn.send(ViewIds::GameManager, QStringLiteral("RequestTwitch"), RoomLink::Target::MasterClient, {me->actor});
    every(1.0, 1.0, [this] { CheckIfMasterIsOnline(); });
    emit roomStartedChanged();
}

void GameManager::CheckIfMasterIsOnline()
{
    RoomConnection &conn = RoomConnection::of(*device());
    const auto me = conn.localPlayer();
    // The host of the room's start has nobody to watch for. Without a local player the check goes
    // on to the player list.
    if (me && me->actor == m_masterActor) {
        return;
    }
    for (const RoomPlayer &p : conn.players()) {
        if (p.actor == m_masterActor) {
            return;
        }
    }
    DialogManager *dialogs = DialogManager::instance(device());
    // A lost connection is left to ShowConnectionLost. With no dialog host, or with a dialog
    // already open, this run does nothing and the next one checks again, so repeated runs do not
    // pile up dialogs.
    if (!conn.isConnected() || !dialogs || dialogs->IsShowingDialog()) {
        return;
    }
    DialogUI_SC record;
    if (masterDisconnectedDialog) {
        record = masterDisconnectedDialog->record();
    } else {
        record.type = DialogTypes::Warning;
        record.textID = QStringLiteral("MASTER_DISCONNECTED");
        record.button1TextID = QStringLiteral("MENU_LEAVE_ROOM");
        record.hasButton2 = true;
        record.button2TextID = QStringLiteral("DIALOG_STAY");
    }
    // The button can be pressed after the hub has been destroyed; the QPointer is null by then and
    // the callback does nothing.
    QPointer<GameManager> self(this);
    dialogs->ShowDialog(record, [self] {
        if (self) {
            self->LeaveRoom();
        }
    });
}

QString GameManager::connectionLostTextID(int cause)
{
    using engine::room::DisconnectCause;
    // The default also takes cause numbers that match no enumerator, so an unexpected value still
    // gets a general text.
    switch (static_cast<DisconnectCause>(cause)) {
    case DisconnectCause::ServerLost:
    case DisconnectCause::ServerShutdown:
        return QStringLiteral("ROOM_CONNECTION_LOST_SERVER");
    case DisconnectCause::LimitExceeded:
    case DisconnectCause::ProtocolError:
    case DisconnectCause::WrongApplication:
        return QStringLiteral("ROOM_CONNECTION_LOST_CLOSED");
    default:
        return QStringLiteral("ROOM_CONNECTION_LOST");
    }
}

void GameManager::ShowConnectionLost(int cause)
{
    const int entry = SceneIDs::GetSceneIndex(Scene::EnterMultiplayer);
    const SceneHost *scenes = device()->findService<SceneHost>();
    // Tested before m_lostCause is written, so a loss on the entry screen leaves
    // connectionLostCause unchanged. Without a SceneHost the scene is unknown and the dialog goes
    // ahead.
    if (scenes && scenes->currentSceneIndex() == entry) {
        return;
    }
    m_lostCause = cause;
    DialogManager *dialogs = DialogManager::instance(device());
    if (!dialogs) {
        // Between scenes: the next scene's dialog host shows it.
        QPointer<GameManager> self(this);
        // Calls the whole method again, so the attempt repeats until a dialog host exists, and
        // stops if the entry screen has become the current scene meanwhile.
        after(0.0, [self, cause] {
            if (self) {
                self->ShowConnectionLost(cause);
            }
        });
        return;
    }
    DialogUI_SC record;
    record.type = DialogTypes::Error;
    record.textID = connectionLostTextID(cause);
    record.button1TextID = QStringLiteral("ROOM_CONNECTION_LOST_HOME");
    // One dialog at a time: this one replaces any other (the host-gone
    // dialog included), since the room behind it is gone.
    QPointer<GameManager> self(this);
    dialogs->ShowDialog(record, [self] {
        if (self) {
            self->LeaveRoom();
        }
    });
}

void GameManager::ShowRVAdOnClients()
{
    // Others leaves out the sending device. Receivers take ShowRV only from the master, so this
    // has an effect only when the host calls it.
    RoomConnection::of(*device()).send(ViewIds::GameManager, QStringLiteral("ShowRV"), RoomLink::Target::Others, {});
}

void GameManager::ShowRV()
{
    if (showRewardedVideo) {
        showRewardedVideo();
    } else if (GameAds *ads = GameAds::self(device())) {
        // The host's video plays here too when this device's own spacing
        // allows one; its reward does nothing here.
        ads->ShowRVFromHost();
    } else {
        device()->log().info(QStringLiteral("ShowRV: no rewarded video on this device"));
    }
}

bool GameManager::IsMasterClient() const
{
    if (isMasterClient) {
        return isMasterClient();
    }
    // find may give null, which counts as not being the host.
    const RoomConnection *conn = RoomConnection::find(device());
    return conn && conn->isMasterClient();
}

// The links and the view go before the claim is released, so no room event reaches a hub that is
// being torn down.
void GameManager::onDestroy()
{
    QObject::disconnect(m_joinedLink);
    QObject::disconnect(m_lostLink);
    if (RoomConnection *conn = RoomConnection::find(device())) {
        conn->unregisterView(ViewIds::GameManager, this);
    }
    release(this);
}

GameOptionsData &GameManager::currentGame() const
{
    return device()->service<GameOptionsData>();
}

void GameManager::SetCurrentGame(const QString &recordName)
{
    currentGame().setCurrentGame(recordName);
}

void GameManager::CallScene(int sceneIndex)
{
    if (currentGame().singlePlayer()) {
        SceneLoader::LoadSceneNextFrame(*device(), sceneIndex);
        return;
    }
    // Without a scene loader on the device the request is dropped.
    if (SceneLoader *loader = SceneLoader::self(device())) {
        loader->CallSceneOnClients(sceneIndex);
    }
}

int GameManager::NumberOfActualPlayers() const
{
    if (!roomPlayersProperties) {
        const RoomConnection *conn = RoomConnection::find(device());
        // No room: the one person holding this device.
        return conn && conn->inRoom() ? conn->numberOfActualPlayers() : 1;
    }
    // For three players with Guest true, Guest false and no Guest entry, the count is 2: a missing
    // entry counts as an actual player.
    int count = 0;
    for (const QVariantMap &player : roomPlayersProperties()) {
        if (!CheckIfPlayerIsGuest(player)) {
            ++count;
        }
    }
    return count;
}

bool GameManager::CheckIfPlayerIsGuest(const QVariantMap &playerProperties)
{
    const auto it = playerProperties.constFind(QStringLiteral("Guest"));
    return it != playerProperties.constEnd() && it->toBool();
}

bool GameManager::CanDriveScreens() const
{
    // Single player is tested first because IsMasterClient is false when there is neither a hook
    // nor a room connection.
    return currentGame().singlePlayer() || IsMasterClient();
}

bool GameManager::LocalPlayerIsGuest() const
{
    if (currentGame().singlePlayer()) {
        return false;
    }
    if (!localPlayerProperties) {
        const RoomConnection *conn = RoomConnection::find(device());
        // With no connection or no local player the answer is false, the same as for an ordinary
        // player.
        const auto me = conn ? conn->localPlayer() : std::nullopt;
        return me && isGuest(*me);
    }
    return CheckIfPlayerIsGuest(localPlayerProperties());
}

void GameManager::LeaveRoom()
{
    device()->log().info(QStringLiteral("Disconnecting"));
    SceneLoader::LoadSceneNextFrame(*device(), SceneIDs::GetSceneIndex(Scene::Home, &device()->log()));
    // This is the hook member, which hides QObject::disconnect inside the class; that is why the
    // code dropping signal links spells out QObject::disconnect.
    if (disconnect) {
        disconnect();
    } else if (RoomConnection *conn = RoomConnection::find(device())) {
        conn->disconnect();
    }
    // Comes last because the steps above still use the hub's members and its device.
    AutoDestroy();
}

void GameManager::AutoDestroy()
{
    // Giving up the claim before asking for destruction keeps a hub on its way out from holding
    // the device's single place.
    release(this);
    device()->destroyObject(item() ? static_cast<QObject *>(item()) : this);
}

void GameManager::SetAICategory(const QStringList &startQuestions, const engine::ai::Conversation &messages)
{
    aiStartQuestions = startQuestions;
    // A new list: a pool of an earlier game keeps its own.
    aiChatMessages = std::make_shared<engine::ai::Conversation>(messages);
    // Emitted once after both are replaced, so a listener does not see new questions beside the
    // old conversation.
    emit aiChanged();
}
