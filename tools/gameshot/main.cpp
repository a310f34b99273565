// gameshot: opens a game scene on one device with some categories chosen,
// deals cards and writes a PNG of what the player sees.
//
//   gameshot --game NHIEGame --deal 2 --language ENG --out shot.png
//   gameshot --game MLTGame --deal 1 --mid 0.2 --out turning.png
//   gameshot --game NHIEGame --leave --out leave.png

#include "Data/GameOptionsData.h"
#include "GameTypes.h"
#include "Games/SimpleGameBase.h"
#include "Managers/SceneHost.h"
#include "engine/core/Device.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>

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
    QCommandLineOption tipOpt(QStringLiteral("tutorial"),
                              QStringLiteral("Show the first-time tutorial (hidden otherwise)."));
    parser.addOptions({gameOpt, catOpt, dealOpt, midOpt, langOpt, sizeOpt, outOpt, leaveOpt, seedOpt, tipOpt});
    parser.process(app);

    registerGameTypes();
    QTemporaryDir data;
    engine::DeviceOptions options;
    options.name = QStringLiteral("gameshot");
    options.dataDir = data.path();
    options.seed = parser.value(seedOpt).toULongLong();
    engine::Device device(options);
    device.store().setString(QStringLiteral("LANGUAGE"), parser.value(langOpt));

    const QStringList wh = parser.value(sizeOpt).split(QLatin1Char('x'));
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(wh.value(0).toInt(), wh.value(1).toInt());
    device.attachWindow(&window, false);

    auto &session = device.service<GameOptionsData>();
    session.setSinglePlayer(true);
    if (!session.setCurrentGame(parser.value(gameOpt))) {
        std::fprintf(stderr, "no game %s\n", qPrintable(parser.value(gameOpt)));
        return 2;
    }
    for (const QString &c : parser.value(catOpt).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        session.selectCategory(c);
    }
    const int scene = session.currentGame()->gameScene == Scene::MLT ? 5 : 4;
    if (!parser.isSet(tipOpt)) {
        // A shot of the game itself: as on a device that has seen the tips.
        device.store().setString(QStringLiteral("FTUE_NHIE"), QStringLiteral("viewed"));
        device.store().setString(QStringLiteral("FTUE_MLT"), QStringLiteral("viewed"));
    }
    if (!device.service<SceneHost>().loadScene(scene)) {
        return 1;
    }
    device.advance(0.5);
    auto *game = device.findObject<SimpleGameBase>(QStringLiteral("game"));
    if (!game) {
        return 1;
    }
    const int deals = parser.value(dealOpt).toInt();
    for (int i = 0; i < deals; ++i) {
        game->CallNextQuestion();
        if (i + 1 < deals || !parser.isSet(midOpt)) {
            device.advance(1.5);
        }
    }
    if (parser.isSet(midOpt)) {
        device.advance(parser.value(midOpt).toDouble());
    }
    if (parser.isSet(leaveOpt)) {
        if (QObject *back = device.findObject(QStringLiteral("backButton"))) {
            QMetaObject::invokeMethod(back, "CallBackButton");
            device.advance(0.5);
        }
    }
    if (qEnvironmentVariableIsSet("GAMESHOT_DEBUG")) {
        std::fprintf(stderr, "currentCard %d animating %d viewed %d time %.2f\n", game->currentCard(),
                     game->animating(), game->viewedCards(), device.time());
    }
    const bool ok = device.capture(parser.value(outOpt));
    device.shutdown();
    return ok ? 0 : 1;
}
