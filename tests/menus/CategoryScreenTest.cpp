/*
 * Drives the category screen through its manager and row buttons, and checks the selection kept in
 * the game options, the play control, the dialogs and the analytics events that follow. The tests
 * for one player open the screen with a chosen game, press rows, and let the device run before
 * reading what changed. The room tests join as guest or host first and replace the manager's
 * outgoing call with a recorder, so messages can be checked without a second device. The mode and
 * game have to be set before the scene is loaded, and animated values are read only after time has
 * been advanced.
 */
#include "MenuFixture.h"

#include "Data/GameOptionsData.h"
#include "Language/LanguagesMng.h"
#include "Managers/SceneIDs.h"
#include "UI/CategoryChooseButton.h"
#include "UI/CategoryInfo.h"
#include "UI/Gradient/GradientSpritesStates.h"
#include "UI/Screens/GameCategoryManager.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

class CategoryScreen : public MenuFixture {
protected:
    // Sets the mode and the game before loading the screen, which builds its rows from them. The
    // manager is looked up anew on each call, so a test that opens the screen twice must fetch its
    // buttons again as well.
    GameCategoryManager *open(const char *recordName = "NHIEGame")
    {
        options().setSinglePlayer(true);
        EXPECT_TRUE(options().setCurrentGame(QString::fromLatin1(recordName)));
        EXPECT_TRUE(dev.loadScene(3));
        settle();
        manager = find<GameCategoryManager>("gameCategoryManager");
        return manager;
    }
    // Needs a screen opened before, as it goes through the manager stored by the fixture.
    CategoryChooseButton *button(const char *name) { return manager->buttonFor(QString::fromLatin1(name)); }
    // Names come in the order the options hold them, which the tests compare with the order of the
    // presses.
    QStringList selectedNames()
    {
        QStringList names;
        for (const auto &c : options().selectedCategories()) {
            names << c.categoryName;
        }
        return names;
    }
    GameCategoryManager *manager = nullptr;
};

TEST_F(CategoryScreen, ListsTheGamesCategoriesWithPlayOff)
{
    open();
    const GameData *game = options().currentGame();
    ASSERT_EQ(manager->buttonCount(), game->categoryCount());
    // Rows are matched to the game's categories by index, so this checks their order as well as
    // their content.
    for (int i = 0; i < manager->buttonCount(); ++i) {
        const CategoryData &c = game->categories[i];
        CategoryChooseButton *b = manager->button(i);
        EXPECT_EQ(b->categoryName(), c.categoryName);
        EXPECT_EQ(b->cardsNumber(), c.cardsNumber);
        EXPECT_EQ(b->is18plus(), c.is18plus);
        // The AI category has no info control and no mark until it exists.
        EXPECT_EQ(b->infoVisible(), !c.isAICategory);
        EXPECT_EQ(b->toggleVisible(), !c.isAICategory);
        EXPECT_EQ(b->chatGPTEditVisible(), c.isAICategory);
        EXPECT_FALSE(b->originalName().isEmpty());
    }
    EXPECT_FALSE(manager->playInteractable());
    EXPECT_FALSE(manager->playButton->isEnabled());
    EXPECT_TRUE(manager->playButton->isVisible());
    EXPECT_FALSE(manager->waitForMasterText->isVisible());
}

TEST_F(CategoryScreen, PressingTogglesTheSelectionAndThePlayControl)
{
    open();
    button("friends")->ActivateCategory();
    button("party")->ActivateCategory();
    EXPECT_EQ(selectedNames(), (QStringList{"friends", "party"}));
    EXPECT_TRUE(manager->playInteractable());
    EXPECT_TRUE(manager->playButton->isEnabled());

    // Taking back the first of two picks must leave the second in place and play still on; only
    // the last one taken back turns play off.
    button("friends")->ActivateCategory();
    EXPECT_EQ(selectedNames(), QStringList{"party"});
    EXPECT_FALSE(button("friends")->toggleOn());
    EXPECT_TRUE(button("party")->toggleOn());
    EXPECT_TRUE(manager->playInteractable());

    button("party")->ActivateCategory();
    EXPECT_TRUE(selectedNames().isEmpty());
    EXPECT_FALSE(manager->playInteractable());
    EXPECT_FALSE(manager->playButton->isEnabled());
}

