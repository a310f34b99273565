#pragma once

// The real `partycards` as a child process driven through `--drive` (see
// docs/drive.md): one command line in, one JSON answer line out.

#include "tests/support/TestDevice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

class DrivenApp {
public:
    // Starts on the room entry screen (scene 1) against that server; an
    // empty serverUrl starts on the home screen with no server given.
    DrivenApp(const QString &name, const std::string &serverUrl, const QString &language, bool guestMode,
              const QString &logFile, const QStringList &extraArgs = {})
        : m_name(name)
    {
        m_process.setStandardErrorFile(logFile);
        QStringList args{QStringLiteral("--drive"), QStringLiteral("--data-dir"), m_data.path(),
                         QStringLiteral("--language"), language};
        if (!serverUrl.empty()) {
            args << QStringLiteral("--scene") << QStringLiteral("1") << QStringLiteral("--room-server")
                 << QString::fromStdString(serverUrl);
        }
        if (guestMode) {
            args << QStringLiteral("--guest-mode");
        }
        args << extraArgs;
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
    // Writes lines as they are, at once, without reading any answer.
    void write(const QString &lines) { m_process.write(lines.toUtf8()); }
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
    // The first answer of a started app says it is ready.
    bool ready() { return send({}).value(QStringLiteral("ready")).toBool(); }
    // On the room entry screen: names the player, creates the room and waits
    // for its lobby.
    void createRoom(const QString &player, const QString &room)
    {
        ok(QStringLiteral("type playerNameInput ") + player);
        ok(QStringLiteral("type roomNameInput ") + room);
        ok(QStringLiteral("tap createRoom"));
        ok(QStringLiteral("wait scene 2"));
    }
    // On the room entry screen: names the player (a web guest has no name to
    // type: empty) and asks to enter the room.
    void enterRoom(const QString &player, const QString &room)
    {
        if (!player.isEmpty()) {
            ok(QStringLiteral("type playerNameInput ") + player);
        }
        ok(QStringLiteral("type roomNameInput ") + room);
        ok(QStringLiteral("tap enterRoom"));
    }
    QProcess &process() { return m_process; }

private:
    QString m_name;
    QTemporaryDir m_data;
    QProcess m_process;
    QByteArray m_buffer;
};

} // namespace testing_support
