/*
 * Starts the server with port 0, so that the system picks a free one, then reads the chosen port
 * from the line the server prints. start() has to return true before port() and stickersBase()
 * mean anything. The child lives no longer than this object, whose destructor stops it.
 */
#pragma once

// The room server executable as a child of the test, on loopback at a port
// of its choosing, serving a folder as static files.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

class RoomServerProcess {
public:
    // Starts `roomserver --static /stickers=folder`; false (and a reason)
    // when it does not come up.
    bool start(const QString &folder, QString *why, QStringList extra = {})
    {
        const QString build = qEnvironmentVariable("GAME_BUILD_DIR");
        if (build.isEmpty()) {
            *why = QStringLiteral("GAME_BUILD_DIR is not set");
            return false;
        }
        QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("--port"),   QStringLiteral("0"),
                         QStringLiteral("--app"),    QStringLiteral("partycards"),
                         QStringLiteral("--static"), QStringLiteral("/stickers=") + folder};
        args += extra;
        m_process.setProgram(build + QStringLiteral("/bin/roomserver"));
        m_process.setArguments(args);
        m_process.start();
        if (!m_process.waitForStarted(5000)) {
            *why = m_process.errorString();
            return false;
        }
        QElapsedTimer t;
        t.start();
        QByteArray out;
        // Ends early if the server exits; otherwise gives up after five seconds, counted from
        // after the process started.
        while (t.elapsed() < 5000 && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(100);
            // Output is gathered across reads because the line may arrive in pieces; it is parsed
            // once its newline is there.
            out += m_process.readAllStandardOutput();
            const qsizetype at = out.indexOf("listening on ");
            const qsizetype eol = out.indexOf('\n', at);
            if (at >= 0 && eol > at) {
                const QByteArray addr = out.mid(at + 13, eol - at - 13);
                m_port = addr.mid(addr.lastIndexOf(':') + 1).toInt();
                return m_port > 0;
            }
        }
        *why = QStringLiteral("no port printed: ") + QString::fromUtf8(out + m_process.readAllStandardError());
        return false;
    }
    void stop()
    {
        // Asks politely first and kills after three seconds; does nothing if the process never ran
        // or has already ended.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }
    ~RoomServerProcess() { stop(); }

    int port() const { return m_port; }
    QString stickersBase() const { return QStringLiteral("http://127.0.0.1:%1/stickers/").arg(m_port); }

private:
    QProcess m_process;
    int m_port = 0;
};
