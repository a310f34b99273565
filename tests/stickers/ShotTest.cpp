// A picture of the screen taken by the tools (gameshot) waits for the
// stickers still on their way: a card whose sticker comes from a server
// shows the sticker, not its loading dots.
#include "Data/GameOptionsData.h"
#include "Games/SimpleGameBase.h"
#include "HttpStandIn.h"
#include "Settings/SettingsSave.h"
#include "StickerPixels.h"
#include "Stickers/Sticker.h"
#include "Stickers/StickerStore.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

namespace {

using stickertest::whitePixels;
using testing_support::TestDevice;

// Every shipped sticker, served under its catalogue address the way the
// route says (its body is the sticker's bytes).
void serveShippedStickers(HttpStandIn &server, StandInRoute route)
{
    const QString root = QStringLiteral(":/packaged/Stickers/");
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        route.body = f.readAll();
        server.route('/' + path.mid(root.size()).toUtf8(), route);
    }
}

// One NHIE card dealt the way gameshot deals it, on a 540 x 960 window;
// the sticker's place on screen and a picture of it while it loads.
struct DealtCard {
    QRect stickerArea;
    QImage whileLoading;
};

DealtCard dealWhileTheStickerLoads(const QString &stickerServer)
{
    DealtCard out;
    TestDevice dev("shot-twin", 7);
    dev->store().setString(QStringLiteral("LANGUAGE"), QStringLiteral("ENG"));
    dev->service<StickerStore>().setBaseUrl(QUrl(stickerServer));
    QQuickWindow window;
    window.resize(540, 960);
    dev->attachWindow(&window, false);
    auto &options = dev->service<GameOptionsData>();
    options.setSinglePlayer(true);
    EXPECT_TRUE(options.setCurrentGame(QStringLiteral("NHIEGame")));
    EXPECT_TRUE(options.selectCategory(QStringLiteral("party")));
    EXPECT_TRUE(dev.loadScene(4));
    dev->advance(0.5);
    auto *game = dev->findObject<SimpleGameBase>(QStringLiteral("game"));
    auto *view = dev.find<QQuickItem>(QStringLiteral("cardSticker"));
    auto *sticker = dev.find<Sticker>(QStringLiteral("cardStickerLogic"));
    if (!game || !view || !sticker) {
        ADD_FAILURE() << "no game, sticker or sticker view";
        return out;
    }
    game->CallNextQuestion();
    dev->advance(1.5);
    EXPECT_TRUE(sticker->loadingActive()) << "the sticker is not on its way";
    EXPECT_GT(dev->service<StickerStore>().pending(), 0);
    out.whileLoading = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    out.stickerArea =
        view->mapRectToScene(QRectF(0, 0, view->width(), view->height())).toAlignedRect() & out.whileLoading.rect();
    return out;
}

TEST(StickerShots, GameshotWaitsForAFetchedStickerAndShowsIt)
{
    testing_support::TestApp::ensure();
    HttpStandIn server;
    StandInRoute late;
    late.delayMs = 150;
    serveShippedStickers(server, late);
    HttpStandIn silent; // never answers: the loading dots stay
    StandInRoute never;
    never.never = true;
    serveShippedStickers(silent, never);
    const DealtCard dealt = dealWhileTheStickerLoads(silent.base());
    const QRect area = dealt.stickerArea;
    ASSERT_FALSE(area.isEmpty());
    const int enough = area.width() * area.height() / 50;
    // The check tells the dots from the sticker.
    ASSERT_LT(whitePixels(dealt.whileLoading, area), enough) << "the loading dots look like a sticker";

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("shot.png"));
    QProcess shot;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GAME_STICKERS_URL"), server.base());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    shot.setProcessEnvironment(env);
    shot.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shot.start(QStringLiteral(GAME_BUILD_DIR "/bin/gameshot"),
               {QStringLiteral("--game"), QStringLiteral("NHIEGame"), QStringLiteral("--categories"),
                QStringLiteral("party"), QStringLiteral("--deal"), QStringLiteral("1"), QStringLiteral("--size"),
                QStringLiteral("540x960"), QStringLiteral("--language"), QStringLiteral("ENG"), QStringLiteral("--out"),
                out});
    // The stand-in answers from this test's event loop.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return shot.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(shot.exitCode(), 0);
    EXPECT_GE(server.requests(), 1) << "the sticker was not fetched";
    const QImage image = QImage(out).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(540, 960));
    EXPECT_GT(whitePixels(image, area), enough) << "the shot shows no sticker where the card has one";
    if (qEnvironmentVariableIsSet("STICKER_RENDER_DIR")) {
        image.save(qEnvironmentVariable("STICKER_RENDER_DIR") + QStringLiteral("/gameshot_fetched.png"));
        dealt.whileLoading.save(qEnvironmentVariable("STICKER_RENDER_DIR") + QStringLiteral("/gameshot_loading.png"));
    }
}

} // namespace
