// gameshot: opens a game scene on one device with some categories chosen,
// deals cards and writes a PNG of what the player sees.
//
//   gameshot --game NHIEGame --deal 2 --language ENG --out shot.png
//   gameshot --game MLTGame --deal 1 --mid 0.2 --out turning.png
//   gameshot --game NHIEGame --leave --out leave.png
//   gameshot --game NHIEGame --offer --out offer.png          (the bonus-card offer)
//   gameshot --game MLTGame --offer --offer-adults --out q.png (its 18+ question)
//   gameshot --game NHIEGame --offer --offer-info --out i.png  (a category's info card)
//   gameshot --game NHIEGame --house-ad 2.5 --out clip.png    (the house clip, 2.5 s in)

#include "Ads/HouseAdProvider.h"
#include "Ads/RewardedCategoryManager.h"
#include "Data/GameOptionsData.h"
#include "GameTypes.h"
#include "Games/SimpleGameBase.h"
#include "Managers/GameAds.h"
#include "Managers/SceneHost.h"
#include "Stickers/StickerStore.h"
#include "UI/RVCategoryChooseButton.h"
#include "engine/core/Device.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>

// Sets up a device on a throwaway data folder, picks the game and its categories, loads the scene
// and then drives it as a player would, running time forward after each action so that animations
// get to the wanted point. Language, seed, window and session are in place before the scene loads.
// The deal, leave, offer and house clip steps run in that order on the same scene, so their
// options can be combined. An unknown game ends with code 2, other failures with 1.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption gameOpt(QStringLiteral("game"), QStringLiteral("Record name of the game."),
                               QStringLiteral("NAME"), QStringLiteral("NHIEGame"));
    QCommandLineOption catOpt(QStringLiteral("categories"), QStringLiteral("Comma-separated category keys."),
                              QStringLiteral("KEYS"), QStringLiteral("friends,party"));
    QCommandLineOption dealOpt(QStringLiteral("deal"), QStringLiteral("Cards to deal before the shot."),
                               QStringLiteral("N"), QStringLiteral("1"));
    QCommandLineOption midOpt(QStringLiteral("mid"), QStringLiteral("Seconds into the last card's change to shoot at."),
                              QStringLiteral("S"));
    QCommandLineOption langOpt(QStringLiteral("language"), QStringLiteral("PRT or ENG."), QStringLiteral("CODE"),
                               QStringLiteral("PRT"));
    QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("Window WxH."), QStringLiteral("WxH"),
                               QStringLiteral("1080x1920"));
    QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("PNG file."), QStringLiteral("FILE"),
                              QStringLiteral("gameshot.png"));
    QCommandLineOption leaveOpt(QStringLiteral("leave"), QStringLiteral("Open the leave confirmation."));
    QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("Random seed."), QStringLiteral("N"),
                               QStringLiteral("7"));
    QCommandLineOption offerOpt(QStringLiteral("offer"), QStringLiteral("Open the bonus-card offer."));
    QCommandLineOption adultsOpt(QStringLiteral("offer-adults"),
                                 QStringLiteral("With --offer: pick its 18+ category (the question)."));
    QCommandLineOption infoOpt(QStringLiteral("offer-info"),
                               QStringLiteral("With --offer: open the info card of its first category."));
    QCommandLineOption houseOpt(QStringLiteral("house-ad"),
                                QStringLiteral("Play the house clip and shoot S seconds in."), QStringLiteral("S"));
    parser.addOptions({gameOpt, catOpt, dealOpt, midOpt, langOpt, sizeOpt, outOpt, leaveOpt, seedOpt, offerOpt,
                       adultsOpt, infoOpt, houseOpt});
    parser.process(app);

    registerGameTypes();
    // Declared before the device so that it is destroyed after it. The folder is deleted at the
    // end, so no saved data carries over from one run to the next.
    QTemporaryDir data;
    engine::DeviceOptions options;
    options.name = QStringLiteral("gameshot");
    options.dataDir = data.path();
    // Text that is not a number gives seed 0. With no option each run uses the same seed, 7.
    options.seed = parser.value(seedOpt).toULongLong();
    engine::Device device(options);
    // Written before any service is fetched or scene loaded, so code that reads the language while
    // starting finds the chosen one.
    device.store().setString(QStringLiteral("LANGUAGE"), parser.value(langOpt));

    // The default splits into 1080 and 1920. The separator is a lower-case x, and value() gives an
    // empty string, hence 0, for a part that is not there.
    const QStringList wh = parser.value(sizeOpt).split(QLatin1Char('x'));
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(wh.value(0).toInt(), wh.value(1).toInt());
    device.attachWindow(&window, false);

    auto &session = device.service<GameOptionsData>();
    session.setSinglePlayer(true);
    // Has to succeed before currentGame() is dereferenced below.
    if (!session.setCurrentGame(parser.value(gameOpt))) {
        std::fprintf(stderr, "no game %s\n", qPrintable(parser.value(gameOpt)));
        return 2;
    }
    // Empty parts are dropped, so a trailing comma does no harm and an empty option selects
    // nothing. Spaces are kept as part of a key.
    for (const QString &c : parser.value(catOpt).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        session.selectCategory(c);
    }
    // These numbers are the scene indexes given to the host: 5 for the MLT scene, 4 for every
    // other game.
    const int scene = session.currentGame()->gameScene == Scene::MLT ? 5 : 4;
    if (!device.service<SceneHost>().loadScene(scene)) {
        return 1;
    }
    device.advance(0.5);
    auto *game = device.findObject<SimpleGameBase>(QStringLiteral("game"));
    if (!game) {
        return 1;
    }
    // Zero, or text that is not a number, deals no card and shoots the scene as it opened.
    const int deals = parser.value(dealOpt).toInt();
    for (int i = 0; i < deals; ++i) {
        game->CallNextQuestion();
        // Each deal gets 1.5 s to finish, except the last one when --mid is given. With --deal 3
        // --mid 0.2 the first two cards get 1.5 s each and the third only the 0.2 s added after
        // the loop, so the shot falls inside its change.
        if (i + 1 < deals || !parser.isSet(midOpt)) {
            device.advance(1.5);
        }
    }
    if (parser.isSet(midOpt)) {
        device.advance(parser.value(midOpt).toDouble());
    }
    if (parser.isSet(leaveOpt)) {
        // The method is called by name through the meta-object, so the button's class is not
        // needed here. Without such an object the shot is taken with no confirmation open.
        if (QObject *back = device.findObject(QStringLiteral("backButton"))) {
            QMetaObject::invokeMethod(back, "CallBackButton");
            device.advance(0.5);
        }
    }
    if (parser.isSet(offerOpt)) {
        auto *offer = device.findObject<RewardedCategoryManager>(QStringLiteral("rewardedCategoryManager"));
        if (!offer) {
            return 1;
        }
        offer->ShowSelectCategoryScreen();
        // Runs past the offer's own interactionDelay before any of its buttons is pressed.
        device.advance(offer->interactionDelay + 0.2);
        if (parser.isSet(adultsOpt)) {
            for (RVCategoryChooseButton *b : offer->buttons()) {
                if (b->is18plus()) {
                    b->PressButton();
                }
            }
            device.advance(0.6);
        }
        // The emptiness test guards first(), which must not be called on an empty list.
        if (parser.isSet(infoOpt) && !offer->buttons().isEmpty()) {
            offer->buttons().first()->PressInfo();
            device.advance(0.6);
        }
    }
    if (parser.isSet(houseOpt)) {
        // The clip plays on the media back end's clock: run it and the
        // frames together in real time.
        GameAds *ads = GameAds::self(&device);
        // Either the ads object or its house provider can be null, and both cases end the run
        // instead of giving a picture without the clip.
        HouseAdProvider *house = ads ? ads->houseAd() : nullptr;
        if (!house) {
            std::fprintf(stderr, "no house clip in this run\n");
            return 1;
        }
        // Runs until done() is true or ms have passed. Each round handles pending events for up to
        // 5 ms, then steps the device by the real time since the last round, so a 16 ms round
        // becomes a step of 0.016 s and the scene keeps pace with the clip.
        auto runFor = [&](const std::function<bool()> &done, int ms) {
            QDeadlineTimer deadline(ms);
            QElapsedTimer frame;
            frame.start();
            while (!done() && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                device.step(frame.restart() / 1000.0);
            }
        };
        house->LoadRewardedVideo();
        // Stops early on success or on failure and gives up after 10 s. Which of these happened is
        // not looked at here: the show call below returns false when there is nothing to play.
        runFor([&] { return house->IsRewardedVideoAvailable() || house->failed(); }, 10000);
        if (!ads->ShowRewardedVideo({})) {
            std::fprintf(stderr, "the house clip did not load\n");
            return 1;
        }
        // The condition is never true, so the full time passes: 2.5 becomes 2500 ms of playing.
        runFor([] { return false; }, static_cast<int>(parser.value(houseOpt).toDouble() * 1000));
    }
    if (qEnvironmentVariableIsSet("GAMESHOT_DEBUG")) {
        std::fprintf(stderr, "currentCard %d animating %d viewed %d time %.2f\n", game->currentCard(),
                     game->animating(), game->viewedCards(), device.time());
    }
    // Stickers still on their way are waited for (up to their time limit),
    // so the shot shows them rather than their loading dots.
    StickerStore &stickers = device.service<StickerStore>();
    // The extra second lets each fetch reach its own time limit before this wait gives up. Fetches
    // still pending are only reported, and the shot is taken anyway.
    if (!stickers.settle(stickers.limits().timeoutMs + 1000)) {
        std::fprintf(stderr, "%d sticker fetches still pending\n", stickers.pending());
    }
    const bool ok = device.capture(parser.value(outOpt));
    // The window was declared after the device and would be destroyed before it, so the device is
    // shut down here while the window and the data folder still exist.
    device.shutdown();
    return ok ? 0 : 1;
}
