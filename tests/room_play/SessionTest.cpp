/*
 * Plays multiplayer sessions between simulated devices: tests add devices, fill in their entry
 * screens, step or advance them together, then compare scenes, dialogs, languages, settings and
 * connection state. The first group covers the way in, from a typed name and room to scene 2 or a
 * refusal in a dialog. The second covers what devices in one room tell each other: language,
 * Twitch flag, scene changes, a player's points and the departure of the host. State is read per
 * device, so a change made on one and seen on another has passed through the room. Effects that
 * cross the room are checked after stepAll or advanceAll, since the devices need those rounds to
 * exchange messages.
 */
#include "RoomPlayFixture.h"

#include "Connection/ConfigValues.h"
#include "Data/GameOptionsData.h"
#include "Managers/GameManager.h"
#include "Managers/SceneLoader.h"
#include "PlayerCustomSettings.h"

namespace room_play_test {
namespace {

namespace room = engine::room;

// Adds nothing to the fixture; it gives the entry tests a suite name of their own.
class EntryScreen : public RoomPlayFixture {};

// Follows one name from the store to the input, then to the room's nickname, and back to the store
// after a rename.
TEST_F(EntryScreen, NamesAreRememberedNormalisedAndBecomeTheNicknameWhenConnected)
{
    TestDevice &a = addDevice(QStringLiteral("a"));
    // Stored before the screen is opened, because the screen is expected to show the remembered
    // name without any typing.
    a->store().setString(QStringLiteral("PLAYER_NAME"), QStringLiteral("Ana Paula"));
    EnterMultiplayerScreen *s = entryScreen(a);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->playerName(), QStringLiteral("Ana Paula"));
    auto *input = a.find<QQuickItem>(QStringLiteral("playerNameInput"));
    ASSERT_TRUE(input);
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("Ana Paula"));

    // Outer blanks and the tab go, letters become lower case, inner spaces stay: "  Festa DA Ana
    // \t" turns into "festa da ana".
    s->SetRoomName(QStringLiteral("  Festa DA Ana \t"));
    EXPECT_EQ(s->roomName(), QStringLiteral("festa da ana"));
    s->CreateRoom();
    EXPECT_TRUE(s->connectionScreenShown());
    EXPECT_FALSE(s->mainScreenShown());
    // The screen switches to its connection view at once, but the room, the nickname and the scene
    // are checked after these rounds.
    stepAll(6);
    ASSERT_TRUE(conn(a).inRoom());
    EXPECT_EQ(conn(a).roomName(), QStringLiteral("festa da ana"));
    EXPECT_EQ(nickName(*conn(a).localPlayer()), QStringLiteral("Ana Paula"));
    EXPECT_FALSE(isGuest(*conn(a).localPlayer()));
    EXPECT_FALSE(a->service<GameOptionsData>().singlePlayer());
    EXPECT_EQ(sceneOf(a), 2) << "the host moves the room to the game choice";

    // A name changed after the connection is ready changes the nickname at once.
    TestDevice &b = addDevice(QStringLiteral("b"));
    // Other capitals, same room: both spellings normalise to "festa da ana", so this device joins
    // instead of failing on an unknown room.
    viaScreen(b, QStringLiteral("Bia"), QStringLiteral("FESTA da ana"), false);
    EXPECT_EQ(sceneOf(b), 2);
    // Back on the entry screen (still connected), a rename reaches the room.
    EnterMultiplayerScreen *sb = entryScreen(b);
    sb->SetPlayerName(QStringLiteral("Beatriz"));
    stepAll(3);
    // Looked up on the first device by the second one's actor number, so it proves that the rename
    // travelled and did not just change a local copy.
    EXPECT_EQ(nickName(*conn(a).player(conn(b).localPlayer()->actor)), QStringLiteral("Beatriz"));
    EXPECT_EQ(b->store().getString(QStringLiteral("PLAYER_NAME")), QStringLiteral("Beatriz"));
}

