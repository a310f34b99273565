/*
 * Brings up the analytics service as one long-running routine: wait for the network, sign in, then
 * mark the service ready and call the registered listeners. A missing network or a failed sign-in
 * starts the loop again after a pause, while a client that is not configured ends it for good.
 * Listeners must be added before that one notify(), because nothing here calls those that come
 * later.
 */
#include "Analytics/AnalyticsStartup.h"

#include "engine/core/Device.h"
#include "engine/services/ServicesClient.h"

#include <QPointer>

void AnalyticsStartedListeners::add(QObject *owner, std::function<void()> listener)
{
    m_listeners.emplace_back(owner, std::move(listener));
}

void AnalyticsStartedListeners::notify()
{
    // A listener may register another one; only those present now run.
    const auto listeners = m_listeners;
    for (const auto &[owner, listener] : listeners) {
        // The QPointer turns null when its owner is destroyed, so a listener never runs on behalf
        // of an owner that is gone.
        if (owner) {
            listener();
        }
    }
}

// Entries of destroyed owners stay in the list but are not counted.
int AnalyticsStartedListeners::count() const
{
    int n = 0;
    for (const auto &l : m_listeners) {
        n += l.first ? 1 : 0;
    }
    return n;
}

AnalyticsStartup::AnalyticsStartup(QObject *parent) : engine::Component(parent) {}

void AnalyticsStartup::awake()
{
    claim(this, this);
}

void AnalyticsStartup::onDestroy()
{
    release(this);
}

void AnalyticsStartup::start()
{
    // A duplicate must not run the routine, or it would sign in and notify a second time.
    if (!removedAsDuplicate()) {
        startRoutine(StartUp());
    }
}

engine::Routine AnalyticsStartup::StartUp()
{
    engine::Device *dev = device();
    auto &client = dev->service<engine::services::ServicesClient>();
    for (;;) {
        if (!dev->platform().networkReachable()) {
            dev->log().info(QStringLiteral("Analytics: no network, checking again in 5 s"));
            co_await engine::WaitRealSeconds{kRetrySeconds};
            continue;
        }
        if (!client.configured()) {
            dev->log().info(QStringLiteral("Analytics: no services address, the analytics service is not started"));
            co_return;
        }
        dev->log().info(QStringLiteral("Analytics: checking dependencies"));
        ++m_checks;
        // The answer comes through the device's queue, on the main thread.
        m_status.reset();
        QPointer<AnalyticsStartup> self(this);
        client.ensureSignedIn([self](engine::services::ServicesClient::Status s) {
            if (self) {
                self->m_status = s;
            }
        });
        // (Captures only `this`: GCC 12 mishandles awaited temporaries that
        // own resources.)
        co_await engine::WaitUntil{[this] { return m_status.has_value(); }};
        // The wait ends only once m_status holds a value, so it can be read here; the reset before
        // each attempt keeps an earlier failure from ending the next wait.
        const QString name = engine::services::ServicesClient::statusName(*m_status);
        if (*m_status != engine::services::ServicesClient::Status::Available) {
            dev->log().error(QStringLiteral("Analytics: dependency check failed: ") + name);
            co_await engine::WaitRealSeconds{kRetrySeconds};
            continue;
        }
        dev->log().error(QStringLiteral("Analytics: dependency status: ") + name);
        // Set before the signal and the listeners, so that either of them sees ready() as true.
        m_ready = true;
        emit readyChanged();
        dev->service<AnalyticsStartedListeners>().notify();
        co_return;
    }
}
