#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>

class QQuickWindow;
class Studio;

namespace engine {
class Device;
}

// The studio's window made from its QML on the device's engine (so sticker
// previews work as in the game), with the device's frames driven at 60 per
// second while it is open. Tests make one too.
class StudioWindow : public QObject {
    Q_OBJECT

public:
    StudioWindow(engine::Device &device, Studio &studio, QObject *parent = nullptr);
    ~StudioWindow() override;

    bool create(QSize size);
    void show();
    QQuickWindow *window() const { return m_window; }
    // Steps frames for `seconds` of device time, then writes a PNG.
    bool screenshot(const QString &path, double seconds = 1.5);

private:
    engine::Device &m_device;
    Studio &m_studio;
    QPointer<QQuickWindow> m_window;
    QTimer m_frames;
};
