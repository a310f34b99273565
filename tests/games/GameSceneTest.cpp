/*
 * Plays the NHIE and MLT game scenes on a simulated device, running each test once for either
 * scene. The chosen session goes into GameOptionsData first, because the scene is loaded
 * afterwards from it; the game then deals questions to the Card, and the tests read both sides.
 * Card changes run over frames, so a test either settles the game before its next request or acts
 * on purpose while a change is running. The later tests cover gestures, the swipe hint, leaving
 * the game, and a comparison of whole sessions played with and without the next card's face
 * prepared.
 */
#include "GameTestSupport.h"

#include "Analytics/EndGameAnalytics.h"
#include "FileLoader/GameFileLoader.h"
#include "Games/MLT.h"
#include "Games/NHIE.h"
#include "Games/SwipeHint.h"
#include "Language/LanguagesMng.h"
#include "Language/TextMeshProID.h"
#include "Managers/SceneHost.h"
#include "UI/BackButton.h"
#include "UI/Dialog/Dialog.h"
#include "UI/Dialog/DialogManager.h"

#include <QMap>
#include <QPointer>
#include <QQuickItem>

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using namespace games_test;
using testing_support::TestApp;
using testing_support::TestDevice;

namespace {

// The two names are not interchangeable: recordName selects the game through setCurrentGame
// ("NHIEGame"), while gameName is what the stored summary must contain ("NHIE"). The label becomes
// the suffix of the test name.
struct SceneCase {
    const char *label;
    int sceneIndex;
    const char *recordName;
    const char *gameName;
};

class GameScene : public ::testing::TestWithParam<SceneCase> {
protected:
    void SetUp() override { TestApp::ensure(); }

    // Chooses the session before loading the scene and only then looks up the game and the card.
    // It may be called again in the same test: game and card then point into the new scene, and
    // any other pointer taken from the old scene has to be looked up again.
    void open(const QStringList &categories, float turnTime = 0.05f)
    {
        chooseSession(dev, QString::fromLatin1(GetParam().recordName), categories);
        ASSERT_TRUE(dev.loadScene(GetParam().sceneIndex, 2));
        game = dev.find<SimpleGameBase>("game");
        card = dev.find<Card>("cardLogic");
        ASSERT_NE(game, nullptr);
        ASSERT_NE(card, nullptr);
        // The short default keeps settle to a few frames. Tests that act in the middle of a change
        // pass a longer time, so that the change is still running when they do.
        card->setProperty("animationIntroTime", turnTime);
    }

    // One request played to rest. Without the settle, a following request would fall into the
    // running change and deal nothing.
    void deal()
    {
        game->CallNextQuestion();
        settle(dev, game);
    }

