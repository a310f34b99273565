/*
 * Drives the home and game-choice scenes on a headless device and checks what a press leaves
 * behind: the scene, the session options, the newest analytics event and any dialog. Tests of a
 * given session kind set it first, through the single-player flag or joinRoom(), and load the
 * scene afterwards. They then call the UI object's own method and run settle(), so that several
 * frames pass before results are read. The back action is table-driven, with callbacks on the hub
 * and loader recording what would go out to the room.
 */
#include "MenuFixture.h"

#include "Managers/SceneIDs.h"
#include "Managers/SceneLoader.h"
#include "UI/BackButton.h"
#include "UI/GameChooseButton.h"
#include "UI/Screens/ChooseGameUI.h"
#include "UI/Screens/MainScreenController.h"

namespace {

using HomeScreen = MenuFixture;

TEST_F(HomeScreen, EachButtonChangesSceneAndReportsItsName)
{
    struct Case {
        bool single;
        int scene;
        const char *location;
        bool singleAfter;
    };
    for (const Case c :
         {Case{true, 2, "home_enter_singlePlayer", true}, Case{false, 1, "home_enter_multiplayer", false}}) {
        SCOPED_TRACE(c.location);
        ASSERT_TRUE(dev.loadScene(0));
        // Starting from false means the true expected in the first case can only come from
        // EnterSinglePlayer().
        options().setSinglePlayer(false);
        auto *home = find<MainScreenController>("mainScreenController");
        ASSERT_NE(home, nullptr);
        c.single ? home->EnterSinglePlayer() : home->EnterMultiplayerCreationRoom();
        settle();
        EXPECT_EQ(scene(), c.scene);
        EXPECT_EQ(options().singlePlayer(), c.singleAfter);
        const auto e = lastEvent();
        EXPECT_EQ(e.name, "ButtonClick");
        EXPECT_EQ(e.value(QString::fromLatin1(AnalyticsParams::kLocationParameter)).toString(), c.location);
    }
}

TEST_F(HomeScreen, SessionHubAndLoaderExistOnceAcrossScenes)
{
    GameManager *first = hub();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->viewId(), 1);
    // SetUp() has already loaded scene 0, so this loads it a second time; a hub made per load
    // would show up as another pointer.
    for (int i : {2, 3, 0, 1}) {
        ASSERT_TRUE(dev.loadScene(i));
        EXPECT_EQ(hub(), first);
    }
    // Counting also catches a duplicate that hub() does not return.
    EXPECT_EQ(dev->findAllObjects("gameManager").size(), 1);
    EXPECT_EQ(first->NumberOfActualPlayers(), 1);
}

class GameChoice : public MenuFixture {
protected:
    ChooseGameUI *openAsSingle()
    {
        options().setSinglePlayer(true);
        // EXPECT, not ASSERT: a failing ASSERT returns without a value, which a function returning
        // a pointer cannot do.
        EXPECT_TRUE(dev.loadScene(2));
        settle();
        return find<ChooseGameUI>("chooseGameUI");
    }
};

TEST_F(GameChoice, OneButtonPerGameInCatalogueOrder)
{
    ChooseGameUI *ui = openAsSingle();
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(ui->buttonCount(), options().gameCount());
    // With a single game the loop below could not tell one order from another.
    ASSERT_GE(ui->buttonCount(), 2);
    for (int i = 0; i < ui->buttonCount(); ++i) {
        EXPECT_EQ(ui->button(i)->recordName(), options().games()[i].recordName);
        EXPECT_EQ(ui->button(i)->nameTextId(), options().games()[i].nameTextId);
    }
    EXPECT_FALSE(ui->waitForMasterText->isVisible());
}

TEST_F(GameChoice, PressingAGameChoosesItReportsItAndOpensCategories)
{
    ChooseGameUI *ui = openAsSingle();
    GameChooseButton *second = ui->button(1);
    // Copied before the press, so the later comparisons do not depend on what the press does to
    // the options.
    const GameData game = options().games()[1];
    second->Press();
    settle();
    EXPECT_EQ(scene(), 3);
    ASSERT_NE(options().currentGame(), nullptr);
    EXPECT_EQ(options().currentGame()->recordName, game.recordName);
    const auto e = lastEvent();
    EXPECT_EQ(e.name, "GameSelectionButton");
    EXPECT_EQ(e.value("gameName").toString(), game.gameName);
    // As text, a stored bool false and the string "false" compare equal here.
    EXPECT_EQ(e.value("multiplayer").toString(), "false");
}

