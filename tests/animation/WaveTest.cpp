/*
 * Steps a Wave in 0.05 s frames on a test device and compares its value with samples worked out by
 * hand. A table covers the default swing, the bounce and the delay, and a separate test covers
 * hiding and showing the item that holds the wave.
 */
#include "UI/Animation/Wave.h"
#include "TestDevice.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using testing_support::TestDevice;

namespace {

// The samples are times since the wave appeared, not gaps between them. They must be in rising
// order and multiples of 0.05, as the test only steps forward in frames of that length.
struct WaveCase {
    const char *name;
    QByteArray props;
    // (seconds on screen, expected value)
    std::vector<std::pair<double, double>> samples;
};

const WaveCase kWaves[] = {
    {"SwingRisesAndFallsOverItsPeriod",
     "period: 2",
     {{0.0, 0.0}, {0.5, 0.5}, {1.0, 1.0}, {1.5, 0.5}, {2.0, 0.0}, {3.0, 1.0}}},
    {"BounceArchesDuringItsDutyThenRests",
     "shape: Wave.Bounce; period: 1; duty: 0.5",
     {{0.0, 0.0}, {0.25, 1.0}, {0.5, 0.0}, {0.75, 0.0}, {1.25, 1.0}}},
    {"DelayShiftsTheCycleLater",
     "shape: Wave.Bounce; period: 1; duty: 0.5; delay: 0.25",
     {{0.25, 0.0}, {0.5, 1.0}, {0.75, 0.0}, {0.9, 0.0}, {1.5, 1.0}}},
};

class WaveTable : public ::testing::TestWithParam<WaveCase> {
protected:
    static void SetUpTestSuite() { testing_support::TestApp::ensure(); }
    TestDevice dev{"wave"};
};

// Stepped on the device's frames, the wave is where its shape puts it.
TEST_P(WaveTable, FollowsItsShapeOnTheDevicesFrames)
{
    const WaveCase &c = GetParam();
    auto *root = qobject_cast<QQuickItem *>(
        dev.create("import QtQuick\nimport Game\nItem { Wave { objectName: \"wave\"; " + c.props + " } }\n"));
    ASSERT_NE(root, nullptr);
    auto *wave = dev.find<Wave>("wave");
    ASSERT_NE(wave, nullptr);
    double shown = 0.0;
    for (const auto &[at, expected] : c.samples) {
        // Steps only the time since the last sample. Rounding matters: (0.9 - 0.75) / 0.05 may
        // come out just under 3, and cutting it off would leave the wave a frame behind.
        const int frames = static_cast<int>(std::lround((at - shown) / 0.05));
        for (int i = 0; i < frames; ++i) {
            dev->step(0.05);
        }
        shown = at;
        EXPECT_NEAR(wave->value(), expected, 1e-6) << "at " << at << " s";
    }
    delete root;
}

INSTANTIATE_TEST_SUITE_P(Waves, WaveTable, ::testing::ValuesIn(kWaves),
                         [](const auto &info) { return std::string(info.param.name); });

// Hidden, a wave stops; shown again, its cycle starts over from rest.
TEST(WaveTest, AHiddenWaveStopsAndStartsOverWhenShown)
{
    testing_support::TestApp::ensure();
    TestDevice dev{"wave"};
    auto *root = qobject_cast<QQuickItem *>(
        dev.create("import QtQuick\nimport Game\nItem { Wave { objectName: \"wave\"; period: 2 } }\n"));
    ASSERT_NE(root, nullptr);
    auto *wave = dev.find<Wave>("wave");
    dev->advance(0.5, 0.05);
    EXPECT_NEAR(wave->value(), 0.5, 1e-6);
    root->setVisible(false);
    // Had the wave kept running, these 0.5 s would have taken it from 0.5 to its peak of 1.0.
    dev->advance(0.5, 0.05);
    EXPECT_NEAR(wave->value(), 0.5, 1e-6) << "no motion while hidden";
    root->setVisible(true);
    // Read without a step in between, so the restart happens on showing, not on the next frame.
    EXPECT_NEAR(wave->value(), 0.0, 1e-6);
    dev->advance(1.0, 0.05);
    EXPECT_NEAR(wave->value(), 1.0, 1e-6);
    delete root;
}

} // namespace