    // Declared before the two pointers, which refer to objects found in its loaded scene; the
    // fixture never deletes them.
    TestDevice dev{"games", 77};
    SimpleGameBase *game = nullptr;
    Card *card = nullptr;
};

TEST_P(GameScene, NoCardIsDealtUntilTheFirstRequest)
{
    open({"friends"});
    EXPECT_EQ(game->viewedCards(), 0);
    EXPECT_EQ(game->currentCard(), 0);
    // The order holds one category name for each card, not the cards themselves, so with a single
    // category its length equals the deck's size.
    const auto deck = dev->service<GameFileLoader>().loadedCards(QStringLiteral("friends")).size();
    EXPECT_GT(deck, 0);
    EXPECT_EQ(game->cardsCategories().size(), deck);
    deal();
    EXPECT_EQ(game->viewedCards(), 1);
    EXPECT_EQ(game->currentCard(), 1);
    EXPECT_FALSE(game->currentQuestion().text.isEmpty());
    EXPECT_EQ(card->questionText(), game->currentQuestion().text);
}

TEST_P(GameScene, TwoQuickRequestsDealOneCard)
{
    // At 0.6 s the turn is still running one frame later, when the second request comes.
    open({"friends"}, 0.6f);
    game->CallNextQuestion();
    const QString first = game->currentQuestion().text;
    dev->step();
    game->CallNextQuestion();
    // The second request leaves the count, the index and the question as the first one set them.
    EXPECT_EQ(game->viewedCards(), 1);
    EXPECT_EQ(game->questionIndex(), 1);
    EXPECT_EQ(game->currentQuestion().text, first);
    EXPECT_TRUE(game->animating());

    settle(dev, game);
    ASSERT_FALSE(game->animating());
    // The count goes from 1 to 2 here. Had the early request been queued instead of dropped, it
    // would already have dealt a card and this would be the third.
    game->CallNextQuestion();
    EXPECT_EQ(game->viewedCards(), 2);
}

TEST_P(GameScene, WaitForAdInvokesListenersButDealsNothing)
{
    open({"friends"});
    int calls = 0;
    // The new listener is appended to the list the game already has, since setting a list with
    // only this one would replace the listeners that were there.
    Game::Listeners listeners = game->OnCalledNextQuestion();
    listeners.append(Game::makeListener([&calls]() { ++calls; }));
    game->SetOnCalledNextQuestion(listeners);

    // While the game waits for an ad, each request still runs the listeners but stops before the
    // deal, so the index does not move and no change starts.
    game->SetWaitForAd(true);
    game->CallNextQuestion();
    game->CallNextQuestion();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(game->viewedCards(), 0);
    EXPECT_EQ(game->questionIndex(), 0);
    EXPECT_FALSE(game->animating());

    game->SetWaitForAd(false);
    // Requests made during the wait are not saved up: after three requests in all, the listener
    // has run three times but only this last one has dealt a card.
    game->CallNextQuestion();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(game->viewedCards(), 1);
}

TEST_P(GameScene, AnAiCategoryWithoutAPoolIsDroppedWithinOneRequest)
{
    open({"friends", "ai"});
    dev->service<GameOptionsData>().setAiCategoryName(QStringLiteral("Praia"));
    int calls = 0;
    Game::Listeners listeners = game->OnCalledNextQuestion();
    listeners.append(Game::makeListener([&calls]() { ++calls; }));
    game->SetOnCalledNextQuestion(listeners);

    // Deal until the order reaches the AI entry: no pool, so it goes and the
    // request deals a card of the others.
    for (int request = 1; request <= 6; ++request) {
        deal();
        // Dropping the AI entry and moving on to another card happens inside the same request, so
        // the listeners must not run a second time for the replacement card.
        EXPECT_EQ(calls, request) << "the listeners run once per request";
        EXPECT_EQ(game->viewedCards(), request) << "every request deals one card";
        EXPECT_FALSE(game->currentQuestion().isAIQuestion);
    }
    // The missing entry and the warning show that the loop really reached the AI category. Without
    // them the counts above would also hold for a run that never met it.
    EXPECT_FALSE(game->cardsCategories().contains(QStringLiteral("ai")));
    EXPECT_TRUE(dev->log().contains(engine::LogLevel::Warning,
                                    QStringLiteral("AI category without a question pool; dropping it")));
}

TEST_P(GameScene, OrderReordersItselfAfterItsLastEntryKeepingItsLength)
{
    open({"friends", "party"});
    const QStringList before = game->cardsCategories();
    auto &loader = dev->service<GameFileLoader>();
    ASSERT_EQ(before.size(), loader.loadedCards(QStringLiteral("friends")).size() +
                                 loader.loadedCards(QStringLiteral("party")).size());
    // Uses up the order exactly. The index then equals the length, one past the last entry, and
    // the order is still the old one: reordering waits for the next request.
    for (int i = 0; i < before.size(); ++i) {
        deal();
    }
    EXPECT_EQ(game->questionIndex(), before.size());
    EXPECT_EQ(game->cardsCategories(), before);

    deal();
    const QStringList after = game->cardsCategories();
    // The index is 1 and not 0 because the request that reorders also deals the first entry of the
    // new order.
    EXPECT_EQ(game->questionIndex(), 1);
    EXPECT_EQ(after.size(), before.size());
    // Sorted copies compare the entries without their order: each category must keep its number of
    // entries, while the new sequence may be any shuffle of the old one.
    QStringList a = after, b = before;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    EXPECT_EQ(game->currentQuestion().categoryName, after.first());
}

TEST_P(GameScene, BonusCardsGoInAtTheQuestionIndex)
{
    open({"friends"});
    for (int i = 0; i < 5; ++i) {
        deal();
    }
    // Five entries are used, so index 5 names the next one to be dealt, and that is where the
    // bonus entries have to go.
    ASSERT_EQ(game->questionIndex(), 5);
    const QStringList before = game->cardsCategories();
    const GameData *current = dev->service<GameOptionsData>().currentGame();
    // The session selected only "friends", so a "travel" card can come from nowhere but the
    // inserted entries.
    const CategoryData *bonus = current->findCategory(QStringLiteral("travel"));
    ASSERT_NE(bonus, nullptr);

    game->InsertQuestionsFromCategory(*bonus, 3);
    const QStringList after = game->cardsCategories();
    ASSERT_EQ(after.size(), before.size() + 3);
    // Three slices cover the whole new order: 0 to 4 are the entries already dealt, 5 to 7 the
    // three bonus entries, and from 8 on the old entries from 5 on, moved back by three and
    // otherwise unchanged.
    EXPECT_EQ(after.mid(0, 5), before.mid(0, 5));
    EXPECT_EQ(after.mid(5, 3), QStringList(3, QStringLiteral("travel")));
    EXPECT_EQ(after.mid(8), before.mid(5));

    for (int i = 0; i < 3; ++i) {
        deal();
        EXPECT_EQ(game->currentQuestion().categoryName, QStringLiteral("travel")) << i;
        EXPECT_FALSE(game->currentQuestion().text.isEmpty());
    }
    // With the three bonus entries used up, the fourth deal returns to the entry that was next
    // before the insertion.
    deal();
    EXPECT_EQ(game->currentQuestion().categoryName, QStringLiteral("friends"));
}

TEST_P(GameScene, SummaryIsStoredAfterEveryCard)
{
    open({"friends"});
    // Opening the scene alone must not write a summary; otherwise the record read below could come
    // from before the first card.
    EXPECT_FALSE(EndGameAnalytics::HasSavedData(dev.device()));
    // These two seconds pass before the first card and still count as match time, which is why the
    // stored time must exceed 2.
    dev->advance(2.0);
    for (int i = 0; i < 5; ++i) {
        deal();
    }
    const auto record = EndGameAnalytics::GetEndGameData(dev.device());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->gameName, QString::fromLatin1(GetParam().gameName));
    EXPECT_FALSE(record->isMultiplayer);
    EXPECT_EQ(record->numberOfPlayers, 1);
    EXPECT_EQ(record->viewedCards, 5);
    EXPECT_EQ(record->totalCardsNumber, game->cardsCategories().size());
    EXPECT_EQ(record->selectedCategoriesJson, QStringLiteral("[\"friends\"]"));
    EXPECT_GT(record->gameTime, 2.0f);
    // The live clock can run on after the last record was written, so the two times are compared
    // with a tolerance rather than for equality.
    EXPECT_NEAR(record->gameTime, game->GetMatchTime(), 0.2f);

