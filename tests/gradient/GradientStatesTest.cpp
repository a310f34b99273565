/*
 * Loads a small QML scene and steers two state objects, checking which look their images show and
 * what gets painted. Both state objects name the same four looks, so a test can tell a switch
 * between shared looks from a private look made by SetColor. Switches show at once; no frame is
 * stepped between a call and its check.
 */
#include "Shaders/UIGradient/GradientImage.h"
#include "TestDevice.h"
#include "UI/Gradient/GradientSpritesStates.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using testing_support::TestDevice;

namespace {

// The radius of 50 is half the height of 100, so the image is a pill with semicircular ends.
const QByteArray kButtons = R"(import QtQuick
import Game
Item {
    GradientLook { id: normal; objectName: "normal"; color0: "#FF2E88"; color1: "#FF8A00"; angle: 0 }
    GradientLook { id: selected; objectName: "selected"; color0: "#FFFFFF"; color1: "#FFFFFF" }
    GradientLook { id: pressed; objectName: "pressed"; color0: "#800000"; color1: "#804000" }
    GradientLook { id: off; objectName: "off"; color0: "#808080"; color1: "#808080" }
    GradientImage { objectName: "a"; width: 200; height: 100; radius: 50
        GradientSpritesStates { objectName: "sa"; normalMaterial: normal; selectedMaterial: selected; pressedMaterial: pressed; inactiveMaterial: off }
    }
    GradientImage { objectName: "b"; width: 200; height: 100; radius: 50
        GradientSpritesStates { objectName: "sb"; normalMaterial: normal; selectedMaterial: selected; pressedMaterial: pressed; inactiveMaterial: off }
    }
}
)";

class GradientStates : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fatal checks in SetUp keep the test bodies from running, so they can use the four
        // pointers without testing them.
        ASSERT_NE(dev.create(kButtons), nullptr);
        a = dev.find<GradientImage>("a");
        b = dev.find<GradientImage>("b");
        sa = dev.find<GradientSpritesStates>("sa");
        sb = dev.find<GradientSpritesStates>("sb");
        ASSERT_TRUE(a && b && sa && sb);
    }
    GradientLook *look(const char *name) { return dev.find<GradientLook>(name); }

    TestDevice dev;
    GradientImage *a = nullptr, *b = nullptr;
    GradientSpritesStates *sa = nullptr, *sb = nullptr;
};

TEST_F(GradientStates, StartsOnTheNormalLookAndSwitchesInactiveOnlyOnChange)
{
    EXPECT_EQ(a->material(), look("normal"));
    // Counted from here, because giving the image its first look may already have raised the
    // counter; the repeated SetInactive(true) must add nothing.
    const int before = a->materialChanges();
    sa->SetInactive(true);
    sa->SetInactive(true);
    EXPECT_EQ(a->material(), look("off"));
    EXPECT_EQ(a->materialChanges(), before + 1);
    sa->SetInactive(false);
    EXPECT_EQ(a->material(), look("normal"));
}

TEST_F(GradientStates, SelectedAndPressedOnlyWhileActive)
{
    sa->SetSelected(true);
    EXPECT_EQ(a->material(), look("selected"));
    sa->SetPressed(true);
    EXPECT_EQ(a->material(), look("pressed"));
    // Releasing goes back to the normal look, not to the selected one shown before the press.
    sa->SetPressed(false);
    EXPECT_EQ(a->material(), look("normal"));

    sa->SetInactive(true);
    sa->SetSelected(true);
    sa->SetPressed(true);
    EXPECT_EQ(a->material(), look("off"));
}

TEST_F(GradientStates, SetColorGivesEachObjectItsOwnColours)
{
    sa->SetColor(QColor("#00C2FF"), QColor("#7B5CFF"), 90);
    sb->SetColor(QColor("#2ECC71"), QColor("#FFB020"), 45);
    // Fatal, since a shared look would make the colour checks below meaningless.
    ASSERT_NE(a->material(), b->material());
    EXPECT_EQ(a->material()->color0(), QColor("#00C2FF"));
    EXPECT_EQ(a->material()->angle(), 90);
    EXPECT_EQ(b->material()->color0(), QColor("#2ECC71"));
    EXPECT_EQ(b->material()->color1(), QColor("#FFB020"));
    // The shared look is untouched.
    EXPECT_EQ(look("normal")->color0(), QColor("#FF2E88"));
}

TEST_F(GradientStates, ColourSetWhileInactiveShowsWhenActiveAgain)
{
    // The colours are stored while the off look stays on the image, then appear when
    // SetInactive(false) restores the normal state.
    sa->SetInactive(true);
    sa->SetColor(Qt::red, Qt::blue, 0);
    EXPECT_EQ(a->material(), look("off"));
    sa->SetInactive(false);
    EXPECT_EQ(a->material()->color0(), QColor(Qt::red));
}

TEST_F(GradientStates, PaintedPixelsShowTheGradientInsideTheShape)
{
    sa->SetColor(QColor(255, 0, 0), QColor(0, 0, 255), 0);
    QImage img(200, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    a->paint(&p);
    p.end();
    // Corners outside the pill stay clear; the left end is red, the right blue.
    EXPECT_EQ(qAlpha(img.pixel(1, 1)), 0);
    // Sampled 20 pixels in from either end, a tenth of the width: at the left, red is about 0.9 *
    // 255 = 230 and blue about 26, well within the bounds.
    const QColor left = img.pixelColor(20, 50);
    const QColor right = img.pixelColor(180, 50);
    const QColor middle = img.pixelColor(100, 50);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);
    EXPECT_NEAR(middle.red(), middle.blue(), 12);
    EXPECT_EQ(middle.alpha(), 255);
}

} // namespace