// A guest passes an empty name and gets a generated nickname in UUID form: 32 hexadecimal digits
// in groups of 8, 4, 4, 4 and 12, plus 4 hyphens, which makes the 36 characters checked.
TEST_F(EntryScreen, GuestModeNeedsNoNameAndMakesAWebGuest)
{
    TestDevice &h = addDevice(QStringLiteral("h"));
    viaScreen(h, QStringLiteral("Ana"), QStringLiteral("sala"), true);
    TestDevice &w = addDevice(QStringLiteral("w"));
    // A name is stored here to show that guest mode neither uses it as nickname nor overwrites it.
    w->store().setString(QStringLiteral("PLAYER_NAME"), QStringLiteral("kept"));
    viaScreen(w, {}, QStringLiteral("sala"), false, true);
    const RoomPlayer me = *conn(w).localPlayer();
    const QString nick = nickName(me);
    EXPECT_EQ(nick.size(), 36);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(nick)
                    .hasMatch())
        << nick.toStdString();
    EXPECT_TRUE(isGuest(me));
    EXPECT_TRUE(isGuest(*conn(h).player(me.actor))) << "the host sees the property";
    EXPECT_EQ(w->store().getString(QStringLiteral("PLAYER_NAME")), QStringLiteral("kept"));
    EXPECT_EQ(sceneOf(w), 2);
}

// Runs refusals made before connecting, then one made by the room service, and finally a join to
// an unknown room, all on the same screen.
TEST_F(EntryScreen, RefusesWhatTheServiceWouldAndShowsFailuresInDialogs)
{
    TestDevice &h = addDevice(QStringLiteral("h"));
    viaScreen(h, QStringLiteral("Ana"), QStringLiteral("sala"), true);
    TestDevice &a = addDevice(QStringLiteral("a"));
    EnterMultiplayerScreen *s = entryScreen(a);

    // One attempt at the screen, with the dialog and connection state it should end in.
    struct Case {
        const char *what;
        QString name;
        QString room;
        bool create;
        const char *dialogText; // text id, or empty for a composed message
        bool connects;
    };
    // Order matters, as the rows share one device: the row that connects comes last, because the
    // earlier ones check that no connection was made. The two 65-character rows expect the same
    // text id for a player name and for a room name.
    const Case cases[] = {
        {"no room name", QStringLiteral("Ana"), QString(), false, "MP_NO_ROOM_NAME", false},
        {"no player name", QString(), QStringLiteral("sala"), false, "MP_NO_NAME", false},
        {"a name the service refuses", QString(65, QLatin1Char('x')), QStringLiteral("sala"), false, "MP_NAME_TOO_LONG",
         false},
        {"a room name the service refuses", QStringLiteral("Ana"), QString(65, QLatin1Char('r')), true,
         "MP_NAME_TOO_LONG", false},
        {"a room that exists, created", QStringLiteral("Ana"), QStringLiteral("sala"), true, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s->SetPlayerName(c.name);
        s->SetRoomName(c.room);
        c.create ? s->CreateRoom() : s->EnterRoom();
        stepAll(6);
        Dialog *d = dialogOn(a);
        ASSERT_TRUE(d);
        // Tests the first character, so the empty string in the last row picks the composed
        // message instead of a text id lookup.
        if (*c.dialogText) {
            EXPECT_EQ(d->message(), text(a, c.dialogText));
            EXPECT_TRUE(s->mainScreenShown()) << "the inputs stay";
        } else {
            EXPECT_EQ(d->message(), QStringLiteral("A game with the specified id already exist."));
            EXPECT_TRUE(a->log().contains(engine::LogLevel::Info,
                                          QStringLiteral("Failed to create room - Code: 32766 Msg: A game with the "
                                                         "specified id already exist.")));
        }
        EXPECT_EQ(conn(a).isConnected(), c.connects);
        EXPECT_FALSE(s->connectionScreenShown());
        // Closes the dialog before the next row; left open, it could be taken for the next row's
        // result.
        answerDialog(a, 1);
        EXPECT_TRUE(s->mainScreenShown());
    }

    // A room that does not exist: the composed text with the name in bold
    // (escaped: the box's text is never markup).
    s->SetPlayerName(QStringLiteral("Ana"));
    // Already lower case and without outer blanks, so normalising leaves it alone and the
    // difference in the dialog text comes from escaping.
    s->SetRoomName(QStringLiteral("<img src=x>"));
    s->EnterRoom();
    stepAll(6);
    Dialog *d = dialogOn(a);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->message(), text(a, "CONNECTION_ERROR_1") + QStringLiteral("<b>&lt;img src=x&gt;</b>") +
                                text(a, "CONNECTION_ERROR_2"));
    // Unlike the refusals made before connecting, this one keeps the inputs hidden until the
    // dialog is answered.
    EXPECT_FALSE(s->mainScreenShown());
    answerDialog(a, 1);
    EXPECT_TRUE(s->mainScreenShown());
    EXPECT_FALSE(conn(a).inRoom());
}