    // It is a setting: it survives a restart of the app.
    dev.restart();
    // The first record is a copy read before the restart, so comparing the two checks every field
    // the record's equality covers.
    const auto reread = EndGameAnalytics::GetEndGameData(dev.device());
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(*reread, *record);
}

TEST_P(GameScene, TapAndSwipeOnTheCardDealTheNextCard)
{
    open({"friends"});
    card->OnPointerClick();
    // The tap's change has to end first, so that the drag below starts on a card at rest.
    settle(dev, game);
    EXPECT_EQ(game->viewedCards(), 1);

    // The finger moves 300 units to the left and 50 down. The direction is already decided during
    // the drag, before the finger lifts.
    card->OnBeginDrag(QPointF(500, 900));
    card->OnDrag(QPointF(200, 950));
    ASSERT_EQ(card->swipe(), Card::SwipingType::Left);
    card->OnEndDrag(QPointF(200, 950));
    // With an action bound, the card stays where the finger left it and then
    // flies out to the left.
    EXPECT_LT(card->frontPosition().x(), -250);
    // The next card is counted at the release itself, before any frame has run; only the movement
    // is left for the loop below.
    EXPECT_EQ(game->viewedCards(), 2);
    // The card is back in place when the change ends, so the farthest point has to be recorded
    // frame by frame.
    double minX = 0;
    for (int i = 0; i < 120 && game->animating(); ++i) {
        dev->step();
        minX = std::min(minX, card->frontPosition().x());
    }
    // The card must get at least 1420 units to the left; the added 1 is tolerance, which makes the
    // limit -1419.
    EXPECT_LE(minX, -(880 + 540) + 1);
    EXPECT_FALSE(game->animating());
    EXPECT_FALSE(card->isOut());
}

