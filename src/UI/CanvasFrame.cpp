/*
 * Passes the device's screen measures on to QML, and turns its canvasResized signal into the one
 * change signal.
 */
#include "UI/CanvasFrame.h"

#include "engine/core/Device.h"

CanvasFrame::CanvasFrame(engine::Device &device) : m_device(device)
{
    connect(&device, &engine::Device::canvasResized, this, &CanvasFrame::changed);
}

CanvasFrame *CanvasFrame::create(QQmlEngine *qml, QJSEngine *)
{
    return engine::Device::qmlSingleton<CanvasFrame>(qml);
}

QRectF CanvasFrame::viewport() const
{
    // With a safeTop of 40, a window top at 0 becomes -40, measured from the safe area.
    return m_device.viewport().translated(0, -m_device.safeTop());
}

qreal CanvasFrame::extraHeight() const
{
    return m_device.extraHeight();
}

qreal CanvasFrame::safeTop() const
{
    return m_device.safeTop();
}

qreal CanvasFrame::safeBottom() const
{
    return m_device.safeBottom();
}