// A remote version of 1 brings no dialog, while 2 does; answering that one leads to scene 0 and
// opens the store page.
TEST_F(EntryScreen, AnOlderBuildThanTheRemoteVersionIsSentHome)
{
    for (int remote : {1, 2}) {
        SCOPED_TRACE(remote);
        TestDevice &a = addDevice(QStringLiteral("v%1").arg(remote));
        // Must be set before the screen is opened: the dialog is expected right after that, with
        // no step in between.
        ConfigValues::of(a.device()).setInt(QStringLiteral("MULTIPLAYER_COMPATIBILITY_VERSION"), remote);
        QString opened;
        a->platform().setOpenUrlHook([&opened](const QString &u) { opened = u; });
        EnterMultiplayerScreen *s = entryScreen(a);
        ASSERT_TRUE(s);
        if (remote == 1) {
            EXPECT_EQ(dialogOn(a), nullptr);
            continue;
        }
        EXPECT_TRUE(dialogSays(a, "MP_VERSION_OLD"));
        answerDialog(a, 1);
        stepAll(2);
        EXPECT_EQ(sceneOf(a), 0);
        EXPECT_EQ(opened,
                  s ? QStringLiteral("https://play.google.com/store/apps/details?id=com.partycards.game") : QString());
    }
}

// Fixture for tests on devices that are already in a room, or play alone, with a shortcut to each
// device's GameManager.
class SessionHub : public RoomPlayFixture {
protected:
    GameManager *hubOf(TestDevice &d) { return GameManager::self(&d.device()); }
};

// The host's settings win in both directions: its channel turns the flag on for a guest without
// one, and its missing channel turns it off for a guest that typed one.
TEST_F(SessionHub, GuestsFollowTheHostsLanguageAndTwitchFlag)
{
    TestDevice &h = addDevice(QStringLiteral("h"));
    TestDevice &g1 = addDevice(QStringLiteral("g1"));
    TestDevice &g2 = addDevice(QStringLiteral("g2"));
    // Host and first guest start with different languages, so PRT on that guest afterwards can
    // only have come from the host.
    LanguagesMng::of(h.device()).ChangeLanguage(QStringLiteral("PRT"));
    LanguagesMng::of(g1.device()).ChangeLanguage(QStringLiteral("ENG"));
    viaScreen(h, QStringLiteral("Ana"), QStringLiteral("sala"), true, false, QStringLiteral("canal_da_ana"));
    viaScreen(g1, QStringLiteral("Bia"), QStringLiteral("sala"), false);
    // g2 typed a channel; the host's flag wins either way.
    viaScreen(g2, QStringLiteral("Caio"), QStringLiteral("sala"), false, false, QStringLiteral("caio_tv"));
    stepAll(4);
    // The host is in the list too: the player count of 3 has to hold as seen from each device.
    for (TestDevice *d : {&h, &g1, &g2}) {
        SCOPED_TRACE(d->device().name().toStdString());
        ASSERT_TRUE(hubOf(*d));
        EXPECT_TRUE(hubOf(*d)->roomStarted());
        EXPECT_EQ(LanguagesMng::of(d->device()).loadedLanguage(), QStringLiteral("PRT"));
        EXPECT_TRUE(hubOf(*d)->twitchChatEnabled());
        EXPECT_EQ(hubOf(*d)->NumberOfActualPlayers(), 3);
    }

    // A host without a channel: a guest that typed one ends without the flag.
    TestDevice &h2 = addDevice(QStringLiteral("h2"));
    TestDevice &g3 = addDevice(QStringLiteral("g3"));
    // A second room with new devices, so the first room's flag cannot influence the result.
    viaScreen(h2, QStringLiteral("Duda"), QStringLiteral("outra"), true);
    viaScreen(g3, QStringLiteral("Edu"), QStringLiteral("outra"), false, false, QStringLiteral("edu_tv"));
    stepAll(4);
    EXPECT_FALSE(hubOf(g3)->twitchChatEnabled());
    EXPECT_FALSE(hubOf(h2)->twitchChatEnabled());

    // A web guest is not counted.
    TestDevice &w = addDevice(QStringLiteral("w"));
    viaScreen(w, {}, QStringLiteral("outra"), false, true);
    stepAll(2);
    // Three members are in this room, yet host and web guest both count 2, because the guest does
    // not count itself either.
    EXPECT_EQ(hubOf(h2)->NumberOfActualPlayers(), 2);
    EXPECT_EQ(hubOf(w)->NumberOfActualPlayers(), 2);
    EXPECT_TRUE(hubOf(w)->LocalPlayerIsGuest());
    EXPECT_FALSE(hubOf(g3)->LocalPlayerIsGuest());
}

