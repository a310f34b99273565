// End to end: the real roomserver and three app processes (host, guest, web
// guest) driven through `partycards --drive`: create, join, game choice,
// categories, three cards answered, leave. A screenshot of every device at
// every step is kept under build/tests/artefacts/room_e2e/.

#include "tests/room/ClientHarness.h"
#include "tests/support/TestDevice.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class DrivenApp {
public:
    DrivenApp(const QString &name, const std::string &serverUrl, const QString &language, bool guestMode,
              const QString &logFile)
        : m_name(name)
    {
        m_process.setStandardErrorFile(logFile);
        QStringList args{QStringLiteral("--drive"),
                         QStringLiteral("--scene"),
                         QStringLiteral("1"),
                         QStringLiteral("--data-dir"),
                         m_data.path(),
                         QStringLiteral("--room-server"),
                         QString::fromStdString(serverUrl),
                         QStringLiteral("--language"),
                         language};
        if (guestMode) {
            args << QStringLiteral("--guest-mode");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("GAME_ROOM_APP"), QStringLiteral("test-app"));
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(GAME_BUILD_DIR "/bin/partycards"));
        m_process.setArguments(args);
        m_process.start();
    }
    ~DrivenApp()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    // Sends one command and returns its answer (empty on a timeout).
    QJsonObject send(const QString &command, int timeoutMs = 15000)
    {
        if (!command.isEmpty()) {
            m_process.write(command.toUtf8() + '\n');
        }
        QJsonObject reply;
        testing_support::pumpUntil(
            [&] {
                m_buffer += m_process.readAllStandardOutput();
                const int eol = m_buffer.indexOf('\n');
                if (eol < 0) {
                    return false;
                }
                reply = QJsonDocument::fromJson(m_buffer.left(eol)).object();
                m_buffer.remove(0, eol + 1);
                return true;
            },
            timeoutMs);
        return reply;
    }
    // A command that must succeed.
    void ok(const QString &command)
    {
        const QJsonObject r = send(command);
        EXPECT_TRUE(r.value(QStringLiteral("ok")).toBool())
            << m_name.toStdString() << ": " << command.toStdString() << " -> "
            << QJsonDocument(r).toJson(QJsonDocument::Compact).toStdString();
    }
    QProcess &process() { return m_process; }

private:
    QString m_name;
    QTemporaryDir m_data;
    QProcess m_process;
    QByteArray m_buffer;
};

TEST(RoomEndToEnd, ThreeAppsPlayAGameOverTheRealServer)
{
    testing_support::TestApp::ensure();
    roomtest::ServerProcess server;
    ASSERT_TRUE(server.start());
    const QString shots = QStringLiteral(GAME_BUILD_DIR "/tests/artefacts/room_e2e");
    QDir(shots).removeRecursively();
    QDir().mkpath(shots);

    DrivenApp host(QStringLiteral("host"), server.url(), QStringLiteral("PRT"), false, shots + "/host.log");
    DrivenApp guest(QStringLiteral("guest"), server.url(), QStringLiteral("ENG"), false, shots + "/guest.log");
    DrivenApp web(QStringLiteral("web"), server.url(), QStringLiteral("ENG"), true, shots + "/web.log");
    DrivenApp *apps[] = {&host, &guest, &web};
    const char *names[] = {"host", "guest", "web"};
    for (DrivenApp *a : apps) {
        ASSERT_TRUE(a->send({}).value(QStringLiteral("ready")).toBool()) << "the app did not start";
    }
    int step = 0;
    auto shotAll = [&](const char *what) {
        for (int i = 0; i < 3; ++i) {
            apps[i]->ok(QStringLiteral("shot %1/%2_%3_%4.png")
                            .arg(shots)
                            .arg(step, 2, 10, QChar('0'))
                            .arg(QLatin1String(what), QLatin1String(names[i])));
        }
        ++step;
    };
    auto waitAll = [&](const QString &what) {
        for (DrivenApp *a : apps) {
            a->ok(QStringLiteral("wait ") + what);
        }
    };

    // Create and join.
    host.ok(QStringLiteral("type playerNameInput Ana"));
    host.ok(QStringLiteral("type roomNameInput Festa"));
    host.ok(QStringLiteral("tap createRoom"));
    host.ok(QStringLiteral("wait scene 2"));
    guest.ok(QStringLiteral("type playerNameInput Bia"));
    guest.ok(QStringLiteral("type roomNameInput festa"));
    guest.ok(QStringLiteral("tap enterRoom"));
    web.ok(QStringLiteral("type roomNameInput festa"));
    web.ok(QStringLiteral("tap enterRoom"));
    waitAll(QStringLiteral("scene 2"));
    // The guest follows the host's language.
    guest.ok(QStringLiteral("wait text Escolha o jogo"));
    shotAll("joined");

    // Game and categories, mirrored.
    host.ok(QStringLiteral("call gameChooseButton_NHIEGame Press"));
    waitAll(QStringLiteral("scene 3"));
    host.ok(QStringLiteral("call categoryButton_friends ActivateCategory"));
    host.ok(QStringLiteral("frames 20"));
    shotAll("categories");
    host.ok(QStringLiteral("tap playControl"));
    waitAll(QStringLiteral("scene 4"));

    // Three cards, answered by both players.
    for (int card = 0; card < 3; ++card) {
        // Each device lets its card finish turning before anyone answers.
        for (DrivenApp *a : apps) {
            a->ok(QStringLiteral("frames 90"));
        }
        shotAll(card == 0 ? "card1" : card == 1 ? "card2" : "card3");
        guest.ok(QStringLiteral("wait enabled answerHave"));
        guest.ok(QStringLiteral("tap answerHave"));
        host.ok(QStringLiteral("wait enabled answerNever"));
        host.ok(QStringLiteral("tap answerNever"));
        host.ok(QStringLiteral("wait enabled onlineNextCardButton"));
        waitAll(QStringLiteral("text Ana"));
        shotAll(card == 0 ? "answered1" : card == 1 ? "answered2" : "answered3");
        host.ok(QStringLiteral("tap onlineNextCardButton"));
    }
    // The web guest takes no touch: its answer buttons do nothing.
    EXPECT_FALSE(web.send(QStringLiteral("tap answerHave")).value(QStringLiteral("ok")).toBool());

    // Leave: the guest goes home; the host's leaving asks the web guest.
    guest.ok(QStringLiteral("back"));
    guest.ok(QStringLiteral("wait name dialogOption2"));
    guest.ok(QStringLiteral("frames 90")); // the dialog's buttons unlock
    guest.ok(QStringLiteral("tap dialogOption2"));
    guest.ok(QStringLiteral("wait scene 0"));
    host.ok(QStringLiteral("back"));
    host.ok(QStringLiteral("wait name dialogOption2"));
    host.ok(QStringLiteral("frames 90")); // the dialog's buttons unlock
    host.ok(QStringLiteral("tap dialogOption2"));
    host.ok(QStringLiteral("wait scene 0"));
    web.ok(QStringLiteral("wait name dialogOption1"));
    shotAll("left");

    for (DrivenApp *a : apps) {
        a->send(QStringLiteral("quit"));
        EXPECT_TRUE(a->process().waitForFinished(5000));
    }
    EXPECT_GE(QDir(shots).entryList({QStringLiteral("*.png")}).size(), 27);
}

} // namespace
