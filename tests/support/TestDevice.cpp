#include "TestDevice.h"

#include <gtest/gtest.h>

#include "GameTypes.h"
#include "Managers/SceneHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace testing_support {

QGuiApplication &TestApp::ensure()
{
    static QGuiApplication *app = nullptr;
    if (!app) {
        qputenv("QT_QPA_PLATFORM",
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
        // Test devices show no adverts unless a test hands in a network.
        if (qgetenv("GAME_ADS_PROVIDER").isEmpty()) {
            qputenv("GAME_ADS_PROVIDER", "none");
        }
        static int argc = 1;
        static char name[] = "tests";
        static char *argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
        registerGameTypes();
    }
    return *app;
}

TestDevice::TestDevice(const QString &name, std::uint64_t seed, const QString &dataDir) : m_name(name), m_seed(seed)
{
    TestApp::ensure();
    if (dataDir.isEmpty()) {
        m_tmp = std::make_unique<QTemporaryDir>();
        m_dataDir = m_tmp->path();
    } else {
        m_dataDir = dataDir;
    }
    restart();
}

TestDevice::~TestDevice()
{
    checkSeam();
    m_device.reset();
}

void TestDevice::checkSeam()
{
    if (!m_device) {
        return;
    }
    // A component that drives an item's property by name resolves it once and
    // logs "Seam: ..." when the item lacks it (a property renamed on one side):
    // every test that shows the screen fails.
    for (const QString &line : m_device->log().texts(engine::LogLevel::Error)) {
        if (line.startsWith(QLatin1String("Seam:"))) {
            ADD_FAILURE() << qPrintable(line);
        }
    }
}

void TestDevice::restart()
{
    checkSeam();
    m_device.reset();
    engine::DeviceOptions o;
    o.name = m_name;
    o.dataDir = m_dataDir;
    o.seed = m_seed;
    o.echoLog = qEnvironmentVariableIsSet("GAME_TEST_ECHO_LOG");
    m_device = std::make_unique<engine::Device>(o);
}

bool TestDevice::loadScene(int sceneIndex, int settleFrames)
{
    const bool ok = m_device->service<SceneHost>().loadScene(sceneIndex);
    for (int i = 0; i < settleFrames; ++i) {
        m_device->step();
    }
    return ok;
}

QQuickItem *TestDevice::scene() const
{
    return m_device->service<SceneHost>().currentScene();
}

bool pumpUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Yield the core to servers running on other threads of the test.
        QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace testing_support