// Sends calls straight through the client, past the managers that would normally make them, and
// checks that the receivers turn them down without any change of state.
TEST_F(SessionHub, HostOnlyCallsAndBadArgumentsAreRefused)
{
    TestDevice &h = addDevice(QStringLiteral("h"));
    TestDevice &g = addDevice(QStringLiteral("g"));
    TestDevice &m = addDevice(QStringLiteral("mallory"));
    viaScreen(h, QStringLiteral("Ana"), QStringLiteral("sala"), true);
    viaScreen(g, QStringLiteral("Bia"), QStringLiteral("sala"), false);
    viaScreen(m, QStringLiteral("Mal"), QStringLiteral("sala"), false);
    stepAll(4);
    const int gActor = conn(g).localPlayer()->actor;
    const int hActor = conn(h).localPlayer()->actor;
    // Loads are counted as well as the scene compared, since a reload of the same scene would
    // leave sceneOf unchanged.
    const int scenesBefore = g->service<SceneHost>().loadCount();

    // One forged or malformed call: who sends it, to which view, with which arguments.
    struct Case {
        const char *what;
        TestDevice *from;
        int view;
        std::string method;
        std::vector<room::Value> args;
    };
    // Five rows come from a plain member, with calls reserved for the host or naming the host as
    // sender. The other two come from the host itself, whose role does not excuse a bad argument.
    const Case cases[] = {
        {"language from a guest", &m, 1, "ReceiveMasterLanguage", {std::string("ENG")}},
        {"Twitch flag from a guest", &m, 1, "ReceiveTwitch", {true}},
        {"rewarded video from a guest", &m, 1, "ShowRV", {}},
        {"scene change from a guest", &m, 2, "LoadSceneFading", {std::int32_t(0)}},
        {"a language that is no table", &h, 1, "ReceiveMasterLanguage", {std::string("../../x")}},
        {"a scene that does not exist", &h, 2, "LoadSceneFading", {std::int32_t(99)}},
        {"a request in someone else's name", &m, 1, "RequestTwitch", {room::PlayerRef{hActor}}},
    };
    const bool flagBefore = GameManager::self(&g.device())->twitchChatEnabled();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto refusedBefore = conn(g).refusedCalls() + conn(h).refusedCalls();
        // Sending has to succeed: the refusal is made and counted by the receivers, not by the
        // sender's client.
        ASSERT_TRUE(conn(*c.from).client().call(c.view, c.method, room::Target::Others, c.args));
        stepAll(3);
        // Others leaves out the sender, and two devices are counted here. A call from the third
        // member reaches both, so the count grows by 2; one from the host reaches just the guest
        // of the two, so it grows by 1.
        EXPECT_EQ(conn(g).refusedCalls() + conn(h).refusedCalls(), refusedBefore + (c.from == &h ? 1u : 2u));
    }
    EXPECT_EQ(LanguagesMng::of(g.device()).loadedLanguage(), QStringLiteral("PRT"));
    EXPECT_EQ(GameManager::self(&g.device())->twitchChatEnabled(), flagBefore);
    EXPECT_EQ(g->service<SceneHost>().loadCount(), scenesBefore);
    EXPECT_EQ(sceneOf(g), 2);

    // The host's answer goes to the stamped sender, whatever it claims.
    LanguagesMng::of(h.device()).ChangeLanguage(QStringLiteral("ENG"));
    ASSERT_TRUE(
        conn(g).client().call(1, "RequestMasterLanguage", room::Target::MasterClient, {room::PlayerRef{gActor}}));
    stepAll(3);
    // The asking guest switches to ENG while the other member stays at PRT, which shows that the
    // answer went to one device and that the host's change alone does not spread.
    EXPECT_EQ(LanguagesMng::of(g.device()).loadedLanguage(), QStringLiteral("ENG"));
    EXPECT_EQ(LanguagesMng::of(m.device()).loadedLanguage(), QStringLiteral("PRT"));
}

