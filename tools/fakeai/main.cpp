// fakeai: a local chat-completion server that makes up cards, for trying AI
// categories without a real server. Point the game at the address it prints
// (GAME_AI_URL or --ai-url).

#include "FakeChatServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Options are applied before the event loop starts; requests are answered only while app.exec()
// runs.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in chat-completion server"));
    parser.addHelpOption();
    QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free one)."),
                               QStringLiteral("N"), QStringLiteral("0"));
    QCommandLineOption delayOpt(QStringLiteral("delay-ms"), QStringLiteral("Wait before every answer."),
                                QStringLiteral("MS"), QStringLiteral("600"));
    QCommandLineOption failOpt(QStringLiteral("fail"),
                               QStringLiteral("Answer every request with this HTTP status (try the error dialogs)."),
                               QStringLiteral("STATUS"));
    parser.addOption(portOpt);
    parser.addOption(delayOpt);
    parser.addOption(failOpt);
    parser.process(app);

    FakeChatServer server;
    // Text that is not a number becomes 0, which means no delay.
    server.setDelayMs(parser.value(delayOpt).toInt());
    // With the default port 0 the system picks one, which is why the address printed below is read
    // back from the server after listening.
    if (!server.listen(static_cast<quint16>(parser.value(portOpt).toUInt()))) {
        std::fprintf(stderr, "fakeai: cannot listen on port %s\n", qPrintable(parser.value(portOpt)));
        return 1;
    }
    if (parser.isSet(failOpt)) {
        const int status = parser.value(failOpt).toInt();
        // A scripted reply serves one request, so the script is filled with many copies of the
        // failure. Requests that fail the server's own checks still get 400 and take none.
        for (int i = 0; i < 100000; ++i) {
            server.script(FakeChatServer::Reply::error(status));
        }
    }
    std::printf("fakeai listening on %s\n", qPrintable(server.baseUrl()));
    // Output to a pipe is buffered and exec() does not return while serving, so without the flush
    // a parent process could wait for the address in vain.
    std::fflush(stdout);
    return app.exec();
}