// The play control counts the picks in the player's language, and a picked
// row lifts and glows (eased over a few frames) while the others stay flat.
TEST_F(CategoryScreen, PlayCountsThePicksAndPickedRowsLiftAndGlow)
{
    struct Case {
        const char *language;
        const char *one;
        const char *two;
    };
    // The language is changed before the screen is opened, and the picks are undone at the end of
    // each pass.
    for (const Case &c : {Case{"PRT", "Jogar (1)", "Jogar (2)"}, Case{"ENG", "Play (1)", "Play (2)"}}) {
        SCOPED_TRACE(c.language);
        LanguagesMng::of(dev.device()).ChangeLanguage(QString::fromLatin1(c.language));
        open();
        auto playText = [this]() { return manager->playButton->property("text").toString(); };
        // The control's gradient look shows it inactive exactly while nothing is picked.
        auto *states = engine::Component::findInTree<GradientSpritesStates>(manager->playButton);
        ASSERT_NE(states, nullptr);
        EXPECT_TRUE(states->inactive());
        // The label for no picks is looked up by its id, while the counted labels are spelled out,
        // so a wrong number or word in those shows up.
        const QString empty = LanguagesMng::of(dev.device()).GetText(QStringLiteral("MENU_PLAY_EMPTY"));
        EXPECT_EQ(playText(), empty);
        button("friends")->ActivateCategory();
        button("love")->ActivateCategory();
        EXPECT_EQ(manager->selectedCount(), 2);
        EXPECT_EQ(playText(), QString::fromUtf8(c.two));
        EXPECT_FALSE(states->inactive());
        // Half a second lets the easing finish; the exact comparisons of opacity and scale below
        // would fail on a frame halfway.
        dev->advance(0.5);

        auto *picked = find<QQuickItem>("categoryRow_friends");
        auto *flat = find<QQuickItem>("categoryRow_party");
        ASSERT_NE(picked, nullptr);
        ASSERT_NE(flat, nullptr);
        // Looks at the row's direct children only and gives null when there is no glow. The cast
        // on the last return is needed because both returns of a lambda must have the same type.
        auto glow = [](QQuickItem *row) {
            for (QQuickItem *child : row->childItems()) {
                if (child->objectName() == QLatin1String("pickedGlow")) {
                    return child;
                }
            }
            return static_cast<QQuickItem *>(nullptr);
        };
        ASSERT_NE(glow(picked), nullptr);
        EXPECT_TRUE(glow(picked)->isVisible());
        EXPECT_DOUBLE_EQ(glow(picked)->opacity(), 1.0);
        EXPECT_GT(glow(picked)->scale(), 1.02) << "the picked card is lifted";
        EXPECT_FALSE(glow(flat)->isVisible());
        EXPECT_DOUBLE_EQ(glow(flat)->scale(), 1.0);

        // With "friends" taken back "love" is still picked, so the label falls from two to one and
        // not to the empty text.
        button("friends")->ActivateCategory();
        EXPECT_EQ(playText(), QString::fromUtf8(c.one));
        dev->advance(0.5);
        EXPECT_FALSE(glow(picked)->isVisible()) << "unpicked, it settles back";
        button("love")->ActivateCategory();
        EXPECT_EQ(manager->selectedCount(), 0);
        EXPECT_EQ(playText(), empty);
        EXPECT_TRUE(states->inactive());
    }
}

TEST_F(CategoryScreen, PlayReportsAndOpensTheGamesScene)
{
    for (const char *record : {"NHIEGame", "MLTGame"}) {
        SCOPED_TRACE(record);
        open(record);
        // Play is called directly, past the disabled control, so this shows that the manager
        // itself refuses an empty selection.
        manager->CallPlay();
        settle();
        EXPECT_EQ(scene(), 3) << "nothing selected: play does nothing";
        button("travel")->ActivateCategory();
        button("love")->ActivateCategory();
        // A copy, not a reference, so the values to compare with stay the same whatever the scene
        // change does to the current game.
        const GameData game = *options().currentGame();
        manager->CallPlay();
        settle();
        // The expected scene is derived from the game's own scene name, so one check serves both
        // games.
        EXPECT_EQ(scene(), SceneIDs::GetSceneIndex(game.gameScene));
        const auto e = lastEvent();
        EXPECT_EQ(e.name, "PlayButton");
        EXPECT_EQ(e.value("gameName").toString(), game.gameName);
        EXPECT_EQ(e.value("multiplayer").toString(), "false");
        EXPECT_EQ(e.value("players").toLongLong(), 1);
        // The event carries the categories as the text of a JSON array. It is parsed before
        // comparing, so spacing does not matter but the order of the picks does.
        EXPECT_EQ(QJsonDocument::fromJson(e.value("category").toString().toUtf8()).array(),
                  (QJsonArray{"travel", "love"}));
        // The selection survives into the game scene.
        EXPECT_EQ(selectedNames(), (QStringList{"travel", "love"}));
    }
}

