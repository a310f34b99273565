/*
 * Pins down when a component's callbacks run as its item is created, hidden, shown, disabled and
 * destroyed. Tests build small QML trees around a Probe, step the device, then read the probe's
 * update count and the shared journal, which the base fixture empties before a test so that whole
 * sequences can be compared.
 */
#include "Probe.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

using testing_support::TestDevice;

namespace {

class Lifecycle : public ProbeTest {};

TEST_F(Lifecycle, AwakeEnableStartUpdateInOrderAndOnlyOnce)
{
    TestDevice dev;
    QObject *root = dev.create(
        "import QtQuick\nimport EngineTest\nItem { Probe { objectName: \"p\"; tag: \"a\"; updates: true } }");
    ASSERT_NE(root, nullptr);
    // Creation runs awake and enable at once; start waits for the first frame.
    EXPECT_EQ(Probe::journal(), (QStringList{"a:awake", "a:enable"}));
    dev->step();
    dev->step();
    // The probe journals its first update alone, so two frames leave one a:update; the count below
    // holds both.
    EXPECT_EQ(Probe::journal(), (QStringList{"a:awake", "a:enable", "a:start", "a:update"}));
    EXPECT_EQ(dev.find<Probe>("p")->updateCount, 2);
}

TEST_F(Lifecycle, HiddenItemDisablesAndStopsUpdatesUntilShownAgain)
{
    TestDevice dev;
    auto *root =
        qobject_cast<QQuickItem *>(dev.create("import QtQuick\nimport EngineTest\nItem { Item { objectName: \"child\"; "
                                              "Probe { objectName: \"p\"; tag: \"c\"; updates: true } } }"));
    auto *probe = dev.find<Probe>("p");
    dev->step();
    ASSERT_EQ(probe->updateCount, 1);

    // Hiding the parent deactivates the component on the child.
    root->setVisible(false);
    // Checked before any frame: hiding the parent takes effect on the component at once.
    EXPECT_FALSE(probe->isActiveAndEnabled());
    dev->advance(0.5);
    EXPECT_EQ(probe->updateCount, 1);
    EXPECT_TRUE(Probe::journal().contains("c:disable"));

    root->setVisible(true);
    dev->step();
    EXPECT_EQ(probe->updateCount, 2);
    // Start runs once per life, not once per activation.
    EXPECT_EQ(Probe::journal().count("c:start"), 1);
    // One for creation and one for the return to view.
    EXPECT_EQ(Probe::journal().count("c:enable"), 2);
}

TEST_F(Lifecycle, ComponentCreatedInactiveIsAwakeButNotEnabledOrStarted)
{
    TestDevice dev;
    dev.create("import QtQuick\nimport EngineTest\nItem { visible: false; Probe { objectName: \"p\"; tag: \"h\"; "
               "updates: true } }");
    dev->advance(0.2);
    // Comparing the whole journal also rules out enable and start after the frames that have
    // passed.
    EXPECT_EQ(Probe::journal(), QStringList{"h:awake"});
    EXPECT_EQ(dev.find<Probe>("p")->updateCount, 0);
}

TEST_F(Lifecycle, DisabledComponentGetsNoUpdate)
{
    TestDevice dev;
    dev.create("import QtQuick\nimport EngineTest\nItem { Probe { objectName: \"p\"; tag: \"d\"; updates: true; "
               "enabled: false } }");
    dev->advance(0.2);
    EXPECT_EQ(dev.find<Probe>("p")->updateCount, 0);
    EXPECT_FALSE(Probe::journal().contains("d:enable"));
}

TEST_F(Lifecycle, DestroyTakesEffectAtEndOfFrameWithDisableThenDestroy)
{
    TestDevice dev;
    // QPointer turns null when the object is deleted, which makes the moment of destruction
    // observable.
    QPointer<QObject> root = dev.create(
        "import QtQuick\nimport EngineTest\nItem { Probe { objectName: \"p\"; tag: \"x\"; updates: true } }");
    auto *probe = dev.find<Probe>("p");
    bool stillThereDuringFrame = false;
    probe->onUpdate = [&]() {
        // The request comes in the middle of the frame and the object must outlive it, since the
        // probe's own update is still on the stack.
        dev->destroyObject(root);
        stillThereDuringFrame = !root.isNull();
    };
    dev->step();
    EXPECT_TRUE(stillThereDuringFrame);
    EXPECT_TRUE(root.isNull());
    const QStringList &j = Probe::journal();
    // Guards the index size - 2 below.
    ASSERT_GE(j.size(), 2);
    EXPECT_EQ(j.at(j.size() - 2), "x:disable");
    EXPECT_EQ(j.last(), "x:destroy");
}

TEST_F(Lifecycle, GetComponentFindsSiblingsOnTheSameItem)
{
    TestDevice dev;
    dev.create("import QtQuick\nimport EngineTest\nItem { Probe { objectName: \"first\"; tag: \"1\" } Probe { "
               "objectName: \"second\"; tag: \"2\" } }");
    auto *second = dev.find<Probe>("second");
    // Asked from the second probe, the lookup returns the one declared first, so it covers the
    // whole item and not just the caller.
    EXPECT_EQ(second->getComponent<Probe>(), dev.find<Probe>("first"));
}

} // namespace
