#pragma once

#include "engine/core/Device.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The player's switches for the services, for the settings screen:
// notifications ("USE_NOTIFICATIONS") and anonymous usage statistics
// ("ANALYTICS_COLLECTION"); both on unless turned off (1 on, 0 off).
// Turning statistics off drops what waits to be sent.
class ServicesSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool notifications READ notifications WRITE setNotifications NOTIFY notificationsChanged)
    Q_PROPERTY(bool analytics READ analytics WRITE setAnalytics NOTIFY analyticsChanged)

public:
    explicit ServicesSettings(engine::Device &device) : m_device(device) {}
    static ServicesSettings *create(QQmlEngine *qml, QJSEngine *)
    {
        return engine::Device::qmlSingleton<ServicesSettings>(qml);
    }

    bool notifications() const;
    void setNotifications(bool on);
    bool analytics() const;
    void setAnalytics(bool on);

signals:
    void notificationsChanged();
    void analyticsChanged();

private:
    engine::Device &m_device;
};
