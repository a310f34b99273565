// The post mock-up creator: picture loading, the attached picture's frame,
// and a saved screenshot that never shows the control panel.
#include "PostMockup.h"
#include "Studio.h"
#include "StudioWindow.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QTemporaryDir>

namespace {

using testing_support::TestDevice;

// Pixels of the panel's own colour.
int panelPixels(const QImage &image)
{
    // Normalising the format first gives every pixel a 0xffRRGGBB layout, so the mask only has to
    // drop the alpha byte before the comparison, whatever format the grab or the saved file came
    // in.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) n += (rgb.pixel(x, y) & 0xFFFFFF) == 0x241446;
    }
    return n;
}

TEST(PostMockupTest, FrameFollowsThePictureWithinItsLimits)
{
    // The height follows the picture's aspect ratio: 800 * 200 / 100 = 1600, above the limit, so
    // 1400 comes back.
    EXPECT_EQ(PostMockup::frameHeightFor(800, QSize(100, 200)), 1400); // 1600 clamped
    EXPECT_EQ(PostMockup::frameHeightFor(800, QSize(200, 100)), 400);
    // A default QSize is invalid (-1 by -1), and no picture must mean no frame instead of a
    // negative height.
    EXPECT_EQ(PostMockup::frameHeightFor(800, QSize()), 0);
}

TEST(PostMockupTest, PicturesLoadOnlyFromPngOrJpegFiles)
{
    testing_support::TestApp::ensure();
    TestDevice dev("post", 1);
    Studio studio(dev.device());
    PostMockup *post = studio.post();
    QTemporaryDir tmp;
    const QString png = QDir(tmp.path()).filePath(QStringLiteral("tall.png"));
    QImage(100, 200, QImage::Format_RGB32).save(png);
    const QString text = QDir(tmp.path()).filePath(QStringLiteral("not.png"));
    // The name ends in .png but the content is text, so loading has to fail on what the file
    // holds, not on its extension.
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();

    // The width is set before the load because the frame height checked below is derived from it.
    post->setFrameWidth(800);
    EXPECT_FALSE(post->loadImage(QDir(tmp.path()).filePath(QStringLiteral("missing.png"))));
    EXPECT_FALSE(post->loadImage(text));
    EXPECT_FALSE(post->imageShown());
    EXPECT_TRUE(post->loadImage(png));
    EXPECT_TRUE(post->imageShown());
    EXPECT_EQ(post->frameHeight(), 1400);
    EXPECT_TRUE(post->loadProfile(png));
    EXPECT_FALSE(post->loadProfile(text));
    // The rejected text file leaves the profile picture that was loaded before it in place.
    EXPECT_EQ(post->profilePicture(), QUrl::fromLocalFile(png));
    post->toggleImage(false);
    EXPECT_FALSE(post->imageShown());
    post->reset();
    EXPECT_TRUE(post->profilePicture().isEmpty());
    EXPECT_EQ(post->resetCount(), 1);
}

TEST(PostMockupTest, TheScreenshotLeavesThePanelOut)
{
    testing_support::TestApp::ensure();
    TestDevice dev("post-shot", 1);
    Studio studio(dev.device());
    studio.ChangeSceneByName(QStringLiteral("Post"));
    StudioWindow window(dev.device(), studio);
    ASSERT_TRUE(window.create(QSize(1200, 800)));
    // This shows that the counter does find the panel, without which the zero at the end would
    // prove nothing.
    EXPECT_GT(panelPixels(window.window()->grabWindow()), 10000); // the panel is on screen

    QTemporaryDir tmp;
    const QString out = QDir(tmp.path()).filePath(QStringLiteral("Screenshot.png"));
    bool done = false;
    bool saved = false;
    // The result arrives through a signal, so done tells that an answer came and saved tells what
    // it was.
    QObject::connect(studio.post(), &PostMockup::captured, [&](const QString &, bool ok) {
        done = true;
        saved = ok;
    });
    studio.post()->capture(out);
    // The capture needs frames to run; five are allowed, and the loop stops at the first one that
    // delivers the signal.
    for (int i = 0; i < 5 && !done; ++i) dev->step();
    ASSERT_TRUE(done);
    ASSERT_TRUE(saved);
    // The panel is hidden only for the shot and has to be back by the time the result is reported.
    EXPECT_TRUE(studio.post()->panelVisible());
    const QImage shot(out);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), window.window()->size());
    EXPECT_EQ(panelPixels(shot), 0);
}

} // namespace
