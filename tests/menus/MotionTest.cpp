// The screens' motion, stepped frame by frame: screens fade in when they
// open, lists come in one row after another, held controls ease down and
// back, the tutorial dim eases in.

#include "MenuFixture.h"

#include "FTUE/FTUEStep.h"
#include "Managers/SceneLoader.h"
#include "UI/Animation/EntranceMotion.h"
#include "UI/Animation/PressResponse.h"
#include "UI/CategoryChooseButton.h"
#include "UI/Screens/ChooseGameUI.h"
#include "UI/Screens/GameCategoryManager.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

constexpr double kFrame = 1.0 / 60.0;

class Motion : public MenuFixture {
protected:
    void SetUp() override
    {
        for (const char *key : {"FTUE_HOME", "FTUE_GAMES", "FTUE_CATEGORIES", "FTUE_NHIE", "FTUE_MLT"}) {
            dev->store().setString(QString::fromLatin1(key), QStringLiteral("viewed"));
        }
        dev->window()->resize(540, 960);
        MenuFixture::SetUp();
    }
    void openCategories()
    {
        options().setSinglePlayer(true);
        ASSERT_TRUE(options().setCurrentGame(QStringLiteral("NHIEGame")));
        ASSERT_TRUE(dev.loadScene(3));
    }
    void mouse(QEvent::Type type, QPointF at)
    {
        QQuickWindow *w = dev->window();
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    // The drawn width of an item, in window pixels (its own scale and its
    // parents' included).
    static qreal drawnWidth(QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), 1)).width(); }
    double sceneOpacity() { return dev.scene() ? dev.scene()->opacity() : -1.0; }
};

// Each screen fades in from nothing when it opens, over 200-400 ms of the
// device's frames; the old screen is gone at once.
TEST_F(Motion, EveryScreenEasesInOverItsOwnTimeWhileTheOldOneGoesAtOnce)
{
    options().setSinglePlayer(true);
    ASSERT_TRUE(options().setCurrentGame(QStringLiteral("NHIEGame")));
    for (int index : {2, 3, 0, 1, 4}) {
        SCOPED_TRACE(index);
        if (index == 4) {
            ASSERT_TRUE(options().selectCategory(QStringLiteral("friends")));
        }
        dev->advance(1.0);
        ASSERT_DOUBLE_EQ(sceneOpacity(), 1.0);
        QPointer<QQuickItem> old = dev.scene();
        SceneLoader::self(&dev.device())->LoadSceneFading(index);
        EXPECT_EQ(scene(), index);
        EXPECT_TRUE(old.isNull()) << "the old screen is replaced at once";
        EXPECT_DOUBLE_EQ(sceneOpacity(), 0.0);

        double elapsed = 0.0;
        double previous = 0.0;
        while (sceneOpacity() < 1.0 && elapsed < 1.0) {
            dev->step(kFrame);
            elapsed += kFrame;
            EXPECT_GE(sceneOpacity(), previous) << "never flickers back";
            previous = sceneOpacity();
            if (elapsed < 0.1) {
                EXPECT_LT(sceneOpacity(), 0.9) << "not a cut";
            }
        }
        EXPECT_DOUBLE_EQ(sceneOpacity(), 1.0);
        EXPECT_GE(elapsed, 0.2 - 1e-9);
        EXPECT_LE(elapsed, 0.4 + kFrame);
    }
}

