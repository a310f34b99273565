// The checked handle through which a component drives an item's property by
// name: resolved once, a missing, mistyped or read-only name is one logged
// error and a handle that does nothing.

#include "TestDevice.h"

#include "engine/core/ItemProperty.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>

using testing_support::TestApp;
using testing_support::TestDevice;

namespace {

// Gives a test a Text item with properties of several types, one of them read-only and one holding
// no item, next to a fresh device whose log receives what the handles report.
class ItemPropertyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::ensure();
        item = qobject_cast<QQuickItem *>(dev.create("import QtQuick\n"
                                                     "Text { objectName: \"label\"; text: \"a\"\n"
                                                     "  property color tint: \"red\"\n"
                                                     "  readonly property real fixed: 2\n"
                                                     "  property Item other: null }\n"));
        // A fatal failure in SetUp keeps gtest from running the test body, which therefore uses
        // item without a null check.
        ASSERT_NE(item, nullptr);
    }
    // What the handle logged, then forgotten (the device checks for seam
    // errors when it goes).
    QStringList takeErrors()
    {
        // The list is a copy of its own, so clearing the log leaves it intact.
        const QStringList lines = dev->log().texts(engine::LogLevel::Error);
        dev->log().clear();
        return lines;
    }

    TestDevice dev{"handles", 1};
    QQuickItem *item = nullptr;
};

TEST_F(ItemPropertyTest, ResolvesAndDrivesAProperty)
{
    engine::ItemProperty<QString> text;
    ASSERT_TRUE(text.bind(item, "text", &dev->log(), QStringLiteral("Owner")));
    text.set(QStringLiteral("b"));
    EXPECT_EQ(text.get(), QStringLiteral("b"));

    engine::ItemProperty<QColor> tint;
    ASSERT_TRUE(tint.bind(item, "tint", &dev->log(), QStringLiteral("Owner")));
    tint.set(QColor(Qt::blue));
    EXPECT_EQ(tint.get(), QColor(Qt::blue));

    engine::ItemProperty<QQuickItem *> other;
    ASSERT_TRUE(other.bind(item, "other", &dev->log(), QStringLiteral("Owner"))) << "any item pointer";
    other.set(item);
    EXPECT_EQ(other.get(), item);

    engine::ItemProperty<int> format;
    // The last argument says whether the handle must be able to write; false asks for reading
    // alone.
    EXPECT_TRUE(format.bind(item, "textFormat", &dev->log(), QStringLiteral("Owner"), false)) << "an enum reads as int";
    EXPECT_TRUE(takeErrors().isEmpty());
}

TEST_F(ItemPropertyTest, AWrongNameIsOneLoggedErrorAndTheHandleDoesNothing)
{
    struct Case {
        const char *name;
        bool string; // else a real
        bool writable;
        const char *problem;
    };
    // tint exists, yet it is a colour: Qt could convert that to a string, but bind goes by the
    // property's type and refuses. fixed matches in type and fails only because writing is asked
    // for.
    const Case cases[] = {
        {"txet", true, true, "missing"},
        {"tint", true, true, "of another type"},
        {"fixed", false, true, "read-only"},
    };
    for (const Case &c : cases) {
        bool valid = true;
        if (c.string) {
            engine::ItemProperty<QString> h;
            valid = h.bind(item, c.name, &dev->log(), QStringLiteral("Owner"), c.writable);
            // A failed handle still takes calls: set drops the value and get returns a
            // default-constructed one.
            h.set(QStringLiteral("x"));
            EXPECT_EQ(h.get(), QString()) << c.name;
        } else {
            engine::ItemProperty<qreal> h;
            valid = h.bind(item, c.name, &dev->log(), QStringLiteral("Owner"), c.writable);
            h.set(5.0);
        }
        EXPECT_FALSE(valid) << c.name;
        // Taken after the handle was used, so the count of one also shows that calls on a dead
        // handle log nothing more.
        const QStringList errors = takeErrors();
        ASSERT_EQ(errors.size(), 1) << c.name;
        // For txet the line begins with "Seam: Owner needs property 'txet'" and ends with
        // "missing".
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Seam: Owner needs property '%1'").arg(c.name)))
            << qPrintable(errors[0]);
        EXPECT_TRUE(errors[0].contains(QLatin1String("\"label\""))) << "names the item";
        EXPECT_TRUE(errors[0].endsWith(QLatin1String(c.problem))) << qPrintable(errors[0]);
    }
    // Read straight from the item, past the handles, to catch a write that get would not reveal.
    EXPECT_EQ(item->property("text").toString(), QStringLiteral("a")) << "nothing was written";
    EXPECT_EQ(item->property("fixed").toReal(), 2.0);
}

TEST_F(ItemPropertyTest, AnOptionalPropertyMayBeAbsent)
{
    engine::ItemProperty<int> absent;
    // The result is false for absent and mistyped alike; the log tells the two apart.
    EXPECT_FALSE(absent.bindIfPresent(item, "nothing", &dev->log(), QStringLiteral("Owner")));
    EXPECT_TRUE(takeErrors().isEmpty());
    engine::ItemProperty<QString> mistyped;
    EXPECT_FALSE(mistyped.bindIfPresent(item, "tint", &dev->log(), QStringLiteral("Owner")));
    EXPECT_EQ(takeErrors().size(), 1) << "present but of another type is still an error";
}

} // namespace
