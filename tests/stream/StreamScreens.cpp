// Renders the chat-vote screens of both games in both languages to PNGs for
// looking at them (not a test): the table with the chat panel and the host's
// chat link, and the answer screen with the audience's votes, on a host
// reading a local chat server: stream_screens OUT_DIR [WxH].

#include "StreamFixture.h"

#include "Games/MLT.h"
#include "Games/NHIE.h"
#include "Language/LanguagesMng.h"
#include "LocalChatServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QQuickWindow>

#include <cstdio>

using namespace stream_test;

namespace {

// Network events and frames together until the condition holds.
bool run(testing_support::TestDevice &dev, const std::function<bool()> &condition, int timeoutMs = 5000)
{
    // The timeout is wall-clock time, since the chat server answers over real sockets. Each pass
    // handles pending Qt events for at most 5 ms and then steps one device frame, so socket data
    // and game logic advance together. The condition is tested before the deadline, so a condition
    // that already holds succeeds even with a timeout of 0.
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        dev->step();
    }
    return true;
}

// Speaks as a viewer in the one channel used here. The text is read as UTF-8 so that it may hold
// accents, while logins are plain Latin-1.
void say(fakechat::LocalChatServer &server, const char *login, const char *text)
{
    server.say(QStringLiteral("canal_da_ana"), {QString::fromLatin1(login), QString::fromUtf8(text)});
}

} // namespace

int main(int argc, char **argv)
{
    testing_support::TestApp::ensure();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("stream_screens");
    // The size needs both numbers around a lower-case x: "720x1280" gives a window 720 wide and
    // 1280 high.
    const QStringList wh = (argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("540x960")).split('x');
    QDir().mkpath(out);
    fakechat::LocalChatServer server;
    // Port 0 lets the system pick a free port; the scenes get the real one from server.port()
    // below.
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "no chat server\n");
        return 1;
    }
    int failures = 0;
    for (const QString &lang : {QStringLiteral("PRT"), QStringLiteral("ENG")}) {
        for (const bool mlt : {false, true}) {
            // A new device with the same seed for each of the four passes, so no game state
            // carries over from one language or game to the next.
            testing_support::TestDevice dev(QStringLiteral("streamshots"), 7);
            dev->window()->resize(wh.value(0).toInt(), wh.value(1).toInt());
            LanguagesMng::of(dev.device()).ChangeLanguage(lang);
            FakeRoom room;
            SceneSetup setup;
            setup.game = mlt ? "MLTGame" : "NHIEGame";
            setup.scene = mlt ? kMltScene : kNhieScene;
            setup.chatPort = server.port();
            // Both branches are cast to the base class because the two sides of ?: need one common
            // type.
            SimpleGameBase *game = mlt ? static_cast<SimpleGameBase *>(openScene<MLT>(dev, &room, setup))
                                       : static_cast<SimpleGameBase *>(openScene<NHIE>(dev, &room, setup));
            if (!game) {
                std::fprintf(stderr, "no game scene\n");
                return 1;
            }
            const RoomPlayer bia = roomPlayer(2, "Bia");
            game->AddPlayer(bia, 0);
            game->AddPlayer(roomPlayer(3, "Caio Henrique"), 0);
            // A failed join only counts toward the exit code; the pictures are still taken,
            // without chat votes.
            if (!run(dev, [&] { return game->streamChat()->status() == StreamChat::Status::Joined; })) {
                std::fprintf(stderr, "the chat did not join\n");
                ++failures;
            }
            // Every line has its own login, because a chatter gets one vote per round. In MLT the
            // names give Bia four votes (mari, joao, gabi, leo) and Ana and Caio Henrique one
            // each; "#bia!" is a near miss that names nobody.
            const char *lines[][2] = {
                {"kaka", "#hype"}, {"ursula", "#euja"},  {"rafa_zika", "#EUJA"}, {"sofia", "#eununca"},
                {"quel", "#euja"}, {"nina", "#eununca"}, {"duda", "#euja "},     {"lu", "#eununca"},
                {"theo", "#euja"}, {"mari", "#bia"},     {"joao", "#Bia"},       {"pedro", "#caio henrique"},
                {"gabi", "#bia"},  {"vini", "#ana"},     {"leo", "#BIA"},        {"bel", "#bia!"},
            };
            for (const auto &l : lines) {
                say(server, l[0], l[1]);
            }
            const auto before = game->streamChat()->delivered();
            run(dev, [&] { return game->streamChat()->delivered() >= before + std::size(lines); });
            // Long enough for at least two of the host's one-second broadcasts, which carry the
            // new counts to the screen.
            dev->advance(2.5);
            // Gives names such as OUT_DIR/PRT_MLT_1_table.png, so a full run leaves ten files: two
            // per language for NHIE and three for MLT.
            const QString prefix = QStringLiteral("%1/%2_%3").arg(out, lang, mlt ? QStringLiteral("MLT") : "NHIE");
            auto capture = [&](const char *name) {
                const QString file = prefix + QLatin1Char('_') + QLatin1String(name) + QStringLiteral(".png");
                if (!dev->capture(file)) {
                    std::fprintf(stderr, "could not write %s\n", qPrintable(file));
                    ++failures;
                }
            };
            capture("1_table");
            if (mlt) {
                static_cast<MLT *>(game)->OpenChooseScreen();
                dev->advance(0.6);
                capture("2_vote");
                game->AnswerButton(2);
                // FakeRoom only records remote calls and no second device plays, so Bia's answer
                // is handed to the scene directly.
                game->UpdatePlayerAnswer(bia, 3, 0, false);
            } else {
                game->AnswerButton(0);
                game->UpdatePlayerAnswer(bia, 1, 0, false);
            }
            dev->advance(2.0);
            capture(mlt ? "3_votes" : "2_answers");
        }
    }
    return failures == 0 ? 0 : 1;
}