TEST_F(CategoryScreen, AdultsConfirmationDeclinedSendsOnlyTheDeclinedEvent)
{
    open();
    // One ordinary category is picked along with the adults one, to show that a single adults
    // category in the selection is enough to ask.
    button("party")->ActivateCategory();
    button("spicy")->ActivateCategory();
    EXPECT_TRUE(manager->Has18PlusCategory());
    // Opening the screen and picking rows may send events too, so only those after this count are
    // looked at.
    const int before = eventNames().size();
    manager->CallPlay();
    settle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialogSays("MENU_PLUS18_TEXT"));
    EXPECT_EQ(dialog()->visibleButtonCount(), 2);
    EXPECT_EQ(eventNames().size(), before) << "nothing is sent before the answer";
    // Option 2 declines and option 1 accepts.
    answerDialog(2);
    settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(scene(), 3);
    EXPECT_EQ(selectedNames(), (QStringList{"party", "spicy"}));
    // Comparing the whole remainder also proves that no "PlayButton" event was sent.
    ASSERT_EQ(eventNames().mid(before), QStringList{"Plus18DIalog"});
    const auto e = lastEvent();
    EXPECT_EQ(e.value(QString::fromLatin1(AnalyticsParams::kLocationParameter)).toString(), "category_play");
    EXPECT_EQ(e.value("accepted").toString(), "false");
    EXPECT_EQ(e.value("multiplayer").toString(), "false");
}

TEST_F(CategoryScreen, AdultsConfirmationAcceptedSendsBothAdultsFirstAndPlays)
{
    open();
    button("spicy")->ActivateCategory();
    const int before = eventNames().size();
    manager->CallPlay();
    settle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialogSays("MENU_PLUS18_TEXT"));
    answerDialog(1);
    settle();
    EXPECT_EQ(scene(), 4);
    // The events are taken in the order they were sent, because the test is about which comes
    // first: the answer to the dialog, then the play report.
    const auto events = AnalyticsParams::SessionEvents(dev.device()).mid(before);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].name, "Plus18DIalog");
    EXPECT_EQ(events[0].value("accepted").toString(), "true");
    EXPECT_EQ(events[1].name, "PlayButton");
    EXPECT_EQ(events[1].value("category").toString(), "[\"spicy\"]");
}

TEST_F(CategoryScreen, WithoutAdultsCategoryNoConfirmationIsAsked)
{
    open();
    button("friends")->ActivateCategory();
    EXPECT_FALSE(manager->Has18PlusCategory());
    manager->CallPlay();
    // The dialog is looked for right after the call, before a scene change could take it away.
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(eventNames().contains("Plus18DIalog"));
}

