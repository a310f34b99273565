#pragma once

#include "Managers/DeviceSingletons.h"

#include "engine/core/Component.h"
#include "engine/services/ServicesClient.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

// The listeners told when the analytics service is ready, per device.
// Components register when they are created, before any start-up step runs.
class AnalyticsStartedListeners {
public:
    explicit AnalyticsStartedListeners(engine::Device &) {}
    // The listener is forgotten when `owner` goes away.
    void add(QObject *owner, std::function<void()> listener);
    void notify();
    int count() const;

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_listeners;
};

// Checks that the analytics service can run, then tells its listeners (the
// analytics manager and the notification manager). Without network it
// retries every 5 s; the dependency check is the services' anonymous sign-in
// on the project's server, retried every 5 s until it reports "Available".
// Without a services address the service is never reported ready.
// One per device (AnalyticsStartup::self); a second one created while the
// first lives removes itself.
class AnalyticsStartup : public engine::Component, public OnePerDevice<AnalyticsStartup> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    static constexpr double kRetrySeconds = 5.0;

    explicit AnalyticsStartup(QObject *parent = nullptr);

    bool ready() const { return m_ready; }
    int checks() const { return m_checks; }

signals:
    void readyChanged();

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    engine::Routine StartUp();

    bool m_ready = false;
    std::optional<engine::services::ServicesClient::Status> m_status;
    int m_checks = 0;
};