// The host moves the room to scene 3 before the newcomer joins, so the newcomer should go there
// and skip scene 2.
TEST_F(SessionHub, ANewcomerLandsOnTheRoomsScreenOnce)
{
    TestDevice &h = addDevice(QStringLiteral("h"));
    TestDevice &g = addDevice(QStringLiteral("g"));
    viaScreen(h, QStringLiteral("Ana"), QStringLiteral("sala"), true);
    viaScreen(g, QStringLiteral("Bia"), QStringLiteral("sala"), false);
    SceneLoader::self(&h.device())->CallSceneOnClients(3);
    stepAll(4);
    EXPECT_EQ(sceneOf(h), 3);
    EXPECT_EQ(sceneOf(g), 3);
    // A guest cannot move the room.
    SceneLoader::self(&g.device())->CallSceneOnClients(2);
    stepAll(4);
    EXPECT_EQ(sceneOf(h), 3);

    TestDevice &n = addDevice(QStringLiteral("n"));
    // Done by hand instead of with viaScreen, because the load count has to be read after the
    // entry screen is open and before the join.
    EnterMultiplayerScreen *s = entryScreen(n);
    const int loadsBefore = n->service<SceneHost>().loadCount();
    s->SetPlayerName(QStringLiteral("Caio"));
    s->SetRoomName(QStringLiteral("sala"));
    s->EnterRoom();
    stepAll(8);
    EXPECT_EQ(sceneOf(n), 3) << "moved straight to the category screen";
    EXPECT_EQ(n->service<SceneHost>().loadCount(), loadsBefore + 1) << "once, not once per device in the room";
}

