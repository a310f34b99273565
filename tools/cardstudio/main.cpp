// cardstudio: the content team's desktop tool: the card editor, the sticker
// editor and the post mock-up creator in one window.
//
//   cardstudio [--cards FILE] [--stickers FILE] [--scene Cards|Stickers|Post]
//              [--screenshot FILE] [--size WxH]
//
// --screenshot renders the window offscreen once it has settled, writes a PNG
// and exits (for looking at the screens).

#include "GameTypes.h"
#include "Studio.h"
#include "StudioWindow.h"
#include "engine/core/Device.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQuickStyle>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The application object comes first and so is destroyed last, after the window, the studio
    // and the device declared below it.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Card Studio"));
    QGuiApplication::setOrganizationName(QStringLiteral("PartyCards"));
    // The Qt Quick Controls style has to be chosen before any QML that imports the controls is
    // loaded, which is why it is set ahead of the window.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Card, sticker and post authoring"));
    parser.addHelpOption();
    QCommandLineOption cardsOpt(QStringLiteral("cards"), QStringLiteral("Card file to open."), QStringLiteral("FILE"));
    QCommandLineOption stickersOpt(QStringLiteral("stickers"), QStringLiteral("Sticker catalogue to open."),
                                   QStringLiteral("FILE"));
    QCommandLineOption sceneOpt(QStringLiteral("scene"), QStringLiteral("Cards, Stickers or Post."),
                                QStringLiteral("NAME"), QStringLiteral("Cards"));
    QCommandLineOption cardOpt(QStringLiteral("open-card"), QStringLiteral("Open the card window on card N (-1: new)."),
                               QStringLiteral("N"));
    QCommandLineOption stickerOpt(QStringLiteral("open-sticker"),
                                  QStringLiteral("Open the sticker window on sticker N (-1: add)."),
                                  QStringLiteral("N"));
    QCommandLineOption shotOpt(QStringLiteral("screenshot"), QStringLiteral("Write a PNG of the window and exit."),
                               QStringLiteral("FILE"));
    QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("Window size WxH."), QStringLiteral("WxH"),
                               QStringLiteral("1400x900"));
    parser.addOptions({cardsOpt, stickersOpt, sceneOpt, cardOpt, stickerOpt, shotOpt, sizeOpt});
    // Ends the program here by itself on --help or on an option it does not know.
    parser.process(app);

    registerGameTypes();
    engine::DeviceOptions options;
    options.name = QStringLiteral("cardstudio");
    options.persistent = false;
    // The studio keeps using this device, and the window holds references to both, so they are
    // declared in that order and destroyed in reverse.
    engine::Device device(options);
    Studio studio(device);
    // A file that fails to load is reported on stderr, but the studio still opens.
    if (parser.isSet(cardsOpt) && !studio.cards()->loadFile(parser.value(cardsOpt))) {
        std::fprintf(stderr, "%s\n", qPrintable(studio.cards()->lastError()));
    }
    if (parser.isSet(stickersOpt) && !studio.stickers()->loadFile(parser.value(stickersOpt))) {
        std::fprintf(stderr, "%s\n", qPrintable(studio.stickers()->lastError()));
    }
    // An unknown scene name changes nothing, so the window opens on Cards.
    studio.ChangeSceneByName(parser.value(sceneOpt));
    // Opened after the files are loaded, so that N refers to the file given on the command line.
    if (parser.isSet(cardOpt)) studio.cards()->setup(parser.value(cardOpt).toInt());
    if (parser.isSet(stickerOpt)) studio.stickers()->setup(parser.value(stickerOpt).toInt());

    // "1400x900" splits into 1400 and 900. A missing or non-numeric part becomes 0, since value()
    // gives an empty string past the end and toInt() gives 0 for it.
    const QStringList wh = parser.value(sizeOpt).split(QLatin1Char('x'));
    StudioWindow window(device, studio);
    if (!window.create(QSize(wh.value(0).toInt(), wh.value(1).toInt()))) return 1;
    if (parser.isSet(shotOpt)) {
        // The screenshot steps the frames itself, so this path returns without entering the
        // application's event loop; the exit code tells whether the PNG was written.
        const bool ok = window.screenshot(parser.value(shotOpt));
        return ok ? 0 : 1;
    }
    window.show();
    return app.exec();
}
