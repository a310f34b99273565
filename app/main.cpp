/*
 * Starts the game from its command line: it parses the options, builds one device and one window,
 * applies the overrides and loads either a scene or a single QML file. From there it either
 * renders one screenshot and exits, or shows the window and enters the event loop, with a Driver
 * feeding it commands if asked. Overrides are applied before the scene is loaded, so that the
 * scene starts with them in place. The exit code is 2 for a bad scene index and 1 when loading or
 * capturing fails.
 */
#include "ChatGPT/AiService.h"
#include "Connection/RoomConnection.h"
#include "Data/GameOptionsData.h"
#include "Driver.h"
#include "GameTypes.h"
#include "Managers/SceneHost.h"
#include "Managers/SceneIDs.h"
#include "Stickers/StickerStore.h"

#include "engine/core/Device.h"
#include "engine/core/DeviceTls.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Qt builds its standard per-application folders and default settings location from these two
    // names, so changing them would move whatever is stored there. The name and version are also
    // what --version prints.
    QGuiApplication::setApplicationName(QStringLiteral("PartyCards"));
    QGuiApplication::setOrganizationName(QStringLiteral("PartyCards"));
    QGuiApplication::setApplicationVersion(QStringLiteral(GAME_APP_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Party card game"));
    parser.addHelpOption();
    parser.addVersionOption();
    // The default "0" goes through the same check as a given value, so no isSet() test is needed
    // for this option.
    QCommandLineOption sceneOpt(QStringLiteral("scene"),
                                QStringLiteral("Start in the scene of index N (0 Home ... 5 MLT)."),
                                QStringLiteral("N"), QStringLiteral("0"));
    // Without a default, so its presence alone, tested with isSet(), selects screenshot mode.
    QCommandLineOption shotOpt(QStringLiteral("screenshot"),
                               QStringLiteral("Render the first settled frame offscreen to a PNG FILE and exit."),
                               QStringLiteral("FILE"));
    QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("Window size WxH in pixels (default 540x960)."),
                               QStringLiteral("WxH"), QStringLiteral("540x960"));
    QCommandLineOption dataOpt(QStringLiteral("data-dir"), QStringLiteral("Folder for settings and saved data."),
                               QStringLiteral("DIR"));
    QCommandLineOption langOpt(QStringLiteral("language"), QStringLiteral("Language code to use (PRT or ENG)."),
                               QStringLiteral("CODE"));
    parser.addOption(sceneOpt);
    parser.addOption(shotOpt);
    parser.addOption(sizeOpt);
    parser.addOption(dataOpt);
    QCommandLineOption qmlOpt(
        QStringLiteral("qml"),
        QStringLiteral("Show a QML file of the game module (e.g. dev/Gallery.qml) instead of a scene."),
        QStringLiteral("FILE"));
    QCommandLineOption roomOpt(QStringLiteral("room-server"),
                               QStringLiteral("Room server address (default: GAME_ROOM_URL, then the stored "
                                              "ROOM_SERVER_URL, then ws://127.0.0.1:7350/)."),
                               QStringLiteral("URL"));
    parser.addOption(roomOpt);
    QCommandLineOption roomCaOpt(QStringLiteral("room-ca"),
                                 QStringLiteral("Certificate authority (PEM file) trusted besides the system's by "
                                                "every TLS client of the game (room server, stickers, services, "
                                                "AI) (default: GAME_ROOM_CA, then the stored ROOM_SERVER_CA)."),
                                 QStringLiteral("FILE"));
    parser.addOption(roomCaOpt);
    // With no value name this is a plain flag, like --guest-mode below: it takes no argument and
    // is only tested with isSet().
    QCommandLineOption driveOpt(QStringLiteral("drive"),
                                QStringLiteral("Read commands from standard input, one per line, and answer each "
                                               "with a JSON line (see docs/drive.md)."));
    parser.addOption(driveOpt);
    QCommandLineOption guestOpt(QStringLiteral("guest-mode"),
                                QStringLiteral("Enter rooms as a web guest: follow the host without playing."));
    parser.addOption(guestOpt);
    parser.addOption(langOpt);
    parser.addOption(qmlOpt);
    // The AI server (any OpenAI-compatible chat-completion server). The key
    // is read from a file or GAME_AI_KEY, never from the command line.
    QCommandLineOption aiUrlOpt(QStringLiteral("ai-url"),
                                QStringLiteral("Base address of the AI server (e.g. http://127.0.0.1:8080/v1)."),
                                QStringLiteral("URL"));
    QCommandLineOption aiModelOpt(QStringLiteral("ai-model"), QStringLiteral("Model name sent to the AI server."),
                                  QStringLiteral("NAME"));
    QCommandLineOption aiKeyFileOpt(QStringLiteral("ai-key-file"),
                                    QStringLiteral("File holding the AI server's API key."), QStringLiteral("FILE"));
    QCommandLineOption aiSettingsOpt(QStringLiteral("ai-settings"),
                                     QStringLiteral("AI settings file (JSON; default ai.json in the data folder)."),
                                     QStringLiteral("FILE"));
    QCommandLineOption aiTimeoutOpt(QStringLiteral("ai-timeout"),
                                    QStringLiteral("Time limit of one AI request in seconds."), QStringLiteral("S"));
    // Goes through pointers so the options are not copied into the list. A new AI option has to be
    // added here too, or the parser will reject it as unknown.
    for (const QCommandLineOption *o : {&aiUrlOpt, &aiModelOpt, &aiKeyFileOpt, &aiSettingsOpt, &aiTimeoutOpt}) {
        parser.addOption(*o);
    }
    // Prints the text and exits by itself for --help and --version, and exits with an error on an
    // unknown option, so the code below only sees a command line that parsed. Every option must be
    // added before this call.
    parser.process(app);

    bool ok = false;
    const int scene = parser.value(sceneOpt).toInt(&ok);
    // The ok flag tells a real 0 from text that is not a number, which toInt() also turns into 0.
    // The range is checked even when --qml is given and the scene goes unused.
    if (!ok || scene < 0 || scene >= SceneIDs::sceneCount()) {
        std::fprintf(stderr, "--scene takes an index from 0 to %d\n", SceneIDs::sceneCount() - 1);
        return 2;
    }
    // "720x1280" gives 720 and 1280; a value without exactly one x falls back to 540 by 960. A
    // side that is not a number becomes 0 here and is replaced by its own default at the resize,
    // so "800xabc" ends up as 800 by 960.
    const QStringList wh = parser.value(sizeOpt).split(QLatin1Char('x'));
    const int w = wh.size() == 2 ? wh[0].toInt() : 540;
    const int h = wh.size() == 2 ? wh[1].toInt() : 960;

    registerGameTypes();

    engine::DeviceOptions options;
    options.name = QStringLiteral("app");
    options.dataDir = parser.value(dataOpt);
    engine::Device device(options);
    engine::ai::AiSettings::Overrides ai;
    // Options that were not given arrive as empty strings, and a missing timeout as 0. The timeout
    // is read in whole seconds and passed on in milliseconds: 30 becomes 30000, while "2.5" does
    // not parse as an integer and gives 0.
    ai.baseUrl = parser.value(aiUrlOpt);
    ai.model = parser.value(aiModelOpt);
    ai.keyFile = parser.value(aiKeyFileOpt);
    ai.settingsFile = parser.value(aiSettingsOpt);
    ai.timeoutMs = parser.value(aiTimeoutOpt).toInt() * 1000;
    device.service<AiService>().load(ai);
    // This and the settings below are touched only when their option was given, so a plain start
    // leaves the device's own choice of server, certificate authority and language alone.
    if (parser.isSet(roomOpt)) {
        RoomConnection::of(device).setServerUrlOverride(parser.value(roomOpt));
    }
    if (parser.isSet(roomCaOpt)) {
        engine::DeviceTls::of(device).setCaOverride(parser.value(roomCaOpt));
    }
    if (parser.isSet(guestOpt)) {
        RoomConnection::of(device).setGuestMode(true);
    }
    if (parser.isSet(langOpt)) {
        // Written into the device's store rather than passed as an override. It is the same store
        // that is saved when the app is suspended or hidden.
        device.store().setString(QStringLiteral("LANGUAGE"), parser.value(langOpt));
    }

    const bool screenshot = parser.isSet(shotOpt);
    QQuickWindow window;
    window.setTitle(QStringLiteral("Party Cards"));
    window.setColor(Qt::black);
    window.resize(w > 0 ? w : 540, h > 0 ? h : 960);
    // Neither mode lets the window run the frames: the driver steps them from its timer, and the
    // screenshot branch advances the device itself before capturing.
    const bool drive = parser.isSet(driveOpt);
    // Driven from outside, the driver steps the frames itself.
    device.attachWindow(&window, !screenshot && !drive);

    if (parser.isSet(qmlOpt)) {
        // The path is looked up among the resources built into the program, not on disk:
        // dev/Gallery.qml becomes qrc:/Game/qml/dev/Gallery.qml.
        const QUrl url(QStringLiteral("qrc:/Game/qml/") + parser.value(qmlOpt));
        if (!device.create(url, device.sceneLayer())) {
            std::fprintf(stderr, "cannot load %s\n", qPrintable(url.toString()));
            return 1;
        }
    } else {
        // Started past the entry screens without a room: the screens of one
        // device, in the game the scene belongs to (the category screen shows
        // the first game's).
        if (scene >= SceneIDs::GetSceneIndex(Scene::GameSelection, &device.log()) &&
            !RoomConnection::of(device).inRoom()) {
            // These scenes are normally reached through earlier screens that choose a game, so the
            // session is filled in here before loadScene() runs. Only the MLT scene selects
            // MLTGame; every other scene from the game selection on gets NHIEGame.
            auto &session = device.service<GameOptionsData>();
            session.setSinglePlayer(true);
            const bool mlt = scene == SceneIDs::GetSceneIndex(Scene::MLT, &device.log());
            session.setCurrentGame(mlt ? QStringLiteral("MLTGame") : QStringLiteral("NHIEGame"));
        }
        // A failure ends the program before the window has been shown.
        if (!device.service<SceneHost>().loadScene(scene)) {
            return 1;
        }
    }

    if (screenshot) {
        // Let entrance animations settle and stickers on their way arrive
        // (up to their time limit), then render once.
        device.advance(1.0);
        StickerStore &stickers = device.service<StickerStore>();
        // Waits a second longer than the stickers' own time limit, so a download that runs into
        // that limit is over before the picture is taken: a limit of 5000 gives 6000.
        stickers.settle(stickers.limits().timeoutMs + 1000);
        const bool saved = device.capture(parser.value(shotOpt));
        // This path returns without entering the event loop, so the aboutToQuit handler further
        // down never runs and the shutdown has to be done here, after the capture that still needs
        // the device.
        device.shutdown();
        return saved ? 0 : 1;
    }

    window.show();
    // Declared after the device and the window because it holds references to both: locals are
    // destroyed in reverse order, so the driver goes first. It stays null without --drive.
    std::unique_ptr<Driver> driver;
    if (drive) {
        driver = std::make_unique<Driver>(device, window);
        // Commands that arrive now wait as queued calls and are run once exec() below starts the
        // event loop.
        driver->start();
    }
    // Runs for every normal end of the event loop, including the driver's quit command. The room
    // is left before the shutdown, while the device is still working. find() may give null when
    // there is no room connection, and then there is nothing to leave. Naming the device as
    // context object drops the connection if the device is destroyed first.
    QObject::connect(&app, &QGuiApplication::aboutToQuit, &device, [&device]() {
        // In a room: keep the seat for its time-to-live and send what is queued.
        if (RoomConnection *room = RoomConnection::find(&device)) {
            room->leaveOnQuit();
        }
        device.shutdown();
    });
    // Mobile systems may end a suspended app without any further notice, in which case aboutToQuit
    // never comes, so the store is saved as soon as the app leaves the foreground this way. Merely
    // losing focus, the inactive state, does not trigger a save.
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &device, [&device](Qt::ApplicationState s) {
        if (s == Qt::ApplicationSuspended || s == Qt::ApplicationHidden) {
            device.store().save();
        }
    });
    return app.exec();
}
