/*
 * Drives a single question card through its gestures, animations and setup, stepping the device by
 * hand so that the animations move. A drag goes through begin, drag and end and leaves a swipe
 * direction; the release emits that direction's signal, and whether anything is connected to it
 * decides if the card springs back or stays. AnimateOut uses the same direction to choose a side,
 * and AnimateIntro brings the card back face up.
 */
#include "GameTestSupport.h"

#include "Games/SwipeHint.h"
#include "Language/LanguagesMng.h"

using namespace games_test;
using testing_support::TestApp;
using testing_support::TestDevice;

namespace {

// Counts emissions of one of the card's signals.
struct Counter {
    // Connecting is not neutral: a card with something bound to a swipe signal no longer springs
    // back after that swipe. The lambda holds `this`, so a Counter must not be copied or moved,
    // and must be alive whenever the card emits.
    Counter(Card *card, void (Card::*signal)())
    {
        QObject::connect(card, signal, [this]() { ++n; });
    }
    int count() const { return n; }
    int n = 0;
};

// A question card on its own, with no actions bound to its signals.
class LoneCard : public ::testing::Test {
protected:
    // The session is chosen before the card is created, so the card finds its game and category in
    // place. The intro is cut to 0.1 s to fit the 60-step limit of the loops below.
    void SetUp() override
    {
        TestApp::ensure();
        chooseSession(dev, QStringLiteral("NHIEGame"), {QStringLiteral("friends")});
        root = qobject_cast<QQuickItem *>(dev.create("import QtQuick\nimport Game\nItem { QuestionCardView {} }"));
        ASSERT_NE(root, nullptr);
        card = Card::findInTree<Card>(root);
        ASSERT_NE(card, nullptr);
        card->setProperty("animationIntroTime", 0.1f);
        dev->step();
    }

    QPointF front() const { return card->frontPosition(); }
    QQuickItem *backItem() const { return qvariant_cast<QQuickItem *>(card->property("cardBack")); }

    // A card turned face up and at rest.
    void showCard()
    {
        SimpleCardInGameData q;
        q.text = QStringLiteral("Eu nunca perdi um voo.");
        q.categoryColor = QStringLiteral("#123456");
        card->Setup(q);
        bool done = false;
        card->AnimateIntro([&done]() { done = true; });
        // The callback ends the loop early; the cap turns an animation that never finishes into a
        // failure instead of a hang.
        for (int i = 0; i < 60 && !done; ++i) {
            dev->step();
        }
        ASSERT_TRUE(done);
        ASSERT_FALSE(backItem()->isVisible());
    }

    void flyOut()
    {
        bool done = false;
        card->AnimateOut([&done]() { done = true; });
        for (int i = 0; i < 60 && !done; ++i) {
            dev->step();
        }
        ASSERT_TRUE(done);
    }