// A gesture on the card while it changes, as the finger gives it.
enum class Gesture { Tap, SwipeLeft, SwipeRight };

// Feeds raw pointer events, so the card itself has to tell a tap from a swipe. A tap is a press
// and release on one spot. A swipe starts at x 540 and moves in two steps of 200, ending at 140 on
// the left or 940 on the right.
void perform(Card *card, Gesture g)
{
    if (g == Gesture::Tap) {
        card->PointerPressed(QPointF(540, 900));
        card->PointerReleased(QPointF(540, 900));
        return;
    }
    const double dx = g == Gesture::SwipeLeft ? -400 : 400;
    card->PointerPressed(QPointF(540, 900));
    card->PointerMoved(QPointF(540 + dx / 2, 910));
    card->PointerMoved(QPointF(540 + dx, 920));
    card->PointerReleased(QPointF(540 + dx, 920));
}

TEST_P(GameScene, AGestureDuringAChangeIsKeptForWhenItEnds)
{
    struct Case {
        const char *label;
        Gesture gesture;
        int framesIntoTheChange; // during the fly-out, or the turn
        int side;                // where the next fly-out goes: -1 left, 1 right, 0 either
    };
    // At 60 frames a second, 3 and 5 frames are 0.05 s and about 0.08 s into the change, 28 and 30
    // about 0.47 s and 0.5 s. With the 0.4 s turn set below, the change must still be running at
    // the latest of these, which is asserted before the gesture.
    const Case cases[] = {
        {"tap while flying out", Gesture::Tap, 3, 0},
        {"tap while turning", Gesture::Tap, 30, 0},
        {"swipe left while flying out", Gesture::SwipeLeft, 5, -1},
        {"swipe right while turning", Gesture::SwipeRight, 28, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own device, so the card counts start from zero and no held gesture
        // carries over from the case before.
        TestDevice local{"held", 31};
        chooseSession(local, QString::fromLatin1(GetParam().recordName), {QStringLiteral("friends")});
        ASSERT_TRUE(local.loadScene(GetParam().sceneIndex, 2));
        auto *g = local.find<SimpleGameBase>("game");
        auto *k = local.find<Card>("cardLogic");
        ASSERT_TRUE(g && k);
        k->setProperty("animationIntroTime", 0.4f);
        // The first card is only brought to rest. The change under test is the second one, where a
        // card on the table has to fly out before the next one turns.
        g->CallNextQuestion();
        settle(local, g);
        g->CallNextQuestion();
        ASSERT_EQ(g->viewedCards(), 2);
        for (int i = 0; i < c.framesIntoTheChange; ++i) {
            local->step(1.0 / 60.0);
        }
        ASSERT_TRUE(g->animating());
        perform(k, c.gesture);
        // A second gesture in the same change is the same one request.
        perform(k, c.gesture);
        EXPECT_EQ(g->viewedCards(), 2) << "nothing is dealt over a change";
        EXPECT_TRUE(g->hasHeldGesture());
        int frames = 0;
        // The limit of 300 frames, 5 s, keeps a change that never ends from hanging the test; the
        // assertion after the loop reports it.
        while (g->animating() && frames < 300) {
            local->step(1.0 / 60.0);
            ++frames;
        }
        // The change must first be seen to end with the count still at 2, since the kept request
        // is dealt one frame later and not in the frame that ends the change.
        ASSERT_FALSE(g->animating());
        // The kept request deals on the next frame: the next change starts.
        local->step(1.0 / 60.0);
        EXPECT_EQ(g->viewedCards(), 3);
        EXPECT_TRUE(g->animating());
        EXPECT_FALSE(g->hasHeldGesture());
        // One more frame, so that the flying card has left its place and its x has a sign to
        // check.
        local->step(1.0 / 60.0);
        const double x = k->frontPosition().x();
        if (c.side != 0) {
            // Multiplying by the side lets one check serve both directions: a card at x -40 with
            // side -1 gives 40. Taps have side 0 and skip it, since they name no direction.
            EXPECT_GT(x * c.side, 0.0) << "the card flies out to the side of the kept swipe";
        }
        settle(local, g);
        // The gesture was performed twice, so a count of 4 here would mean that both had been
        // kept.
        EXPECT_EQ(g->viewedCards(), 3) << "one kept request, one card";
        EXPECT_FALSE(g->hasHeldGesture());
    }
}

TEST_P(GameScene, TheTableIsNeverEmptyAndTheTurnStaysInsideTheCardArea)
{
    // A turn of 0.4 s spans about 24 frames, enough to look at the faces at many angles.
    open({"friends"}, 0.4f);
    deal();
    auto *view = dev.find<QQuickItem>("card");
    auto *front = dev.find<QQuickItem>("cardFront");
    auto *back = dev.find<QQuickItem>("cardBack");
    ASSERT_TRUE(view && front && back);
    // The area is in the view's own coordinates. Both faces are mapped into the same coordinates
    // before they are compared with it.
    const QRectF area(0, 0, view->width(), view->height());
    // A swipe to the left: dragged, released, flown out, the next one turned.
    card->OnBeginDrag(QPointF(700, 900));
    card->OnDrag(QPointF(500, 920));
    EXPECT_TRUE(back->isVisible()) << "the next card waits under the dragged one";
    card->OnDrag(QPointF(300, 940));
    card->OnEndDrag(QPointF(300, 940));
    ASSERT_TRUE(game->animating());
    int frames = 0;
    bool turned = false;
    while (game->animating() && frames < 120) {
        dev->step(1.0 / 60.0);
        ++frames;
        // The front counts as being on the table only if it is visible, not fully transparent and
        // overlaps the card area. In every frame where that fails, the back has to be visible, or
        // the table would look empty.
        const bool frontOnTable = front->isVisible() && front->opacity() > 0.0 &&
                                  front->mapRectToItem(view, front->boundingRect()).intersects(area);
        EXPECT_TRUE(back->isVisible() || frontOnTable) << "frame " << frames;
        // While turning (the front at its place) no face reaches past the
        // card's own outline.
        const bool frontTurning =
            front->isVisible() && card->frontPosition() == QPointF(0, 0) && card->frontEulerAngles().y() != 180.0f;
        for (QQuickItem *face : {back, front}) {
            // The front is left out while it is dragged or flying, because it then leaves the
            // outline as intended. The back is checked in every frame in which it is visible.
            if (!face->isVisible() || (face == front && !frontTurning)) {
                continue;
            }
            const QRectF r = face->mapRectToItem(view, face->boundingRect());
            // Half a unit on each side absorbs rounding in the mapped rectangle.
            EXPECT_TRUE(area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r))
                << face->objectName().toStdString() << " frame " << frames << ": " << r.x() << "," << r.y() << " "
                << r.width() << "x" << r.height();
        }
        turned = turned || frontTurning || card->backEulerAngles().y() > 1.0f;
    }
    // Guards the loop against passing for nothing: if no face had been seen turning, the outline
    // check would have missed the very phase it is meant for.
    EXPECT_TRUE(turned);
    EXPECT_FALSE(game->animating());
    EXPECT_EQ(game->viewedCards(), 2);
}

