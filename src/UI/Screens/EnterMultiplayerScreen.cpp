/*
 * Takes the player from typed names into a room. Creating and entering share prepare(), which
 * writes the session options, checks the names and switches to the connecting panel; the
 * connection then reports back through events that are subscribed only while the component is
 * enabled. A failure hides the connecting panel and ends in a dialog, while a successful join lets
 * the host move the room on to game selection. The connection has to be found in awake(), before
 * onEnable() subscribes to it.
 */
#include "UI/Screens/EnterMultiplayerScreen.h"

#include "Analytics/AnalyticsParams.h"
#include "Connection/ConfigValues.h"
#include "Connection/PhotonLauncher.h"
#include "Connection/RoomConnection.h"
#include "Data/GameOptionsData.h"
#include "Language/LanguagesMng.h"
#include "Managers/SceneIDs.h"
#include "Managers/SceneLoader.h"
#include "PlayerCustomSettings.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/SceneCaller.h"

#include "engine/core/Device.h"

#include <QUuid>

namespace {
const QString kPlayerNameKey = QStringLiteral("PLAYER_NAME");

// Stored beside each listener key, because the key alone does not tell onDisable() which event it
// belongs to.
enum Which { Joined, CreateFail, JoinFail, Disconnected, Complete };
} // namespace

EnterMultiplayerScreen::EnterMultiplayerScreen(QObject *parent) : engine::Component(parent) {}

// Takes the first PhotonLauncher among the direct children of the item. Without one m_connection
// stays null, which the methods below test before using it.
void EnterMultiplayerScreen::awake()
{
    if (item()) {
        for (QObject *child : item()->children()) {
            if (auto *l = qobject_cast<PhotonLauncher *>(child)) {
                m_connection = l;
                break;
            }
        }
    }
    if (!m_connection) {
        device()->log().error(QStringLiteral("No IConnection Found"));
    }
}

void EnterMultiplayerScreen::start()
{
    // The connection can only switch guest mode on; a true value set on the component itself is
    // kept.
    if (RoomConnection::of(*device()).guestMode() && !guestMode) {
        guestMode = true;
        emit configChanged();
    }
    const auto &store = device()->store();
    if (store.hasKey(kPlayerNameKey)) {
        // Written to the field directly, not through SetPlayerName(), which would save the same
        // value again. prepare() hands the name to the connection later.
        m_playerName = store.getString(kPlayerNameKey);
        emit playerNameChanged();
    }
    CheckCompatibility();
}

void EnterMultiplayerScreen::onEnable()
{
    if (!m_connection) {
        return;
    }
    IConnection &c = *m_connection;
    // The callbacks capture this, so onDisable() must remove every one of them using the keys kept
    // here. The assignment replaces the whole list, so keys from an earlier enable have to be
    // removed before this runs again.
    m_listeners = {
        {Joined, c.JoinedRoom().add([this] { OnJoinedRoom(); })},
        {CreateFail,
         c.CreateRoomFail().add([this](std::int16_t code, const QString &m) { OnCreateRoomFailed(code, m); })},
        {JoinFail, c.JoinRoomFail().add([this](std::int16_t code, const QString &m) { OnJoinRoomFailed(code, m); })},
        {Disconnected,
         c.onDisconnected().add([this](std::int16_t code, const QString &m) { OnDisconnected(code, m); })},
        {Complete, c.OnConnectionComplete().add([this] { OnConnectionComplete(); })},
    };
}

void EnterMultiplayerScreen::onDisable()
{
    if (!m_connection) {
        return;
    }
    IConnection &c = *m_connection;
    for (const auto &[which, key] : m_listeners) {
        switch (which) {
        case Joined:
            c.JoinedRoom().remove(key);
            break;
        case CreateFail:
            c.CreateRoomFail().remove(key);
            break;
        case JoinFail:
            c.JoinRoomFail().remove(key);
            break;
        case Disconnected:
            c.onDisconnected().remove(key);
            break;
        case Complete:
            c.OnConnectionComplete().remove(key);
            break;
        }
    }
    m_listeners.clear();
}