    TestDevice dev{"card", 5};
    QQuickItem *root = nullptr;
    Card *card = nullptr;
};

struct DragCase {
    double dx;
    Card::SwipingType expected;
};

TEST_F(LoneCard, SwipeThresholdIsATenthOfTheScreenWidth)
{
    // The screen is 1080 wide, so the limit is 108, and 108 itself is still no swipe: 108.5 is the
    // first case to give Right.
    const DragCase cases[] = {
        {0, Card::SwipingType::None},    {108, Card::SwipingType::None},  {108.5, Card::SwipingType::Right},
        {109, Card::SwipingType::Right}, {400, Card::SwipingType::Right}, {-108, Card::SwipingType::None},
        {-109, Card::SwipingType::Left}, {-600, Card::SwipingType::Left},
    };
    for (const DragCase &c : cases) {
        // Each case begins right after the last release, with no frame for the card to travel
        // back, yet its position is still measured from originalPos().
        card->OnBeginDrag(QPointF(500, 800));
        card->OnDrag(QPointF(500 + c.dx, 830));
        EXPECT_EQ(card->swipe(), c.expected) << "dx " << c.dx;
        EXPECT_TRUE(card->dragging());
        // The front follows the finger on both axes.
        EXPECT_EQ(front(), card->originalPos() + QPointF(c.dx, 30)) << "dx " << c.dx;
        card->OnEndDrag(QPointF(500 + c.dx, 830));
        EXPECT_FALSE(card->dragging());
    }
}

TEST_F(LoneCard, ReleasingASwipeWithoutAnActionPutsTheCardBack)
{
    showCard();
    card->OnBeginDrag(QPointF(300, 800));
    card->OnDrag(QPointF(700, 900));
    ASSERT_EQ(card->swipe(), Card::SwipingType::Right);
    ASSERT_NE(front(), card->originalPos());
    // The next card waits face down under the dragged one.
    EXPECT_TRUE(backItem()->isVisible());
    EXPECT_EQ(card->backAnchoredPosition(), QPointF(0, 0));
    EXPECT_EQ(card->backEulerAngles(), QVector3D(0, 0, 0));
    card->OnEndDrag(QPointF(700, 900));
    EXPECT_FALSE(card->dragging());
    EXPECT_FALSE(card->isOut());
    // It springs back: past its place and back onto it, upright, within the
    // spring's time; then it covers the waiting card again.
    double leftmost = front().x();
    // One frame more than the spring's time rounded up, so the loop runs past its end.
    const int frames = static_cast<int>(std::ceil(Card::kSpringBackTime * 60)) + 1;
    for (int i = 0; i < frames; ++i) {
        dev->step(1.0 / 60.0);
        leftmost = std::min(leftmost, front().x());
    }
    // The drag left the card 400 to the right, so a position more than 1 to the left of its place
    // shows that it swung past.
    EXPECT_LT(leftmost, card->originalPos().x() - 1.0);
    EXPECT_EQ(front(), card->originalPos());
    EXPECT_EQ(card->frontEulerAngles(), QVector3D(0, 180, 0));
    EXPECT_FALSE(backItem()->isVisible());
}

TEST_F(LoneCard, TheDraggedCardLeansWithTheFingerUpToALimit)
{
    showCard();
    struct LeanCase {
        double dx;
        float lean;
    };
    // Degrees per canvas width of travel, clockwise to the right.
    const LeanCase cases[] = {
        {0, 0.0f},
        {108, static_cast<float>(108.0 / 1080 * Card::kDragTilt)},
        {-270, static_cast<float>(-270.0 / 1080 * Card::kDragTilt)},
        {900, static_cast<float>(Card::kMaxDragTilt)},
        {-900, static_cast<float>(-Card::kMaxDragTilt)},
    };
    // Within the limit the lean is proportional to the travel: 108 of 1080 gives a tenth of
    // kDragTilt, -270 a quarter of it to the left. At 900 either way the limit decides. The y
    // angle stays at 180, which is face up.
    for (const LeanCase &c : cases) {
        card->OnBeginDrag(QPointF(500, 800));
        card->OnDrag(QPointF(500 + c.dx, 800));
        EXPECT_NEAR(card->frontEulerAngles().z(), c.lean, 1e-4) << c.dx;
        EXPECT_EQ(card->frontEulerAngles().y(), 180.0f) << c.dx;
        card->OnEndDrag(QPointF(500 + c.dx, 800));
        // Nothing is bound to the swipe signals yet, so a long drag ends in a spring back; the
        // reset puts the card in place without waiting for it.
        card->ResetCardPosition();
    }
    // Swiped away, the card leaves from its lean and tilts on from there.
    int swipes = 0;
    // With an action bound the card does not spring back, so the lean at release is still there
    // for AnimateOut to start from.
    QObject::connect(card, &Card::spSwipedLeft, [&swipes]() { ++swipes; });
    card->OnBeginDrag(QPointF(700, 800));
    card->OnDrag(QPointF(400, 800));
    card->OnEndDrag(QPointF(400, 800));
    ASSERT_EQ(swipes, 1);
    const float lean = card->frontEulerAngles().z();
    ASSERT_LT(lean, -1.0f);
    card->AnimateOut();
    // The call alone must not change the tilt, or the card would jerk. The first frame may only
    // carry it further left, hence "not greater".
    EXPECT_EQ(card->frontEulerAngles().z(), lean);
    dev->step(1.0 / 60.0);
    EXPECT_LE(card->frontEulerAngles().z(), lean);
}

TEST_F(LoneCard, TheSwipeHintShowsOnlyInSingleDevicePlay)
{
    auto *hint = Card::findInTree<SwipeHint>(root);
    ASSERT_NE(hint, nullptr);
    dev->service<GameOptionsData>().setSinglePlayer(false);
    showCard();
    for (int i = 0; i < 10; ++i) {
        dev->step();
    }
    EXPECT_FALSE(hint->active()) << "in a room a swipe deals nothing";
    // The key is stored once the hint is active, so time spent in a room does not use the hint up.
    EXPECT_FALSE(dev->store().hasKey(QStringLiteral("FTUE_CARD_SWIPE")));

    dev->service<GameOptionsData>().setSinglePlayer(true);
    // One step is enough for the change of mode to reach a card already on screen; no new Setup is
    // needed.
    dev->step();
    EXPECT_TRUE(hint->active());
    EXPECT_EQ(dev->store().getString(QStringLiteral("FTUE_CARD_SWIPE")), QStringLiteral("viewed"));
}

TEST_F(LoneCard, WhileTheCardChangesTheFingerDoesNotMoveItButItsGesturesCount)
{
    showCard();
    int swipes = 0;
    QObject::connect(card, &Card::spSwipedRight, [&swipes]() { ++swipes; });
    Counter taps(card, &Card::spClick);
    card->AnimateOut();
    // While changing() holds, a drag is still read for its direction and its release still emits,
    // but the position belongs to the animation: `flying` must survive the drag and the release,
    // and only the next frame moves the card on.
    ASSERT_TRUE(card->changing());
    dev->step(1.0 / 60.0);
    const QPointF flying = front();
    card->OnBeginDrag(QPointF(300, 800));
    card->OnDrag(QPointF(700, 800));
    EXPECT_EQ(front(), flying);
    EXPECT_EQ(card->swipe(), Card::SwipingType::Right);
    card->OnEndDrag(QPointF(700, 800));
    EXPECT_EQ(swipes, 1);
    EXPECT_EQ(front(), flying);
    card->OnPointerClick();
    EXPECT_EQ(taps.count(), 1);
    // The card keeps its course: still flying, then out.
    dev->step(1.0 / 60.0);
    EXPECT_NE(front(), flying);
    for (int i = 0; i < 60 && card->changing(); ++i) {
        dev->step(1.0 / 60.0);
    }
    EXPECT_FALSE(card->changing());
    EXPECT_TRUE(card->isOut());
}

TEST_F(LoneCard, ASwipeWithAnActionLeavesTheCardWhereTheFingerLeftIt)
{
    int swipes = 0;
    QObject::connect(card, &Card::spSwipedLeft, [&swipes]() { ++swipes; });
    card->OnBeginDrag(QPointF(700, 800));
    card->OnDrag(QPointF(300, 820));
    card->OnEndDrag(QPointF(300, 820));
    EXPECT_EQ(swipes, 1);
    EXPECT_EQ(front(), card->originalPos() + QPointF(-400, 20));
}

TEST_F(LoneCard, ATapAtTheEndOfADragIsIgnored)
{
    Counter taps(card, &Card::spClick);
    card->OnBeginDrag(QPointF(500, 800));
    // A move of 20 is well under the swipe limit of 108, so it is the drag in progress that blocks
    // the click. After OnEndDrag the same call counts.
    card->OnDrag(QPointF(520, 800));
    card->OnPointerClick();
    EXPECT_EQ(taps.count(), 0);
    card->OnEndDrag(QPointF(520, 800));
    card->OnPointerClick();
    EXPECT_EQ(taps.count(), 1);
}

TEST_F(LoneCard, ThePointerBecomesATapOrADragPastTheThreshold)
{
    // Moves along x plus along y, from the press: up to 12 px is still a tap.
    struct Case {
        QPointF move;
        int taps;
        int swipesLeft;
    };
    // (-6, 6) adds up to 12 and (-7, 6) to 13. The second is a drag, but its 7 along x is far from
    // the 108 a swipe needs, so it emits neither signal.
    const Case cases[] = {
        {{0, 0}, 1, 0},
        {{-6, 6}, 1, 0},    // exactly the threshold: a tap
        {{-7, 6}, 0, 0},    // past it: a drag too short to swipe
        {{-400, 20}, 0, 1}, // a long drag left: a swipe
    };
    Counter taps(card, &Card::spClick);
    Counter swipes(card, &Card::spSwipedLeft);
    for (const Case &c : cases) {
        card->ResetCardPosition();
        taps.n = 0;
        swipes.n = 0;
        const QPointF press(600, 800);
        card->PointerPressed(press);
        card->PointerMoved(press + c.move / 2);
        card->PointerMoved(press + c.move);
        card->PointerReleased(press + c.move);
        EXPECT_EQ(taps.count(), c.taps) << c.move.x() << "," << c.move.y();
        EXPECT_EQ(swipes.count(), c.swipesLeft) << c.move.x() << "," << c.move.y();
        EXPECT_FALSE(card->dragging());
    }
}

TEST_F(LoneCard, RoomPlayUsesTheRoomSignals)
{
    dev->service<GameOptionsData>().setSinglePlayer(false);
    Counter sp(card, &Card::spClick);
    Counter mp(card, &Card::mpClick);
    // The mode is read at the moment of the click, not when the card was built.
    card->OnPointerClick();
    EXPECT_EQ(sp.count(), 0);
    EXPECT_EQ(mp.count(), 1);
}

struct ColourCase {
    const char *text;
    QColor expected;
};

TEST_F(LoneCard, CategoryColourRunsToBlackAndBadTextGivesTransparent)
{
    const QColor transparent(0, 0, 0, 0);
    const ColourCase cases[] = {
        {"#FF0033", QColor(255, 0, 51, 255)},
        {"#00c2ff", QColor(0, 194, 255, 255)},
        {"", transparent},
        {"red", transparent},
        {"#GG0000", transparent},
        {"FF0033", transparent},
        {"#FF003", transparent},
        {"#FF00331", transparent},
        {"# FF003", transparent},
    };
    // Only # and exactly six hex digits, in either case, are taken: #00c2ff gives 0, 194, 255.
    // Passing the text straight to QColor would not do, as it accepts names such as "red". One
    // card takes all the cases in turn, so a bad text must also clear the colour set before it,
    // while the black end stays opaque.
    for (const ColourCase &c : cases) {
        SimpleCardInGameData q;
        q.text = QStringLiteral("x");
        q.categoryColor = QString::fromLatin1(c.text);
        card->Setup(q);
        EXPECT_EQ(card->gradientFrom(), c.expected) << c.text;
        EXPECT_EQ(card->gradientTo(), QColor(0, 0, 0, 255)) << c.text;
    }
}

TEST_F(LoneCard, SetupFillsTheFrontAndLabelsTheCategory)
{
    SimpleCardInGameData q;
    q.text = QStringLiteral("Eu nunca perdi um voo.");
    q.categoryName = QStringLiteral("friends");
    q.category = QStringLiteral("NHIE_CAT_FRIENDS_NAME");
    q.categoryColor = QStringLiteral("#123456");
    card->Setup(q);
    EXPECT_EQ(card->questionText(), q.text);
    EXPECT_FALSE(card->categoryIsLiteral());
    // The label comes from `category`, the icon from `categoryName`. The looked-up text must
    // differ from its key, or a card that just printed the key would pass.
    const QString looked = LanguagesMng::of(dev.device()).GetText(q.category);
    EXPECT_FALSE(looked.isEmpty());
    EXPECT_NE(looked, q.category);
    EXPECT_EQ(card->categoryLabel(), looked);
    EXPECT_TRUE(card->categoryIcon().toString().contains(QStringLiteral("friends")))
        << card->categoryIcon().toString().toStdString();

    // A category the game does not have has no icon.
    q.categoryName = QStringLiteral("nope");
    // The same card is filled again, so the icon from the first Setup has to be dropped.
    card->Setup(q);
    EXPECT_TRUE(card->categoryIcon().isEmpty());
}

TEST_F(LoneCard, AnAICardShowsItsKeyAndThemeLiterally)
{
    dev->service<GameOptionsData>().setAiCategoryName(QStringLiteral("Praia"));
    SimpleCardInGameData q;
    q.text = QStringLiteral("Eu nunca surfei.");
    q.categoryName = QStringLiteral("NHIE_CAT_FRIENDS_NAME");
    q.category = QStringLiteral("NHIE_CAT_FRIENDS_NAME");
    q.isAIQuestion = true;
    // For an AI question the label is `category` as it stands, then " - ", then the theme held in
    // the options.
    card->Setup(q);
    EXPECT_TRUE(card->categoryIsLiteral());
    EXPECT_EQ(card->categoryLabel(), QStringLiteral("NHIE_CAT_FRIENDS_NAME - Praia"));
    // A language switch does not turn it into a looked-up text.
    LanguagesMng::of(dev.device()).ChangeLanguage(QStringLiteral("ENG"));
    EXPECT_EQ(card->categoryLabel(), QStringLiteral("NHIE_CAT_FRIENDS_NAME - Praia"));
}

TEST_F(LoneCard, IntroTurnsTheCardOverAndClearsIsOut)
{
    // Flying out first gives the intro an isOut() to clear and a displaced card to bring back to
    // zero.
    flyOut();
    ASSERT_TRUE(card->isOut());
    bool finished = false;
    card->AnimateIntro([&finished]() { finished = true; });
    // Half way the back is edge-on and then hidden; the front takes over.
    for (int i = 0; i < 60 && !finished; ++i) {
        dev->step();
    }
    EXPECT_TRUE(finished);
    EXPECT_FALSE(card->isOut());
    EXPECT_EQ(card->rotation(), QVector3D(0, 180, 0));
    EXPECT_EQ(card->position(), QVector3D(0, 0, 0));
    auto *frontItem = qvariant_cast<QQuickItem *>(card->property("cardFront"));
    auto *backItem = qvariant_cast<QQuickItem *>(card->property("cardBack"));
    ASSERT_TRUE(frontItem && backItem);
    EXPECT_TRUE(frontItem->isVisible());
    EXPECT_DOUBLE_EQ(frontItem->opacity(), 1.0);
    EXPECT_FALSE(backItem->isVisible());
}

TEST_F(LoneCard, FlyOutGoesLeftAfterALeftSwipe)
{
    for (int round = 0; round < 8; ++round) {
        card->ResetCardPosition();
        card->OnBeginDrag(QPointF(600, 800));
        card->OnDrag(QPointF(300, 800));
        card->OnEndDrag(QPointF(300, 800));
        // The direction outlives the release, and AnimateOut goes by it. No action is bound here,
        // so the flight also has to take over from the spring back.
        ASSERT_EQ(card->swipe(), Card::SwipingType::Left);
        flyOut();
        ASSERT_TRUE(card->isOut());
        // Out to the left and a quarter of the screen up.
        EXPECT_EQ(front(), QPointF(-(880 + 540), -480)) << round;
        // The tilt may land anywhere from -24 to -5 degrees, so it is checked as a range over
        // eight rounds, while the end point, x = -1420 and y = -480, is the same each time.
        const float tilt = card->rotation().z();
        EXPECT_LE(tilt, -5.0f);
        EXPECT_GE(tilt, -24.0f);
    }
}

TEST_F(LoneCard, FlyOutAfterATapGoesEitherWay)
{
    int left = 0;
    int right = 0;
    // A tap leaves no direction, so either side is allowed. At even odds, 24 rounds would all go
    // one way about once in eight million runs.
    for (int round = 0; round < 24; ++round) {
        card->ResetCardPosition();
        card->OnPointerClick();
        ASSERT_EQ(card->swipe(), Card::SwipingType::None);
        flyOut();
        ASSERT_TRUE(card->isOut());
        const QPointF p = front();
        EXPECT_DOUBLE_EQ(p.y(), -480);
        // The comparison is exact: the flight must end at -1420 or 1420 and nowhere between, and
        // the sign of the tilt must agree with the side.
        if (p.x() == -(880 + 540)) {
            ++left;
            EXPECT_LT(card->rotation().z(), 0);
        } else {
            EXPECT_EQ(p.x(), 880 + 540);
            EXPECT_GT(card->rotation().z(), 0);
            ++right;
        }
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
}

} // namespace