TEST_P(GameScene, TheFirstCardShowsTheSwipeHintOnceUntilTheFirstSwipe)
{
    open({"friends"});
    auto *hint = dev.find<SwipeHint>("swipeHint");
    auto *front = dev.find<QQuickItem>("cardFront");
    ASSERT_TRUE(hint && front);
    for (int i = 0; i < 10; ++i) {
        dev->step();
    }
    EXPECT_FALSE(hint->active()) << "no card yet";
    deal();
    dev->step();
    ASSERT_TRUE(hint->active());
    // The mark is stored as soon as the hint shows, not when the player swipes, so a game left
    // without a swipe counts as seen too.
    EXPECT_EQ(dev->store().getString(QStringLiteral("FTUE_CARD_SWIPE")), QStringLiteral("viewed"));
    // Over one period the card is nudged to the left and comes back.
    double reach = 0;
    // 100 frames are about 1.7 s. The nudge stays between -1 and 0, so the card is only ever
    // pushed to the left.
    for (int i = 0; i < 100; ++i) {
        dev->step(1.0 / 60.0);
        EXPECT_LE(hint->nudge(), 0.0);
        EXPECT_GE(hint->nudge(), -1.0);
        // This reads the x of the item on screen, while frontPosition is the pose the Card keeps.
        // The hint may move only the first; the pose is checked after the loop.
        reach = std::min(reach, front->x());
    }
    EXPECT_LT(reach, -40.0) << "the face itself moves";
    EXPECT_EQ(card->frontPosition(), QPointF(0, 0)) << "the card's own pose is untouched";

    // The first drag ends it for good.
    card->OnBeginDrag(QPointF(500, 900));
    // A drag of 30 units is enough to end the hint, and it does so before the finger lifts.
    card->OnDrag(QPointF(470, 900));
    dev->step();
    EXPECT_FALSE(hint->active());
    EXPECT_EQ(hint->nudge(), 0.0);
    card->OnEndDrag(QPointF(470, 900));
    // Sixty more frames would reveal a hint that had only paused during the drag, or a face left
    // off its place.
    for (int i = 0; i < 60; ++i) {
        dev->step();
    }
    EXPECT_FALSE(hint->active());
    EXPECT_EQ(front->x(), 0.0);

    // Seen: the next game's first card shows no hint.
    open({"friends"});
    // The second open loaded a new scene, so the old hint pointer must not be used any more. The
    // device is the same one, and with it the stored mark.
    hint = dev.find<SwipeHint>("swipeHint");
    ASSERT_NE(hint, nullptr);
    deal();
    for (int i = 0; i < 30; ++i) {
        dev->step();
        EXPECT_FALSE(hint->active());
    }
}