TEST_F(GameChoice, AnInactiveGameIsGreyAtHalfOpacityAndCannotBePressed)
{
    QList<GameData> games = options().games();
    games[0].active = false;
    // The edited copy goes back before the screen loads, so the buttons come up with game 0
    // inactive and game 1 as the untouched control.
    options().setGames(games);
    ChooseGameUI *ui = openAsSingle();
    GameChooseButton *off = ui->button(0);
    GameChooseButton *on = ui->button(1);
    EXPECT_EQ(off->tint(), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_DOUBLE_EQ(off->alpha(), 0.5);
    EXPECT_FALSE(off->interactable());
    EXPECT_EQ(on->tint(), games[1].gameColor);
    EXPECT_DOUBLE_EQ(on->alpha(), 1.0);
    EXPECT_TRUE(on->interactable());
    // The drawn card follows the button: half opacity, and its touch area off.
    auto *card = qobject_cast<QQuickItem *>(off->item());
    ASSERT_NE(card, nullptr);
    EXPECT_DOUBLE_EQ(card->opacity(), 0.5);

    // A count is needed because lastEvent() would simply return an older event if the press
    // recorded nothing.
    const int eventsBefore = eventNames().size();
    off->Press();
    settle();
    EXPECT_EQ(scene(), 2);
    EXPECT_EQ(options().currentGame(), nullptr);
    EXPECT_EQ(eventNames().size(), eventsBefore);
}

TEST_F(GameChoice, AGuestSeesTheNoticeAndItsButtonsDoNothing)
{
    joinRoom(false);
    ASSERT_TRUE(dev.loadScene(2));
    settle();
    auto *ui = find<ChooseGameUI>("chooseGameUI");
    EXPECT_TRUE(ui->waitForMasterText->isVisible());
    EXPECT_TRUE(ui->graphicRaycaster->isEnabled());
    // Press() is called directly and so does not depend on touch handling; the missing action is
    // what stops a guest here.
    EXPECT_FALSE(ui->button(0)->hasPressAction());
    ui->button(0)->Press();
    settle();
    EXPECT_EQ(scene(), 2);
    EXPECT_EQ(options().currentGame(), nullptr);
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(GameChoice, AWebGuestScreenTakesNoTouch)
{
    // The second argument puts Guest = true in the player properties, the only difference in setup
    // from the plain guest above.
    joinRoom(false, true);
    ASSERT_TRUE(dev.loadScene(2));
    settle();
    EXPECT_FALSE(find<ChooseGameUI>("chooseGameUI")->graphicRaycaster->isEnabled());
}

TEST_F(GameChoice, AHostThatLostTheMasterRoleIsWarnedAndStays)
{
    bool master = true;
    joinRoom(true);
    // Replaces the callback from joinRoom(), which holds a fixed copy of the role, with one that
    // reads the local variable, so the role can change after the screen is built.
    hub()->isMasterClient = [&master]() { return master; };
    ASSERT_TRUE(dev.loadScene(2));
    settle();
    auto *ui = find<ChooseGameUI>("chooseGameUI");
    ASSERT_TRUE(ui->button(0)->hasPressAction());
    // The button got its action while this device was master, so the role has to be checked again
    // at press time.
    master = false;
    ui->button(0)->Press();
    settle();
    EXPECT_EQ(scene(), 2);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialogSays("ONLY_MASTER_WARNING"));
    EXPECT_EQ(dialog()->visibleButtonCount(), 0);
}

// The back action, per session kind and screen.
struct BackCase {
    const char *name;
    int fromScene;
    bool single;
    // Also the loader's isHost answer; joinRoom() gets it only when single is false.
    bool master;
    int sceneAfter; // -1: unchanged
    // When true, the scene must stay put until the dialog is answered.
    bool asksToLeave;
    int roomWideScene; // -1: none sent
};

class BackAction : public MenuFixture, public ::testing::WithParamInterface<BackCase> {};

TEST_P(BackAction, GoesWhereTheSessionAllows)
{
    const BackCase c = GetParam();
    int sent = -1;
    if (c.single) {
        options().setSinglePlayer(true);
    } else {
        joinRoom(c.master);
    }
    SceneLoader *loader = SceneLoader::self(&dev.device());
    loader->isHost = [&c]() { return c.master; };
    // Only records the index and loads nothing, which is why hostCategoriesMovesRoom expects 2 to
    // be sent while this device stays on scene 3.
    loader->sendLoadSceneToAll = [&sent](int i) { sent = i; };
    bool disconnected = false;
    hub()->disconnect = [&disconnected]() { disconnected = true; };
    options().setCurrentGame(options().games()[0].recordName);
    // A QPointer turns null when its object is destroyed, so the hub's removal can be tested
    // without touching a dangling pointer.
    QPointer<GameManager> hubBefore = hub();
    ASSERT_TRUE(dev.loadScene(c.fromScene));
    settle();
    find<BackButton>("backButton")->CallBackButton();
    settle();
    EXPECT_EQ(sent, c.roomWideScene);
    EXPECT_EQ(dialog() != nullptr, c.asksToLeave);
    // For hostGamesAsksToLeave, sceneAfter is -1 and fromScene is 2, so scene 2 is expected while
    // the dialog is up.
    EXPECT_EQ(scene(), c.sceneAfter < 0 ? c.fromScene : c.sceneAfter);
    if (c.asksToLeave) {
        EXPECT_TRUE(dialogSays("MENU_LEAVE_TEXT"));
        // Option 2 is the answer that leaves for home.
        answerDialog(2);
        settle();
        EXPECT_EQ(scene(), 0);
        // Both cases that get here are room sessions, so !c.single is true: disconnect was called,
        // the log line written and the hub destroyed.
        EXPECT_EQ(disconnected, !c.single);
        EXPECT_EQ(dev->log().contains(engine::LogLevel::Info, "Disconnecting"), !c.single);
        EXPECT_EQ(hubBefore.isNull(), !c.single) << "the hub goes with the room";
    }
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Screens, BackAction,
                         ::testing::Values(BackCase{"singleCategoriesToGames", 3, true, false, 2, false, -1},
                                           BackCase{"singleGamesToHome", 2, true, false, 0, false, -1},
                                           BackCase{"hostCategoriesMovesRoom", 3, false, true, -1, false, 2},
                                           BackCase{"hostGamesAsksToLeave", 2, false, true, -1, true, -1},
                                           BackCase{"guestAsksToLeave", 3, false, false, -1, true, -1}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST_F(HomeScreen, TheSettingsControlOpensTheSettingsScreen)
{
    EXPECT_EQ(dev.find("configUI"), nullptr) << "built on first open only";
    QQuickItem *control = dev.find<QQuickItem>("settingsControl");
    ASSERT_NE(control, nullptr);
    QMetaObject::invokeMethod(control, "clicked");
    settle();
    auto *settings = dev.find<QQuickItem>("configUI");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    // Settings open on top of the home scene rather than as a scene of their own.
    EXPECT_EQ(scene(), 0);
}

} // namespace