// Every kind of button answers a finger: held, it eases to 0.96 in about
// 100 ms (drawn smaller, not just flagged); let go, it does its job and,
// where it stays on screen, comes back to 1 in about 100 ms.
TEST_F(Motion, HeldControlsEaseDownAndBackUpOnRelease)
{
    struct Case {
        int scene;
        const char *control;
        int sceneAfter; // where the tap leads
    };
    const Case cases[] = {
        {0, "singlePlayerControl", 2}, // a home-screen choice
        {0, "settingsControl", 0},     // a round icon control (opens the settings)
        {2, "gameCard_NHIEGame", 3},   // a game card
        {3, "infoControl", 3},         // a category's info control (opens its card)
        {3, "playControl", 4},         // a pill button
        {4, "backControl", 4},         // the game screen's back (asks first)
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        if (c.scene == 3) {
            openCategories();
            dev->advance(1.0);
            find<GameCategoryManager>("gameCategoryManager")->button(0)->ActivateCategory();
        } else {
            options().setSinglePlayer(true);
            ASSERT_TRUE(dev.loadScene(c.scene));
        }
        dev->advance(1.0);
        auto *control = find<QQuickItem>(c.control);
        ASSERT_NE(control, nullptr);
        // The response sits on the control or on its face inside it.
        QPointer<PressResponse> press = engine::Component::findInTree<PressResponse>(control);
        ASSERT_FALSE(press.isNull());
        // Lists place their rows when polished, just before a frame is drawn.
        for (QQuickItem *p = control; p; p = p->parentItem()) {
            p->ensurePolished();
        }
        QQuickItem *face = press->item();
        const qreal rest = drawnWidth(face);
        const QPointF centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2));

        // A pill in the gradient look also takes its pressed look while held.
        auto *look = control->findChild<QQuickItem *>(QStringLiteral("pillLook"));
        const QVariant restLook = look ? look->property("material") : QVariant();

        mouse(QEvent::MouseButtonPress, centre);
        EXPECT_TRUE(press->pressed());
        if (look) {
            EXPECT_NE(look->property("material").value<QObject *>(), restLook.value<QObject *>());
        }
        dev->advance(0.05);
        EXPECT_LT(press->scale(), 1.0);
        EXPECT_GT(press->scale(), 0.96);
        dev->advance(0.05 + kFrame);
        EXPECT_DOUBLE_EQ(press->scale(), 0.96);
        EXPECT_NEAR(drawnWidth(face) / rest, 0.96, 0.002);

        mouse(QEvent::MouseButtonRelease, centre);
        if (look && c.sceneAfter == c.scene) {
            EXPECT_EQ(look->property("material").value<QObject *>(), restLook.value<QObject *>());
        }
        if (c.sceneAfter == c.scene) {
            ASSERT_FALSE(press.isNull());
            EXPECT_FALSE(press->pressed());
            dev->advance(0.05);
            EXPECT_GT(press->scale(), 0.96);
            EXPECT_LT(press->scale(), 1.0);
            dev->advance(0.05 + kFrame);
            EXPECT_DOUBLE_EQ(press->scale(), 1.0);
            EXPECT_NEAR(drawnWidth(face), rest, 0.01);
        }
        dev->advance(0.5);
        EXPECT_EQ(scene(), c.sceneAfter) << "the tap still does the control's job";
    }
}

// A control that is not on screen takes its end state at once.
TEST_F(Motion, AHiddenControlsPressResponseJumpsToItsEnd)
{
    auto *root = qobject_cast<QQuickItem *>(dev.create(R"(
        import QtQuick
        import Game
        Item { visible: false; PressResponse { objectName: "press" } }
    )",
                                                       dev->sceneLayer()));
    ASSERT_NE(root, nullptr);
    auto *press = dev.find<PressResponse>("press");
    ASSERT_NE(press, nullptr);
    press->setPressed(true);
    EXPECT_DOUBLE_EQ(press->scale(), 0.96);
    press->setPressed(false);
    EXPECT_DOUBLE_EQ(press->scale(), 1.0);
    dev->destroyNow(root);
}