TEST_P(GameScene, ATapOnTheFirstCardEndsTheSwipeHintToo)
{
    open({"friends"});
    deal();
    dev->step();
    auto *hint = dev.find<SwipeHint>("swipeHint");
    // The hint has to be showing before the tap; otherwise its absence afterwards would prove
    // nothing.
    ASSERT_TRUE(hint && hint->active());
    card->OnPointerClick();
    dev->step();
    EXPECT_FALSE(hint->active());
    settle(dev, game);
    EXPECT_EQ(game->viewedCards(), 2);
    // The hint appeared one frame after the first card was dealt, so the second card gets the same
    // extra frame before the check.
    dev->step();
    EXPECT_FALSE(hint->active()) << "only the first card shows it";
}

TEST_P(GameScene, BackAsksAndThenGoesHome)
{
    open({"friends"});
    deal();
    auto *back = dev.find<BackButton>("backButton");
    ASSERT_NE(back, nullptr);
    DialogManager *dialogs = DialogManager::instance(&dev.device());
    ASSERT_NE(dialogs, nullptr) << "the scene carries the shared dialog host";

    // Staying keeps the game as it was.
    back->CallBackButton();
    // The QPointer turns null when the dialog is deleted, so the later isNull check shows that it
    // is really destroyed and not merely hidden.
    QPointer<Dialog> ask = dialogs->showingDialog();
    ASSERT_FALSE(ask.isNull());
    EXPECT_EQ(ask->message(),
              TextMeshProID::convertForItem(LanguagesMng::of(dev.device()).GetText(u"GAME_LEAVE_TEXT"), ask->textUI));
    EXPECT_EQ(ask->visibleButtonCount(), 2);
    dev->advance(1.0);
    // Option 1 stays in the game and option 2, pressed further down, leaves it.
    ask->PressOption(1);
    dev->advance(1.0);
    EXPECT_TRUE(ask.isNull());
    EXPECT_EQ(dev->service<SceneHost>().currentSceneIndex(), GetParam().sceneIndex);
    EXPECT_EQ(game->viewedCards(), 1);

    // Leaving goes home.
    back->CallBackButton();
    ask = dialogs->showingDialog();
    ASSERT_FALSE(ask.isNull());
    dev->advance(1.0);
    ask->PressOption(2);
    // The scene change takes some frames, so the loop waits for index 0, the home scene, for at
    // most 120 steps. The game, card and back pointers belong to the scene being left and are not
    // used after this.
    for (int i = 0; i < 120 && dev->service<SceneHost>().currentSceneIndex() != 0; ++i) {
        dev->step();
    }
    EXPECT_EQ(dev->service<SceneHost>().currentSceneIndex(), 0);
}

