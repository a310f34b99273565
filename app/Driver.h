#pragma once

// Drives the app from outside, one command per line on standard input, one
// JSON line answered on standard output for each (see docs/drive.md).

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <thread>

namespace engine {
class Device;
}
class QQuickWindow;

class Driver : public QObject {
    Q_OBJECT

public:
    Driver(engine::Device &device, QQuickWindow &window);
    ~Driver() override;

    // Starts reading standard input and stepping the device's frames.
    void start();

private:
    void onLine(const QString &line);
    void next();
    void tick();
    void answer(bool ok, const QString &fields);
    QQuickItem *findVisible(const QString &name) const;
    void collect(QQuickItem *item, QStringList &out) const;
    QString textOf(QQuickItem *item) const;
    bool tap(QQuickItem *item);
    void typeInto(QQuickItem *item, const QString &text);
    bool anyTextContains(QQuickItem *item, const QString &text) const;

    engine::Device &m_device;
    QQuickWindow &m_window;
    QTimer m_frames;
    QStringList m_queue;
    // A wait in progress: its condition and when it gives up.
    std::function<bool()> m_waitFor;
    double m_waitUntil = 0.0;
    bool m_busy = false;
    std::thread m_reader;
};