TEST_F(CategoryScreen, TheAICategoryIsSelectedOnlyOnceGeneratedAndOnlyOnce)
{
    open();
    CategoryChooseButton *ai = button("ai");
    ASSERT_NE(ai, nullptr);
    // Kept from before the creation, since the shown name later gets the theme added to it.
    const QString original = ai->originalName();
    // With no theme yet, a press opens the creation screen in place of the list and selects
    // nothing.
    ai->ActivateCategory();
    EXPECT_TRUE(selectedNames().isEmpty());
    EXPECT_TRUE(manager->aiScreenOpen());
    EXPECT_TRUE(manager->aiCategoryScreen->isVisible());
    EXPECT_FALSE(manager->chooseCategoryScreen->isVisible());
    EXPECT_EQ(manager->aiCategoryButton(), ai);
    ai->OpenAICategoryDialog(); // the edit control is off before a category exists
    manager->CloseAICreationScreen();
    EXPECT_TRUE(manager->chooseCategoryScreen->isVisible());
    EXPECT_FALSE(manager->aiCategoryScreen->isVisible());

    // What the AI screen does once it has a category for the theme.
    options().setAiCategoryName("pizza night");
    // Ending the creation selects the row without another press. The shown name becomes the
    // original one followed by " - pizza night", and the mark and the edit control come on.
    ai->EndedCreatingChatGPTCategory("pizza night");
    EXPECT_EQ(selectedNames(), QStringList{"ai"});
    EXPECT_EQ(ai->shownName(), original + " - pizza night");
    EXPECT_TRUE(ai->toggleVisible());
    EXPECT_TRUE(ai->toggleOn());
    EXPECT_TRUE(ai->chatGPTEditButtonOn());
    EXPECT_EQ(ai->chatGPTEditText->property("text").toString(),
              LanguagesMng::of(dev.device()).GetText(QStringLiteral("NHIE_CAT_GPT_EDIT_CATEGORY")));

    // Editing replaces the theme and keeps one entry.
    ai->OpenAICategoryDialog();
    // The edit control opens the creation screen although the category is already selected.
    EXPECT_TRUE(manager->aiScreenOpen());
    options().setAiCategoryName("beach");
    ai->EndedCreatingChatGPTCategory("beach");
    // The creation has now ended twice, yet "ai" is listed once: the second end must neither add
    // an entry nor toggle the first one off.
    EXPECT_EQ(selectedNames(), QStringList{"ai"});
}

TEST_F(CategoryScreen, InfoCardSlidesInByItsHeightAndOutAgain)
{
    open();
    CategoryInfo *info = manager->infoCard;
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->item()->isVisible());
    button("love")->PressInfo();
    EXPECT_TRUE(info->item()->isVisible());
    EXPECT_TRUE(info->showing());
    // The card is compared by text ids, so the result does not depend on the language.
    EXPECT_EQ(info->categoryNameTextId(), options().currentGame()->findCategory("love")->nameTextId);
    EXPECT_EQ(info->descriptionTextId(), options().currentGame()->findCategory("love")->fullDescriptionTextId);
    // The wait is taken from the card's own duration, so changing that keeps the test valid; the
    // extra tenth carries it past the last frame.
    dev->advance(info->showHideAnimationDuration + 0.1);
    EXPECT_DOUBLE_EQ(info->alpha(), 1.0);
    // The position is an offset from the hidden place at (0, 0), so a card fully shown has moved
    // by exactly its own height.
    EXPECT_EQ(info->anchoredPosition(), QPointF(0, info->item()->height()));

    info->HideInfoButton();
    EXPECT_FALSE(info->showing());
    // Half the duration catches the card on its way. The full one after it makes one and a half in
    // all, well past the end.
    dev->advance(info->showHideAnimationDuration / 2);
    EXPECT_TRUE(info->item()->isVisible()) << "still on its way out";
    dev->advance(info->showHideAnimationDuration);
    EXPECT_DOUBLE_EQ(info->alpha(), 0.0);
    EXPECT_EQ(info->anchoredPosition(), QPointF(0, 0));
    EXPECT_FALSE(info->item()->isVisible());
}

class GuestCategoryScreen : public CategoryScreen {
protected:
    // The room is joined before the scene loads, so the screen opens in its guest role. The
    // recorder is set before settle(), or the request the screen sends on opening would be missed.
    GameCategoryManager *openAsGuest(bool webGuest)
    {
        joinRoom(false, webGuest);
        options().setCurrentGame("MLTGame");
        EXPECT_TRUE(dev.loadScene(3, 0));
        manager = find<GameCategoryManager>("gameCategoryManager");
        manager->sendRemote = [this](GameCategoryManager::Target t, const QString &m, const QVariantList &) {
            // Each message is kept as the target's number and the method name, such as
            // "1:RequestCurrentGame"; the arguments are dropped.
            sent << QStringLiteral("%1:%2").arg(int(t)).arg(m);
        };
        settle();
        return manager;
    }
    // Not cleared by openAsGuest(), so it grows over repeated openings within one test.
    QStringList sent;
};