void EnterMultiplayerScreen::CheckCompatibility()
{
    const int remote = ConfigValues::of(*device()).getInt(QStringLiteral("MULTIPLAYER_COMPATIBILITY_VERSION"),
                                                          multiplayerCompatibilityVersion);
    // With a local version of 3, a remote 2 or 3 passes and a remote 4 brings up the dialog. Both
    // of its buttons lead back to Home, so an outdated build does not go on to a room.
    if (multiplayerCompatibilityVersion >= remote) {
        return;
    }
    DialogManager *dialogs = DialogManager::instance(device());
    if (!dialogs) {
        return;
    }
    DialogUI_SC record;
    record.type = DialogTypes::Warning;
    record.textID = QStringLiteral("MP_VERSION_OLD");
    record.button1TextID = QStringLiteral("MP_UPDATE");
    record.hasButton2 = true;
    record.button2TextID = QStringLiteral("MENU_BACK");
    if (versionCompatibilityDialog) {
        // An authored record replaces the one built above as a whole; the fields are not merged.
        record = versionCompatibilityDialog->record();
    }
    // The dialog may still be open when this screen is gone, so its callbacks hold the screen
    // weakly.
    QPointer<EnterMultiplayerScreen> self(this);
    dialogs->ShowDialog(
        record,
        [self] {
            if (!self) {
                return;
            }
            engine::Device &d = *self->device();
            // The link is copied before the scene change is requested, so opening it does not
            // depend on the screen any more.
            const QString link = d.platform().isIPhone() ? self->IOSStoreLink : self->AndroidStoreLink;
            self->GoHome();
            d.platform().openUrl(link);
        },
        [self] {
            if (self) {
                self->GoHome();
            }
        });
}

void EnterMultiplayerScreen::GoHome()
{
    SceneCaller::ChangeLocal(*device(), SceneIDs::GetSceneIndex(Scene::Home, &device()->log()));
}

void EnterMultiplayerScreen::SetPlayerName(const QString &name)
{
    if (m_connection) {
        m_connection->setNickName(name);
    }
    // The name is kept as typed, unlike the room name, and saved at every call so that start()
    // finds it next time.
    m_playerName = name;
    device()->store().setString(kPlayerNameKey, name);
    emit playerNameChanged();
}

void EnterMultiplayerScreen::SetRoomName(const QString &name)
{
    // " My Room " becomes "my room", so players who differ only in case or outer spaces still mean
    // the same room.
    m_roomName = name.toLower().trimmed();
    emit roomNameChanged();
}

void EnterMultiplayerScreen::SetTwitchChannelName(const QString &name)
{
    m_twitchChannelName = name;
    emit twitchChannelNameChanged();
}

void EnterMultiplayerScreen::setPanels(bool main, bool connecting)
{
    // Both flags change together under one signal, and setting the same state again emits nothing.
    if (m_mainShown != main || m_connectionShown != connecting) {
        m_mainShown = main;
        m_connectionShown = connecting;
        emit panelsChanged();
    }
}

void EnterMultiplayerScreen::showDialog(const DialogUI_SC &fallback, DialogRecord *authored)
{
    if (DialogManager *dialogs = DialogManager::instance(device())) {
        dialogs->ShowDialog(authored ? authored->record() : fallback);
    }
}

void EnterMultiplayerScreen::showError(const QString &message)
{
    DialogManager *dialogs = DialogManager::instance(device());
    if (!dialogs) {
        // With no dialog there is no button to bring the inputs back, so they are shown right
        // away.
        setPanels(true, false);
        return;
    }
    DialogUI_SC record;
    record.type = DialogTypes::Error;
    // The message is finished text and not a text ID, so the button's label has to be translated
    // here as well.
    record.pureTexts = true;
    record.textID = message;
    record.button1TextID = LanguagesMng::of(*device()).GetText(QStringLiteral("DIALOG_OK"));
    QPointer<EnterMultiplayerScreen> self(this);
    dialogs->ShowDialog(record, [self] {
        if (self) {
            // The inputs return only once the player closes the dialog; the connecting panel stays
            // as it is at that moment.
            self->setPanels(true, self->m_connectionShown);
        }
    });
}