// List rows come in one after another: at any moment an earlier row is
// further along than a later one, and all are in place within 0.8 s.
TEST_F(Motion, ListsComeInWithAStagger)
{
    struct Case {
        int scene;
        const char *list;
    };
    for (const Case &c : {Case{2, "gameList"}, Case{3, "categoryList"}}) {
        SCOPED_TRACE(c.list);
        if (c.scene == 3) {
            openCategories();
        } else {
            options().setSinglePlayer(true);
            ASSERT_TRUE(dev.loadScene(c.scene));
        }
        auto *list = find<QQuickItem>(c.list);
        ASSERT_NE(list, nullptr);
        QList<EntranceMotion *> rows;
        for (QQuickItem *child : list->childItems()) {
            if (auto *e = engine::Component::findInTree<EntranceMotion>(child)) {
                rows << e;
            }
        }
        ASSERT_GE(rows.size(), 2);
        for (EntranceMotion *e : rows) {
            EXPECT_DOUBLE_EQ(e->progress(), 0.0);
            EXPECT_GT(e->offset(), 0.0) << "starts below its place";
        }
        bool sawStagger = false;
        for (double t = 0.0; t < 0.8; t += kFrame) {
            dev->step(kFrame);
            for (int i = 1; i < rows.size(); ++i) {
                EXPECT_GE(rows[i - 1]->progress(), rows[i]->progress()) << "row " << i;
                sawStagger = sawStagger || rows[i - 1]->progress() > rows[i]->progress() + 0.05;
            }
        }
        EXPECT_TRUE(sawStagger) << "the rows are not all moving together";
        for (EntranceMotion *e : rows) {
            EXPECT_DOUBLE_EQ(e->progress(), 1.0);
            EXPECT_DOUBLE_EQ(e->offset(), 0.0);
            EXPECT_DOUBLE_EQ(e->item()->opacity(), 1.0);
        }
    }
}

// The tutorial dim eases in when a tip opens.
TEST_F(Motion, TheTutorialDimEasesIn)
{
    dev->store().deleteKey(QStringLiteral("FTUE_HOME"));
    ASSERT_TRUE(dev.loadScene(0));
    auto shownDim = [this]() -> EntranceMotion * {
        for (FTUEStep *s : dev.scene()->findChildren<FTUEStep *>()) {
            if (s->item() && s->item()->isVisible()) {
                return engine::Component::findInTree<EntranceMotion>(s->item());
            }
        }
        return nullptr;
    };
    EntranceMotion *dim = nullptr;
    for (int i = 0; i < 240 && !dim; ++i) {
        dev->step(kFrame);
        dim = shownDim();
    }
    ASSERT_NE(dim, nullptr);
    QQuickItem *overlay = dim->item();
    EXPECT_LT(overlay->opacity(), 0.2) << "the dim does not snap on";
    dev->advance(0.15);
    EXPECT_GT(overlay->opacity(), 0.2);
    EXPECT_LT(overlay->opacity(), 1.0);
    dev->advance(0.2);
    EXPECT_DOUBLE_EQ(overlay->opacity(), 1.0);
}

// A tip that follows another (a chain of tips on one screen) keeps the screen
// dim instead of easing in again: no flash of the undimmed screen between them.
TEST_F(Motion, AChainedTipKeepsTheScreenDim)
{
    auto *root = qobject_cast<QQuickItem *>(dev.create(R"(
        import QtQuick
        import Game
        Item {
            width: 1080; height: 1920
            Rectangle { id: target; x: 100; y: 300; width: 300; height: 160 }
            TutorialStep { objectName: "firstTip"; text: "one"; highlight: [target]; next: second.step }
            TutorialStep { id: second; objectName: "secondTip"; text: "two"; highlight: [target] }
        }
    )",
                                                       dev->sceneLayer()));
    ASSERT_NE(root, nullptr);
    auto *first = engine::Component::findInTree<FTUEStep>(dev.find<QQuickItem>("firstTip"));
    auto *secondItem = dev.find<QQuickItem>("secondTip");
    ASSERT_TRUE(first && secondItem);
    first->StartStep();
    auto *firstDim = engine::Component::findInTree<EntranceMotion>(first->item());
    ASSERT_NE(firstDim, nullptr);
    EXPECT_LT(firstDim->item()->opacity(), 0.2) << "a tip of its own eases in";
    dev->advance(1.5);
    EXPECT_DOUBLE_EQ(firstDim->item()->opacity(), 1.0);

    first->CallNextStep();
    for (int i = 0; i < 120 && !secondItem->isVisible(); ++i) {
        dev->step(kFrame);
    }
    ASSERT_TRUE(secondItem->isVisible());
    auto *secondDim = engine::Component::findInTree<EntranceMotion>(secondItem);
    ASSERT_NE(secondDim, nullptr);
    EXPECT_DOUBLE_EQ(secondDim->item()->opacity(), 1.0);
    dev->step(kFrame);
    EXPECT_DOUBLE_EQ(secondDim->item()->opacity(), 1.0);
    dev->destroyNow(root);
}

} // namespace
