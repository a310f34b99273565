// A dealt card shows an animated sticker of its categories in both games,
// drawn on the card's lower corner.
#include "Data/GameOptionsData.h"
#include "Games/Card.h"
#include "Games/SimpleGameBase.h"
#include "Settings/SettingsSave.h"
#include "StickerPixels.h"
#include "Stickers/Sticker.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

using stickertest::whitePixels;

// Counts the pixels of r whose values differ between a and b. QRect's right() and bottom() are the
// last column and row inside it, hence the <= tests, and an empty rectangle counts 0. Both
// pictures must cover r, so callers clip it to the picture first.
int differing(const QImage &a, const QImage &b, const QRect &r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    }
    return n;
}

// One run of the test: game goes to setCurrentGame and scene to loadScene, so the two have to
// belong together.
struct Case {
    const char *game;
    int scene;
    const char *language;
};

class StickerRender : public ::testing::TestWithParam<Case> {};

TEST_P(StickerRender, StickerOnTheDealtCardAnimates)
{
    const Case c = GetParam();
    testing_support::TestApp::ensure();
    testing_support::TestDevice dev("render", 3);
    // Language and FTUE values go into the store before the scene loads, so they are in place when
    // its objects start.
    dev->store().setString(QStringLiteral("LANGUAGE"), QString::fromLatin1(c.language));
    dev->store().setString(QStringLiteral("FTUE_NHIE"), QStringLiteral("viewed"));
    dev->store().setString(QStringLiteral("FTUE_MLT"), QStringLiteral("viewed"));
    // The shipped stickers, nothing from the network.
    SettingsSave::of(dev.device()).setUseOnlineStickers(false);
    QQuickWindow window;
    window.resize(540, 960);
    dev->attachWindow(&window, false);
    auto &options = dev->service<GameOptionsData>();
    options.setSinglePlayer(true);
    ASSERT_TRUE(options.setCurrentGame(QString::fromLatin1(c.game)));
    ASSERT_TRUE(options.selectCategory(QStringLiteral("party")));
    ASSERT_TRUE(dev.loadScene(c.scene, 5));
    auto *game = dev->findObject<SimpleGameBase>(QStringLiteral("game"));
    ASSERT_TRUE(game);
    game->CallNextQuestion();
    dev->advance(1.5);

    auto *card = dev.find<Card>(QStringLiteral("cardLogic"));
    auto *view = dev.find<QQuickItem>(QStringLiteral("cardSticker"));
    auto *sticker = dev.find<Sticker>(QStringLiteral("cardStickerLogic"));
    ASSERT_TRUE(card && view && sticker);
    ASSERT_FALSE(card->stickerCategories().isEmpty()) << card->questionText().toStdString();
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(sticker->showingError()) << sticker->url().toStdString();
    ASSERT_TRUE(sticker->img()->hasPicture());
    // The sticker is one of the card's categories.
    const QString category = sticker->url().section(QLatin1Char('/'), 0, 0);
    // The category is the address up to its first slash: "party/a.gif" gives "party".
    EXPECT_TRUE(card->stickerCategories().contains(category)) << sticker->url().toStdString();

    const QImage first = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    // The view's rectangle in scene coordinates, rounded outwards to whole pixels and cut to the
    // picture, so the pixel loops stay in range.
    const QRect area = view->mapRectToScene(QRectF(0, 0, view->width(), view->height())).toAlignedRect() & first.rect();
    ASSERT_FALSE(area.isEmpty());
    // More than one pixel in fifty must be near white: over 200 for a 100 x 100 area.
    EXPECT_GT(whitePixels(first, area), area.width() * area.height() / 50) << c.game << " " << c.language;
    dev->advance(0.25);
    const QImage later = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(differing(first, later, area), 100);
    // Outside the sticker the card stays as it was.
    const QRect text(area.left() - area.width(), area.top() - area.height(), area.width() / 2, area.height() / 2);
    // For a 200 x 200 sticker at (300, 600), text is the 100 x 100 square at (100, 400), half a
    // sticker clear of it both ways. One changed pixel there fails the test.
    EXPECT_EQ(differing(first, later, text & first.rect()), 0);
    if (qEnvironmentVariableIsSet("STICKER_RENDER_DIR")) {
        first.save(qEnvironmentVariable("STICKER_RENDER_DIR") + QStringLiteral("/%1_%2.png").arg(c.game, c.language));
    }
}

// The game and language joined name each run, as in NHIEGameENG; test names must be unique and
// hold no spaces.
INSTANTIATE_TEST_SUITE_P(BothGames, StickerRender,
                         ::testing::Values(Case{"NHIEGame", 4, "ENG"}, Case{"MLTGame", 5, "PRT"}),
                         [](const auto &info) { return std::string(info.param.game) + info.param.language; });

} // namespace