// The local properties, the session options and a guest's new name are set before the names are
// checked, so they stay changed even when this returns false. The panels switch only after every
// check has passed.
bool EnterMultiplayerScreen::prepare(bool publishWholeTable)
{
    RoomConnection &conn = RoomConnection::of(*device());
    engine::room::Properties props;
    // Entering publishes the player's whole settings table including the guest flag, creating
    // publishes the flag alone.
    if (publishWholeTable) {
        auto &settings = PlayerCustomSettings::of(*device());
        settings.SetSetting(PlayerCustomSettings::Guest, guestMode);
        props = RoomConnection::toProperties(settings.hash());
    } else {
        props = {{PlayerCustomSettings::keyOf(PlayerCustomSettings::Guest).toStdString(), guestMode}};
    }
    conn.client().setLocalProperties(props);

    auto &options = device()->service<GameOptionsData>();
    options.setSinglePlayer(false);
    options.setTwitchChannelName(m_twitchChannelName);

    if (guestMode) {
        // Made before the empty-name check, so a guest who typed nothing passes it. The 36
        // characters fit within kMaxNameBytes, and since the store is not written the remembered
        // player name survives.
        m_playerName = QUuid::createUuid().toString(QUuid::WithoutBraces);
        emit playerNameChanged();
    }

    DialogUI_SC warning;
    warning.type = DialogTypes::Warning;
    warning.button1TextID = QStringLiteral("DIALOG_OK");
    if (m_roomName.isEmpty()) {
        warning.textID = QStringLiteral("MP_NO_ROOM_NAME");
        showDialog(warning, noRoomNameDialog);
        return false;
    }
    if (m_playerName.isEmpty()) {
        warning.textID = QStringLiteral("MP_NO_NAME");
        showDialog(warning, noNameDialog);
        return false;
    }
    // The service refuses longer names; say so here instead of failing there.
    if (m_playerName.toUtf8().size() > kMaxNameBytes || m_roomName.toUtf8().size() > kMaxNameBytes) {
        // Bytes count here, not characters: 33 letters of two bytes each make 66 and are refused,
        // while exactly 64 bytes pass.
        warning.textID = QStringLiteral("MP_NAME_TOO_LONG");
        showDialog(warning, nameTooLongDialog);
        return false;
    }
    if (m_connection) {
        m_connection->setNickName(m_playerName);
    }
    setPanels(false, true);
    return true;
}

void EnterMultiplayerScreen::CreateRoom()
{
    // prepare() stands first in the condition, so its checks and dialogs run even without a
    // connection.
    if (prepare(false) && m_connection) {
        m_connection->StartCreateRoom(m_roomName);
    }
}

void EnterMultiplayerScreen::EnterRoom()
{
    if (prepare(true) && m_connection) {
        m_connection->StartJoinRoom(m_roomName);
    }
}

void EnterMultiplayerScreen::OnConnectionComplete()
{
    if (m_connection) {
        // Sets the nickname again now that the connection is up, with the name prepare() settled
        // on.
        m_connection->setNickName(m_playerName);
    }
}

void EnterMultiplayerScreen::OnJoinedRoom()
{
    // Only the host starts the move to game selection; the others just report that they joined and
    // wait for the scene call.
    if (m_connection && m_connection->isMasterClient()) {
        if (SceneLoader *loader = SceneLoader::self(device())) {
            loader->CallSceneOnClients(SceneIDs::GetSceneIndex(Scene::GameSelection, &device()->log()));
        }
        AnalyticsParams::SendCreatedMultiplayerRoomAnalytics(*device());
    } else {
        AnalyticsParams::SendJoinedMultiplayerRoomAnalytics(*device());
    }
}

void EnterMultiplayerScreen::OnJoinRoomFailed(int code, const QString &message)
{
    // Hides the connecting panel but leaves the main one as prepare() set it, hidden; closing the
    // error dialog brings it back.
    setPanels(m_mainShown, false);
    QString text = message.toHtmlEscaped();
    if (code == 32758) {
        LanguagesMng &lang = LanguagesMng::of(*device());
        // The connection's message gives way to a sentence naming the room. The name is typed text
        // placed between bold tags, so it is escaped to keep a "<" in it from being read as
        // markup.
        text = lang.GetText(QStringLiteral("CONNECTION_ERROR_1")) + QStringLiteral("<b>") + m_roomName.toHtmlEscaped() +
               QStringLiteral("</b>") + lang.GetText(QStringLiteral("CONNECTION_ERROR_2"));
    }
    showError(text);
}

void EnterMultiplayerScreen::OnCreateRoomFailed(int code, const QString &message)
{
    // The log gets the raw message, the dialog an escaped one.
    device()->log().info(QStringLiteral("Failed to create room - Code: ") + QString::number(code) +
                         QStringLiteral(" Msg: ") + message);
    setPanels(m_mainShown, false);
    showError(message.toHtmlEscaped());
}

void EnterMultiplayerScreen::OnDisconnected(int code, const QString &message)
{
    // The inputs come back at once here, because code 0 returns below without a dialog whose
    // button could do it.
    setPanels(true, false);
    device()->log().info(QStringLiteral("Disconnected: ") + message);
    if (code == 0) {
        return; // lost or refused: back to the inputs, nothing the player can fix here
    }
    // The connection was not made safely: say why, with the reasons as the
    // client gave them (plain text: escaped for the dialog's styled text).
    const bool refused = code == static_cast<int>(engine::room::DisconnectCause::CertificateRejected);
    // Any nonzero code other than CertificateRejected gets the TLS text.
    const QString intro = LanguagesMng::of(*device()).GetText(refused ? QStringLiteral("CONNECTION_CERTIFICATE_REFUSED")
                                                                      : QStringLiteral("CONNECTION_TLS_UNAVAILABLE"));
    showError(intro + QStringLiteral("<br><br>") + message.toHtmlEscaped());
}
