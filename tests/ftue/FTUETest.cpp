#include "FTUE/FTUEStart.h"
#include "FTUE/FTUEStep.h"
#include "TestDevice.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using testing_support::TestDevice;

namespace {

constexpr double kFrame = 1.0 / 60.0;

QByteArray tutorial(const QByteArray &type, bool single, bool master, double startDelay = 1.0)
{
    return "import QtQuick\nimport Game\nItem { width: 1080; height: 1920\n"
           "  QtObject { id: options; property bool singlePlayer: " +
           QByteArray(single ? "true" : "false") +
           " }\n"
           "  Rectangle { id: play; objectName: \"play\"; x: 100; y: 1500; width: 400; height: 160 }\n"
           "  Rectangle { id: list; objectName: \"list\"; x: 100; y: 300; width: 800; height: 600 }\n"
           "  Item { id: step1; objectName: \"step1\"; anchors.fill: parent; visible: false\n"
           "    FTUEStep { id: s1; objectName: \"s1\"; interactableDelay: 0.5; delayToNextStep: 0.2; "
           "objectsToHighlight: [play, list]; nextStep: s2 } }\n"
           "  Item { id: step2; objectName: \"step2\"; anchors.fill: parent; visible: false\n"
           "    FTUEStep { id: s2; objectName: \"s2\"; interactableDelay: 0.5; objectsToHighlight: [play] } }\n"
           "  FTUEStart { objectName: \"start\"; ftueType: FTUEStart." +
           type + "; gameOptions: options; masterClient: " + (master ? "true" : "false") +
           "; startDelay: " + QByteArray::number(startDelay) + "; ftueKey: \"FTUE_TEST\"; fisrtStep: s1 }\n}\n";
}

int highlightLayers(QQuickItem *step)
{
    int n = 0;
    for (QQuickItem *c : step->childItems()) {
        n += c->objectName() == QLatin1String("ftueHighlight") && c->isVisible() ? 1 : 0;
    }
    return n;
}

struct TypeCase {
    const char *type;
    bool single, master, shows;
};

class FTUETypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(FTUETypes, ShowsOnlyForItsSessionsAndMarksOnlyWhenShown)
{
    const TypeCase c = GetParam();
    TestDevice dev;
    dev.create(tutorial(c.type, c.single, c.master, 0.5));
    dev->advance(0.6, kFrame);
    EXPECT_EQ(dev.find<QQuickItem>("step1")->isVisible(), c.shows);
    EXPECT_EQ(dev->store().hasKey("FTUE_TEST"), c.shows);
}

INSTANTIATE_TEST_SUITE_P(FTUE, FTUETypes,
                         ::testing::Values(TypeCase{"Simple", true, false, true}, TypeCase{"Simple", false, true, true},
                                           TypeCase{"SinglePlayer", true, false, true},
                                           TypeCase{"SinglePlayer", false, false, false},
                                           TypeCase{"Multiplayer", false, false, true},
                                           TypeCase{"Multiplayer", true, false, false},
                                           TypeCase{"MultiplayerMaster", false, true, true},
                                           TypeCase{"MultiplayerMaster", false, false, false},
                                           TypeCase{"MultiplayerMaster", true, true, false},
                                           TypeCase{"MultiplayerGuest", false, false, true},
                                           TypeCase{"MultiplayerGuest", false, true, false},
                                           TypeCase{"MultiplayerGuest", true, false, false}));

class FTUE : public ::testing::Test {
protected:
    void SetUp() override { testing_support::TestApp::ensure(); }
};

TEST_F(FTUE, GuestTutorialWaitsForTheFirstTimeAsGuest)
{
    TestDevice dev;
    auto *root = dev.create(tutorial("MultiplayerGuest", false, true));
    dev->advance(1.2, kFrame);
    EXPECT_FALSE(dev->store().hasKey("FTUE_TEST"));
    dev->destroyNow(root);

    dev.create(tutorial("MultiplayerGuest", false, false));
    dev->advance(1.2, kFrame);
    EXPECT_TRUE(dev.find<QQuickItem>("step1")->isVisible());
    EXPECT_EQ(dev->store().getString("FTUE_TEST"), "viewed");
}

TEST_F(FTUE, FirstStepShowsAfterTheDelayWithTheMarkAlreadyWritten)
{
    TestDevice dev;
    dev.create(tutorial("Simple", true, false, 1.0));
    auto *step1 = dev.find<QQuickItem>("step1");
    dev->advance(0.95, kFrame);
    EXPECT_FALSE(step1->isVisible());
    EXPECT_FALSE(dev->store().hasKey("FTUE_TEST"));
    dev->advance(0.1, kFrame);
    EXPECT_TRUE(step1->isVisible());
    EXPECT_EQ(dev->store().getString("FTUE_TEST"), "viewed");
    EXPECT_EQ(highlightLayers(step1), 2);
    EXPECT_EQ(dev.find<FTUEStep>("s1")->canvases.size(), 2);
}

TEST_F(FTUE, HighlightLayersSitAboveTheOverlayOnTheirElements)
{
    TestDevice dev;
    dev.create(tutorial("Simple", true, false, 0.0));
    dev->step(kFrame);
    dev->step(kFrame);
    auto *s1 = dev.find<FTUEStep>("s1");
    ASSERT_EQ(s1->canvases.size(), 2);
    QQuickItem *layer = s1->canvases[0];
    EXPECT_EQ(layer->z(), FTUEStep::kHighlightOrder);
    EXPECT_EQ(layer->position(), QPointF(100, 1500));
    EXPECT_EQ(layer->size(), QSizeF(400, 160));
    EXPECT_EQ(layer->property("sourceItem").value<QQuickItem *>(), dev.find<QQuickItem>("play"));
    EXPECT_TRUE(s1->graphicRaycasters.isEmpty());
}

TEST_F(FTUE, TapsWithinTheInteractableDelayDoNothing)
{
    TestDevice dev;
    dev.create(tutorial("Simple", true, false, 0.0));
    dev->step(kFrame);
    auto *s1 = dev.find<FTUEStep>("s1");
    ASSERT_TRUE(dev.find<QQuickItem>("step1")->isVisible());
    dev->advance(0.4, kFrame);
    s1->CallNextStep();
    dev->advance(0.3, kFrame);
    EXPECT_TRUE(dev.find<QQuickItem>("step1")->isVisible());
    EXPECT_FALSE(dev.find<QQuickItem>("step2")->isVisible());
}

TEST_F(FTUE, ChainedStepsEndWithoutHighlightLayers)
{
    TestDevice dev;
    dev.create(tutorial("Simple", true, false, 0.0));
    dev->step(kFrame);
    auto *step1 = dev.find<QQuickItem>("step1");
    auto *step2 = dev.find<QQuickItem>("step2");
    dev->advance(0.6, kFrame);
    dev.find<FTUEStep>("s1")->CallNextStep();
    dev->advance(0.1, kFrame);
    EXPECT_TRUE(step1->isVisible()) << "waits delayToNextStep";
    dev->advance(0.15, kFrame);
    EXPECT_FALSE(step1->isVisible());
    EXPECT_EQ(highlightLayers(step1), 0);
    EXPECT_TRUE(step2->isVisible());
    EXPECT_EQ(highlightLayers(step2), 1);

    dev->advance(0.6, kFrame);
    dev.find<FTUEStep>("s2")->CallNextStep();
    dev->advance(0.1, kFrame);
    EXPECT_FALSE(step2->isVisible());
    EXPECT_EQ(highlightLayers(step2), 0);
    EXPECT_TRUE(dev.find<FTUEStep>("s2")->canvases.isEmpty());
}

TEST_F(FTUE, SeenTutorialDoesNotComeBackAfterARestart)
{
    TestDevice dev;
    dev.create(tutorial("Simple", true, false, 0.0));
    dev->advance(0.1, kFrame);
    ASSERT_TRUE(dev.find<QQuickItem>("step1")->isVisible());
    dev.restart();
    dev.create(tutorial("Simple", true, false, 0.0));
    dev->advance(0.5, kFrame);
    EXPECT_FALSE(dev.find<QQuickItem>("step1")->isVisible());
    // The developer aid brings it back.
    dev.find<FTUEStart>("start")->DeleteKey();
    EXPECT_FALSE(dev->store().hasKey("FTUE_TEST"));
}

} // namespace
