// fakechat: a local chat server for trying the streamer vote with no
// internet. It speaks the chat service's IRC dialect on loopback and replays
// a file of "login: text" lines (or standard input) into the joined channel.
//
//   fakechat --port 6667 --replay resources/dev/chat_votes.txt --rate 5 --loop
//   GAME_CHAT_HOST=127.0.0.1 GAME_CHAT_PORT=6667 GAME_CHAT_TLS=0 build/bin/partycards

#include "LocalChatServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

// Replays chat lines into a local server from two sources that both end in say(): a timer working
// through a file loaded beforehand, and standard input when asked for. The options are checked and
// the whole file is read before the port opens, so a bad argument or path ends with code 2 and a
// failed listen with code 1. After that everything runs as callbacks on the one event loop. Those
// callbacks capture locals of this function by reference, which holds because exec() keeps the
// function alive while they can fire.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fakechat"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local chat server replaying chat lines (\"login: text\")."));
    parser.addHelpOption();
    QCommandLineOption listenOpt(QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                 QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port (default 6667; 0 picks a free one)."),
                               QStringLiteral("N"), QStringLiteral("6667"));
    QCommandLineOption channelOpt(QStringLiteral("channel"),
                                  QStringLiteral("Only this channel (default: every joined channel)."),
                                  QStringLiteral("NAME"));
    QCommandLineOption replayOpt(QStringLiteral("replay"), QStringLiteral("File of \"login: text\" lines to replay."),
                                 QStringLiteral("FILE"));
    QCommandLineOption rateOpt(QStringLiteral("rate"), QStringLiteral("Replayed lines per second (default 2)."),
                               QStringLiteral("N"), QStringLiteral("2"));
    QCommandLineOption loopOpt(QStringLiteral("loop"), QStringLiteral("Start the file again at its end."));
    QCommandLineOption stdinOpt(QStringLiteral("stdin"), QStringLiteral("Also send lines typed on standard input."));
    parser.addOptions({listenOpt, portOpt, channelOpt, replayOpt, rateOpt, loopOpt, stdinOpt});
    parser.process(app);

    // Only the port needs the flag. A rate that is not a number converts to 0 and fails the test
    // for being above 0, and writing the range as a negated condition also turns away NaN, for
    // which both comparisons are false.
    bool ok = false;
    const int port = parser.value(portOpt).toInt(&ok);
    const double rate = parser.value(rateOpt).toDouble();
    if (!ok || port < 0 || port > 65535 || !(rate > 0 && rate <= 100000)) {
        std::fprintf(stderr, "fakechat: bad --port or --rate\n");
        return 2;
    }
    // Takes numeric addresses only. A host name such as localhost is not looked up and leaves the
    // address null.
    const QHostAddress address(parser.value(listenOpt));
    if (address.isNull()) {
        std::fprintf(stderr, "fakechat: bad --listen address\n");
        return 2;
    }

    std::vector<fakechat::ChatLine> lines;
    if (parser.isSet(replayOpt)) {
        QFile f(parser.value(replayOpt));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "fakechat: cannot read %s\n", qPrintable(parser.value(replayOpt)));
            return 2;
        }
        QTextStream in(&f);
        // Counts blank and skipped lines too, so the number in the warning matches what an editor
        // shows.
        int n = 0;
        while (!in.atEnd()) {
            ++n;
            fakechat::ChatLine line;
            const QString text = in.readLine();
            if (text.trimmed().isEmpty()) {
                continue;
            }
            if (!fakechat::parseChatLine(text, line)) {
                std::fprintf(stderr, "fakechat: %s line %d is not \"login: text\", skipped\n",
                             qPrintable(parser.value(replayOpt)), n);
                continue;
            }
            lines.push_back(line);
        }
    }

    fakechat::LocalChatServer server;
    if (!server.listen(address, static_cast<quint16>(port))) {
        std::fprintf(stderr, "fakechat: cannot listen on %s:%d\n", qPrintable(address.toString()), port);
        return 1;
    }
    // The first line names the port, so a script can start it on port 0.
    std::printf("fakechat listening on %s:%u\n", qPrintable(address.toString()), server.port());
    // Output to a pipe is held back in a buffer, so without the flush a script waiting to read the
    // port would wait on.
    std::fflush(stdout);

    // Empty when the option is not given, which say() takes as every joined channel.
    const QString channel = parser.value(channelOpt);
    QObject::connect(&server, &fakechat::LocalChatServer::joined, &server,
                     [](const QString &chan, const QString &nick) {
                         std::printf("joined #%s as %s\n", qPrintable(chan), qPrintable(nick));
                         std::fflush(stdout);
                     });

    // The position in the file, while replayed below is the running total since the clock started.
    // Looping resets this one only, as the total is compared with a total owed.
    size_t next = 0;
    const bool loop = parser.isSet(loopOpt);
    QTimer replay;
    QElapsedTimer clock;
    qint64 replayed = 0;
    // Lines go out only once someone joined, so none is lost before the game
    // connects. Each tick sends what the rate owes since the first join, so
    // high rates do not depend on the timer's resolution.
    QObject::connect(&replay, &QTimer::timeout, &server, [&] {
        // The test for an empty list also protects the loop below: with --loop it would wrap to 0
        // and read an element that is not there.
        if (lines.empty() || server.joinedCount(channel) == 0) {
            return;
        }
        if (!clock.isValid()) {
            clock.start();
        }
        // The added 1 sends the first line at once instead of after a full interval. At rate 5 the
        // total owed is 1 at 0 ms, 2 at 200 ms and 6 at 1000 ms; a late tick sends all the lines
        // it is behind by.
        const auto due = static_cast<qint64>(static_cast<double>(clock.elapsed()) * rate / 1000.0) + 1;
        for (; replayed < due; ++replayed) {
            if (next >= lines.size()) {
                // Without --loop only the timer ends. The server stays up, and typed lines are
                // still sent.
                if (!loop) {
                    replay.stop();
                    return;
                }
                next = 0;
            }
            server.say(channel, lines[next++]);
        }
    });
    // The period follows the rate within 1 to 100 ms: rate 50 gives 20 ms, rate 5 would give 200
    // and is cut to 100, and rate 2000 truncates to 0 and is raised to 1, since a zero timer would
    // fire on every pass of the event loop.
    replay.start(std::clamp(static_cast<int>(1000.0 / rate), 1, 100));

    std::unique_ptr<QSocketNotifier> input;
    if (parser.isSet(stdinOpt)) {
        input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input.get(), &QSocketNotifier::activated, &server, [&] {
            char buf[4096];
            if (!std::fgets(buf, sizeof buf, stdin)) {
                // At end of input the descriptor stays readable, so the notifier would fire over
                // and over. Switching it off leaves the server and the replay running.
                input->setEnabled(false);
                return;
            }
            fakechat::ChatLine line;
            // fgets keeps the line break, so it is trimmed off before parsing.
            if (fakechat::parseChatLine(QString::fromUtf8(buf).trimmed(), line)) {
                server.say(channel, line);
            } else {
                std::fprintf(stderr, "fakechat: type \"login: text\"\n");
            }
        });
    }
    return app.exec();
}
