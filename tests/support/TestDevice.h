#pragma once

// Test harness: headless devices that tests drive frame by frame.
//
//   TestApp::ensure();                      // once per process (QGuiApplication)
//   TestDevice dev("host");                 // fresh data folder, seeded random
//   dev.loadScene(0);                       // scene by index
//   dev->step(); dev->advance(1.5);         // frames by hand, never sleeps
//   auto *b = dev.find<QQuickItem>("play"); // items by object name
//   EXPECT_TRUE(dev->log().contains(engine::LogLevel::Error, "..."));

#include "engine/core/Device.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTemporaryDir>

#include <memory>

namespace testing_support {

class TestApp {
public:
    // Creates the process's QGuiApplication (offscreen) and registers the
    // game's QML types.
    static QGuiApplication &ensure();
};

class TestDevice {
public:
    explicit TestDevice(const QString &name = QStringLiteral("test"), std::uint64_t seed = 1234,
                        const QString &dataDir = {});
    // Fails the running test when the device logged a seam error.
    ~TestDevice();

    engine::Device *operator->() { return m_device.get(); }
    engine::Device &device() { return *m_device; }
    QString dataDir() const { return m_dataDir; }

    bool loadScene(int sceneIndex, int settleFrames = 1);
    QQuickItem *scene() const;
    QObject *find(const QString &objectName) const { return m_device->findObject(objectName); }
    template <class T>
    T *find(const QString &objectName) const
    {
        return qobject_cast<T *>(find(objectName));
    }
    QObject *create(const QByteArray &qml, QQuickItem *parent = nullptr)
    {
        return m_device->createFromText(qml, parent);
    }

    // Destroys the device and makes a new one on the same data folder: a
    // restart of the app.
    void restart();

private:
    void checkSeam();
    QString m_name;
    std::uint64_t m_seed;
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_dataDir;
    std::unique_ptr<engine::Device> m_device;
};

// Pumps Qt's event loop (sockets, child processes) until the condition holds
// or the wall-clock deadline passes; for network tests only. Returns whether
// the condition held.
bool pumpUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

} // namespace testing_support
