#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#ifndef Q_MOC_RUN
#include "engine/core/Routine.h"
#endif

#include <QQuickWindow>

namespace engine {
class Device;
}

// The post mock-up creator: a post card with a profile picture and an
// optional attached picture chosen from files, saved as a PNG screenshot of
// the window taken without the control panel.
class PostMockup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the studio")
    Q_PROPERTY(QUrl profilePicture READ profilePicture NOTIFY picturesChanged)
    Q_PROPERTY(QUrl image READ image NOTIFY picturesChanged)
    Q_PROPERTY(bool imageShown READ imageShown NOTIFY picturesChanged)
    Q_PROPERTY(qreal frameWidth READ frameWidth WRITE setFrameWidth NOTIFY picturesChanged)
    Q_PROPERTY(qreal frameHeight READ frameHeight NOTIFY picturesChanged)
    Q_PROPERTY(bool panelVisible READ panelVisible NOTIFY panelVisibleChanged)
    Q_PROPERTY(int resetCount READ resetCount NOTIFY picturesChanged)

public:
    static constexpr qreal kMaxFrameHeight = 1400;

    PostMockup(engine::Device &device, QObject *parent = nullptr);

    void setWindow(QQuickWindow *window) { m_window = window; }
    // False (and nothing changes) when the file is missing or not a PNG or
    // JPEG picture.
    Q_INVOKABLE bool loadProfile(const QString &path);
    Q_INVOKABLE bool loadImage(const QString &path);
    Q_INVOKABLE void toggleImage(bool on);
    Q_INVOKABLE void reset();
    // Hides the panel, waits a frame, saves the window as a PNG, waits a
    // frame and shows the panel again; `captured` reports the outcome.
    Q_INVOKABLE void capture(const QString &path);

    // width x picture height / picture width, within 0 .. 1400.
    static qreal frameHeightFor(qreal width, QSize picture);

    QUrl profilePicture() const { return m_profile; }
    QUrl image() const { return m_image; }
    bool imageShown() const { return m_imageShown; }
    qreal frameWidth() const { return m_frameWidth; }
    void setFrameWidth(qreal w);
    qreal frameHeight() const { return m_frameHeight; }
    bool panelVisible() const { return m_panelVisible; }
    int resetCount() const { return m_resets; }

signals:
    void picturesChanged();
    void panelVisibleChanged();
    void captured(const QString &path, bool ok);

private:
    engine::Routine TakeScreenshot(QString path);
    void setPanelVisible(bool on);

    engine::Device &m_device;
    QPointer<QQuickWindow> m_window;
    QUrl m_profile;
    QUrl m_image;
    QSize m_imageSize;
    bool m_imageShown = false;
    qreal m_frameWidth = 800;
    qreal m_frameHeight = 450;
    bool m_panelVisible = true;
    int m_resets = 0;
};
