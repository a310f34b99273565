#include "ServicesFixture.h"

#include "FakeNotifications.h"

#include "ServiceStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QThread>

namespace services_test {

namespace {

QString buildDir()
{
    const QByteArray env = qgetenv("GAME_BUILD_DIR");
    return env.isEmpty() ? QStringLiteral(GAME_BUILD_DIR) : QString::fromLocal8Bit(env);
}

} // namespace

ServicesServer::ServicesServer(bool withOperatorKey) : m_withKey(withOperatorKey)
{
    // The file object goes out of scope with this block, which flushes and closes the key before
    // start() can pass its path on.
    if (m_withKey) {
        QFile key(m_dir.filePath(QStringLiteral("operator.key")));
        key.open(QIODevice::WriteOnly);
        key.write(kOperatorKey.toUtf8() + "\n");
    }
}

ServicesServer::~ServicesServer()
{
    stop();
}

bool ServicesServer::start(int port)
{
    stop();
    QStringList args{QStringLiteral("--port"),          QString::number(port),
                     QStringLiteral("--app"),           QStringLiteral("test-app"),
                     QStringLiteral("--services-db"),   databasePath(),
                     QStringLiteral("--remote-config"), m_dir.filePath(QStringLiteral("remote-config.json"))};
    if (m_withKey) {
        args << QStringLiteral("--operator-key-file") << m_dir.filePath(QStringLiteral("operator.key"));
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(buildDir() + QStringLiteral("/bin/roomserver"));
    m_process->setArguments(args);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start();
    if (!m_process->waitForStarted(5000)) {
        ADD_FAILURE() << "roomserver did not start";
        return false;
    }
    QElapsedTimer t;
    t.start();
    QByteArray out;
    while (t.elapsed() < 5000) {
        m_process->waitForReadyRead(100);
        out += m_process->readAllStandardOutput();
        const int at = out.indexOf("listening on ");
        const int eol = out.indexOf('\n', at);
        if (at >= 0 && eol > at) {
            const QByteArray addr = out.mid(at + 13, eol - at - 13);
            m_port = addr.mid(addr.lastIndexOf(':') + 1).toInt();
            return m_port > 0;
        }
        if (m_process->state() == QProcess::NotRunning) {
            break;
        }
    }
    ADD_FAILURE() << "roomserver printed no port: " << out.toStdString()
                  << m_process->readAllStandardError().toStdString();
    return false;
}

// Asks the process to quit and kills it if eight seconds pass. m_port keeps its value, so
// start(port()) can ask for the same port again.
void ServicesServer::stop()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(8000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    m_process.reset();
}

void ServicesServer::writeRemoteConfig(const QByteArray &json)
{
    // QSaveFile puts the new file in place on commit, so a running server does not read a
    // half-written config.
    QSaveFile f(m_dir.filePath(QStringLiteral("remote-config.json")));
    f.open(QIODevice::WriteOnly);
    f.write(json);
    f.commit();
}

qint64 ServicesServer::storedEvents() const
{
    std::string error;
    auto store = services::ServiceStore::open(databasePath().toStdString(), error);
    EXPECT_TRUE(store) << error;
    // -1 tells a database that could not be opened from one without events.
    return store ? store->eventCount() : -1;
}

QString ServicesServer::report() const
{
    return command({QStringLiteral("report"), QStringLiteral("--since"), QStringLiteral("7d")});
}

QString ServicesServer::command(const QStringList &args) const
{
    QProcess p;
    p.start(buildDir() + QStringLiteral("/bin/roomserver"), QStringList(args)
                                                                << QStringLiteral("--services-db") << databasePath());
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

QJsonObject HttpResult::json() const
{
    return QJsonDocument::fromJson(body).object();
}

HttpResult http(const QByteArray &method, const QUrl &url, const QByteArray &body, const QString &bearer)
{
    QNetworkAccessManager net;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!bearer.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    }
    QNetworkReply *reply = net.sendCustomRequest(request, method, body);
    // The request is delivered through this thread's event loop, so it has to be pumped here.
    // Without an HTTP answer the status attribute is missing and status becomes 0.
    testing_support::pumpUntil([reply] { return reply->isFinished(); }, 10000);
    HttpResult r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    reply->deleteLater();
    return r;
}

// timeoutMs is real time and dt is device time, so frames run as fast as the machine allows. The
// condition is tested before the deadline: one that already holds takes no step, and one met by
// the last frame still passes.
bool runUntil(engine::Device &device, const std::function<bool()> &condition, int timeoutMs, double dt)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        device.step(dt);
        QThread::yieldCurrentThread();
    }
    return true;
}

void runFor(engine::Device &device, double seconds, double dt)
{
    const double end = device.unscaledTime() + seconds;
    while (device.unscaledTime() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        device.step(dt);
    }
}

QObject *startServices(testing_support::TestDevice &dev, const QUrl &url)
{
    // The address is set before the host exists, so requests made while it starts go to the test
    // server.
    dev->service<engine::services::ServicesClient>().setBaseUrl(url);
    QObject *host =
        dev->create(QUrl(QStringLiteral("qrc:/Game/qml/components/ServicesHost.qml")), dev->persistentLayer());
    EXPECT_TRUE(host);
    return host;
}

PrivateBus::PrivateBus()
{
    // --nofork keeps the daemon a child of this process, so the destructor can stop it, and
    // --print-address=1 puts the bus address on standard output.
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--print-address=1")});
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000)) {
        return;
    }
    QElapsedTimer t;
    t.start();
    QByteArray out;
    while (t.elapsed() < 5000 && !out.contains('\n')) {
        m_daemon.waitForReadyRead(100);
        out += m_daemon.readAllStandardOutput();
    }
    m_address = QString::fromUtf8(out.trimmed());
    m_ok = !m_address.isEmpty() && connection(QStringLiteral("probe")).isConnected();
}

PrivateBus::~PrivateBus()
{
    m_service.reset();
    // These names must match the ones passed to connection(); a new one has to be added here to be
    // closed before the daemon stops.
    for (const QString &name : {QStringLiteral("probe"), QStringLiteral("device"), QStringLiteral("service")}) {
        QDBusConnection::disconnectFromBus(name + m_address);
    }
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
}

QDBusConnection PrivateBus::connection(const QString &name) const
{
    // Qt keeps connections by name for the whole process and returns the existing one for a known
    // name. Adding the address keeps two buses apart.
    return QDBusConnection::connectToBus(m_address, name + m_address);
}

bool PrivateBus::startNotificationService()
{
    QDBusConnection bus = connection(QStringLiteral("service"));
    m_service = std::make_unique<FakeNotifications>();
    // The object is registered before the name is claimed, so a client that sees the service finds
    // the object there.
    return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), m_service.get(),
                              QDBusConnection::ExportAllSlots) &&
           bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

QList<QVariantMap> PrivateBus::shown() const
{
    return m_service ? m_service->shown : QList<QVariantMap>{};
}

} // namespace services_test