// One single-device session played leg by leg: each leg opens the game
// scene with its categories (a changed choice between legs) and deals its
// cards, each to rest; a negative count is that many cards past a whole
// pass of the first category's deck.
struct Leg {
    // The first entry matters for a negative count, which is measured against that category's deck
    // alone.
    QStringList categories;
    int cards;
};

struct Played {
    QStringList dealt;
    // Cards whose face had been prepared before they were dealt.
    int prepared = 0;
    // The memory of every category played, after the last leg.
    QMap<QString, QList<qint64>> memory;
};

// Plays all legs on one device, so the cards remembered in one leg still count in the next
// although the scene is loaded anew. Both runs of a comparison build the device with the same
// arguments; otherwise their deals could not be compared. It returns a value, which rules out the
// ASSERT_ macros, so a missing object is reported with ADD_FAILURE and the part played so far is
// returned.
Played playLegs(const SceneCase &scene, const QList<Leg> &legs, bool prepare)
{
    TestDevice dev{"prepared", 91};
    Played out;
    GameFileLoader &loader = dev->service<GameFileLoader>();
    for (const Leg &leg : legs) {
        chooseSession(dev, QString::fromLatin1(scene.recordName), leg.categories);
        EXPECT_TRUE(dev.loadScene(scene.sceneIndex, 2));
        auto *game = dev.find<SimpleGameBase>("game");
        auto *card = dev.find<Card>("cardLogic");
        if (!game || !card) {
            ADD_FAILURE() << "no game or card";
            return out;
        }
        card->setProperty("animationIntroTime", 0.05f);
        game->setPrepareNextCard(prepare);
        // Subtracting the negative count adds it: -2 gives the deck's size plus 2, enough to go
        // past the end of the deck.
        const int cards = leg.cards >= 0
                              ? leg.cards
                              : static_cast<int>(loader.loadedCards(leg.categories.first()).size()) - leg.cards;
        for (int i = 0; i < cards; ++i) {
            // Has to be read before the request, because after the deal the card may already hold
            // the text prepared for the one that follows.
            const QString preparedBefore = card->preparedText();
            game->CallNextQuestion();
            settle(dev, game);
            const SimpleCardInGameData &dealt = game->currentQuestion();
            out.dealt.append(dealt.text);
            // Counts a card only if the prepared text is the one that was dealt. A face prepared
            // and then replaced by another card adds nothing.
            out.prepared += !preparedBefore.isEmpty() && preparedBefore == dealt.text ? 1 : 0;
            // The top card shows the card the deck gave.
            EXPECT_EQ(card->questionText(), dealt.text) << i;
            auto *shown = dev.find<QQuickItem>("questionText");
            EXPECT_TRUE(shown && shown->property("text").toString() == dealt.text) << i;
            // Shown: remembered once. Prepared next: not remembered.
            const QList<qint64> memory = loader.questionHashes(dealt.categoryName);
            EXPECT_EQ(memory.count(GameFileLoader::GatCardTextHash(dealt.text)), 1) << i;
            if (!prepare) {
                EXPECT_TRUE(card->preparedText().isEmpty()) << i;
            }
            // The prepared text does not tell its category, so its hash is looked up in every
            // category of the leg. If it were remembered this early, a leg ending here would mark
            // a card as seen that was never shown.
            if (!card->preparedText().isEmpty()) {
                for (const QString &c : leg.categories) {
                    EXPECT_FALSE(loader.IsCardOnHashList(c, GameFileLoader::GatCardTextHash(card->preparedText())))
                        << i;
                }
            }
        }
        // Read again after each leg, but only for that leg's categories. In a run of friends, then
        // friends and travel, then travel, the friends entry keeps its reading from the second
        // leg.
        for (const QString &c : leg.categories) {
            out.memory[c] = loader.questionHashes(c);
        }
    }
    return out;
}