TEST_F(GuestCategoryScreen, MirrorsTheHostsGameAndMarksOnly)
{
    openAsGuest(false);
    EXPECT_EQ(sent, QStringList{"1:RequestCurrentGame"});
    // A game was set locally before the screen opened, so null here means the guest's own choice
    // was dropped.
    EXPECT_EQ(options().currentGame(), nullptr) << "a guest waits for the host's game";
    EXPECT_EQ(manager->buttonCount(), 0);
    EXPECT_TRUE(manager->waitForMasterText->isVisible());
    EXPECT_FALSE(manager->playButton->isVisible());

    // An unknown name must leave the list empty, and a valid one after it must still work.
    manager->SetCurrentGame("NoSuchGame");
    EXPECT_EQ(manager->buttonCount(), 0);
    manager->SetCurrentGame("NHIEGame");
    ASSERT_EQ(manager->buttonCount(), options().currentGame()->categoryCount());
    // For a single player this mark stays hidden until the category has been generated.
    EXPECT_TRUE(button("ai")->toggleVisible()) << "guests see the AI mark";

    manager->ClientActivateCategory("party", true);
    manager->ClientActivateCategory("love", true);
    // "love" is marked and then unmarked, so "party" must be the only row left on.
    manager->ClientActivateCategory("love", false);
    for (int i = 0; i < manager->buttonCount(); ++i) {
        EXPECT_EQ(manager->button(i)->toggleOn(), manager->button(i)->categoryName() == "party");
    }
    // A guest's own press changes neither the selection nor the mark on the row.
    button("friends")->ActivateCategory();
    EXPECT_TRUE(options().selectedCategories().isEmpty());
    EXPECT_FALSE(button("friends")->toggleOn());
}

TEST_F(GuestCategoryScreen, OnlyAWebGuestFollowsTheHostsScrolling)
{
    for (bool web : {false, true}) {
        SCOPED_TRACE(web ? "web guest" : "guest");
        openAsGuest(web);
        manager->SetCurrentGame("NHIEGame");
        settle();
        EXPECT_EQ(manager->isWebGuest(), web);
        // A web guest's own input on the list is off, as its position comes from the host; an
        // ordinary guest keeps it on and scrolls alone.
        EXPECT_EQ(manager->graphicRaycaster->isEnabled(), !web);
        // The rows must be taller than the view, or there would be nothing to scroll and the
        // positions below would prove nothing.
        ASSERT_GT(manager->scroller->property("contentHeight").toDouble(), manager->scroller->height());
        manager->GuestGotoScrollPosition(1.0f);
        // The sample at half a second shows that the list glides: a jump would already read 1.0.
        // By 1.1 seconds it must have arrived.
        dev->advance(0.5);
        const double halfway = manager->scrollPosition();
        dev->advance(0.6);
        EXPECT_NEAR(manager->scrollPosition(), web ? 1.0 : 0.0, 1e-6);
        if (web) {
            EXPECT_GT(halfway, 0.1);
            EXPECT_LT(halfway, 1.0);
        }
    }
}

TEST_F(GuestCategoryScreen, TheHostTellsTheRoomAboutEachMarkAndItsScrolling)
{
    // Here the device is the host, so the room is joined directly and not through openAsGuest().
    joinRoom(true);
    options().setCurrentGame("NHIEGame");
    ASSERT_TRUE(dev.loadScene(3, 0));
    manager = find<GameCategoryManager>("gameCategoryManager");
    QList<QVariantList> marks;
    int scrolls = 0;
    manager->sendRemote = [&](GameCategoryManager::Target t, const QString &m, const QVariantList &args) {
        // Marks count only when sent to the others. Scroll messages are counted whatever their
        // target.
        if (m == "ClientActivateCategory" && t == GameCategoryManager::Target::Others) {
            marks << args;
        }
        scrolls += m == "GuestGotoScrollPosition" ? 1 : 0;
    };
    settle();
    button("friends")->ActivateCategory();
    button("friends")->ActivateCategory();
    // Each press sends the category's name with its new state, so two presses on one row give true
    // and then false.
    EXPECT_EQ(marks, (QList<QVariantList>{{"friends", true}, {"friends", false}}));
    // Messages sent while the screen settled are subtracted.
    const int before = scrolls;
    dev->advance(2.0);
    // Two seconds at one message each half second make four. One more or less is allowed, as the
    // count may start anywhere between two messages.
    EXPECT_NEAR(scrolls - before, 4, 1) << "every half second";
}

} // namespace