TEST_F(SessionHub, WhenTheHostLeavesEveryoneIsAskedWithinASecondUnlessADialogIsOpen)
{
    TestDevice &h = addDevice(QStringLiteral("h"));
    TestDevice &g1 = addDevice(QStringLiteral("g1"));
    TestDevice &g2 = addDevice(QStringLiteral("g2"));
    viaScreen(h, QStringLiteral("Ana"), QStringLiteral("sala"), true);
    viaScreen(g1, QStringLiteral("Bia"), QStringLiteral("sala"), false);
    viaScreen(g2, QStringLiteral("Caio"), QStringLiteral("sala"), false);
    advanceAll(1.5);
    EXPECT_EQ(dialogOn(g1), nullptr) << "no dialog while the host is there";

    // g2 has a dialog of its own open.
    DialogUI_SC other;
    other.textID = QStringLiteral("ONLY_MASTER_WARNING");
    other.button1TextID = QStringLiteral("DIALOG_OK");
    DialogManager::instance(&g2.device())->ShowDialog(other);

    // The host leaves while the second guest already has a dialog open, so the two guests take
    // different paths from here.
    GameManager::self(&h.device())->LeaveRoom();
    advanceAll(1.1);
    EXPECT_TRUE(dialogSays(g1, "MASTER_DISCONNECTED"));
    EXPECT_TRUE(conn(g1).isMasterClient()) << "the role moved on, the dialog still comes";
    ASSERT_TRUE(dialogOn(g2));
    EXPECT_EQ(dialogOn(g2)->message(), text(g2, "ONLY_MASTER_WARNING"));
    // The second guest's own dialog was not replaced; once it is closed, the next check can show
    // the one about the host.
    answerDialog(g2, 1);
    advanceAll(1.1);
    EXPECT_TRUE(dialogSays(g2, "MASTER_DISCONNECTED"));

    // Staying brings it back at the next tick; leaving goes home, disconnected.
    answerDialog(g1, 2);
    advanceAll(1.1);
    ASSERT_TRUE(dialogOn(g1));
    // Button 1 leaves the room, button 2 above stays in it.
    answerDialog(g1, 1);
    stepAll(3);
    EXPECT_EQ(sceneOf(g1), 0);
    EXPECT_FALSE(conn(g1).isConnected());
    // One more period passes to show that the question does not follow the player out of the room.
    advanceAll(1.5);
    EXPECT_EQ(dialogOn(g1), nullptr);
}

// The host writes a guest's points, and both devices must then read the same value from their own
// view of that player.
TEST_F(SessionHub, TheHostSetsAnotherPlayersSettingThroughTheRoom)
{
    TestDevice &h = addDevice(QStringLiteral("h"));
    TestDevice &g = addDevice(QStringLiteral("g"));
    viaScreen(h, QStringLiteral("Ana"), QStringLiteral("sala"), true);
    viaScreen(g, QStringLiteral("Bia"), QStringLiteral("sala"), false);
    const int guestActor = conn(g).localPlayer()->actor;
    ASSERT_TRUE(PlayerCustomSettings::SetOtherPlayerSetting(h.device(), guestActor, PlayerCustomSettings::Points, 7));
    stepAll(3);
    for (TestDevice *d : {&h, &g}) {
        // A missing key would read as 0, so 7 proves that the setting arrived.
        const auto props = RoomConnection::toVariantMap(conn(*d).player(guestActor)->properties);
        EXPECT_EQ(props.value(QStringLiteral("Points")).toInt(), 7) << d->device().name().toStdString();
        EXPECT_EQ(props.value(QStringLiteral("Guest")).toBool(), false) << "the rest of the table is kept";
    }
    EXPECT_FALSE(PlayerCustomSettings::SetOtherPlayerSetting(h.device(), 99, PlayerCustomSettings::Points, 1))
        << "nobody of that number in the room";
    // The actor number was valid in the other room, but this device is in none, so the call has to
    // fail.
    TestDevice &solo = addDevice(QStringLiteral("solo"));
    EXPECT_FALSE(
        PlayerCustomSettings::SetOtherPlayerSetting(solo.device(), guestActor, PlayerCustomSettings::Points, 1));
}

// A game on one device works without a room: no client, no question about the host, and a player
// count of 1.
TEST_F(SessionHub, ASingleDeviceSendsNothingAndNeverAsksForTheHost)
{
    TestDevice &d = addDevice(QStringLiteral("solo"));
    ASSERT_TRUE(d.loadScene(0));
    // Set before scene 2 is loaded, so that the hub starts up in a single-device game.
    d->service<GameOptionsData>().setSinglePlayer(true);
    ASSERT_TRUE(d.loadScene(2));
    // Three seconds cover more than one check for a missing host, so a wrong question would have
    // shown up by now.
    advanceAll(3);
    EXPECT_FALSE(hubOf(d)->roomStarted());
    EXPECT_FALSE(conn(d).hasClient()) << "no connection was ever made";
    EXPECT_EQ(dialogOn(d), nullptr);
    EXPECT_EQ(hubOf(d)->NumberOfActualPlayers(), 1);
}

} // namespace
} // namespace room_play_test