TEST_P(GameScene, PreparingTheNextFaceDealsAndRemembersExactlyAsWithout)
{
    struct Case {
        const char *label;
        QList<Leg> legs;
    };
    const QList<Case> cases{
        {"quit mid-way", {{{"friends"}, 6}}},
        {"categories changed mid-way", {{{"friends"}, 4}, {{"friends", "travel"}, 5}, {{"travel"}, 2}}},
        {"past a whole pass", {{{"travel"}, -2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The two runs differ only in the prepare flag, so any difference in the cards dealt or
        // remembered comes from the preparing.
        const Played with = playLegs(GetParam(), c.legs, true);
        const Played without = playLegs(GetParam(), c.legs, false);
        EXPECT_EQ(with.dealt, without.dealt);
        EXPECT_EQ(with.memory, without.memory);
        EXPECT_EQ(without.prepared, 0);
        // Not prepared: the first card of each leg, and the card after the
        // order or the deck is reshuffled.
        int unprepared = static_cast<int>(c.legs.size());
        // The six cards of the first case allow 1 unprepared, so at least 5 must match. The eleven
        // cards over three legs allow 3, so at least 8. The whole pass allows 1 + 2 = 3.
        for (const Leg &leg : c.legs) {
            unprepared += leg.cards < 0 ? 2 : 0;
        }
        EXPECT_GE(with.prepared, static_cast<int>(with.dealt.size()) - unprepared);
        EXPECT_GT(with.prepared, 0);
    }
}

// The label serves as the name of each instance, so it has to be unique and made of characters
// that googletest accepts in test names.
INSTANTIATE_TEST_SUITE_P(BothGames, GameScene,
                         ::testing::Values(SceneCase{"NHIE", kNhieScene, "NHIEGame", "NHIE"},
                                           SceneCase{"MLT", kMltScene, "MLTGame", "MLT"}),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
