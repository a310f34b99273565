/*
 * Keeps a component's active state in step with its enabled flag and its item's visibility, and
 * tells the device of each change so that it can keep its frame lists. attach() must supply a
 * device before any hook runs; after it, refreshActive() switches the component on and off, and
 * teardown() ends its life, whether the device or the item's destruction calls for it. Routines
 * and timers go to the device's scheduler with the component as owner, so one stopOwner() call
 * ends them.
 */
#include "Component.h"

#include "Device.h"

namespace engine {

Component::Component(QObject *parent) : QObject(parent) {}

Component::~Component()
{
    // Derived parts are gone here, so no virtual hooks: the device calls
    // teardown() before deleting objects it destroys.
    if (!m_tornDown && m_device) {
        m_tornDown = true;
        m_device->componentGone(this);
    }
}

void Component::componentComplete()
{
    attach(qobject_cast<QQuickItem *>(parent()), Device::of(this));
}

Log *Component::log() const
{
    return m_device ? &m_device->log() : nullptr;
}

void Component::attach(QQuickItem *item, Device *device)
{
    if (m_awake) {
        return;
    }
    m_device = device;
    // Leaves m_awake false, so a later attach() with a device can still succeed.
    if (!m_device) {
        qWarning("Component %s has no device; it stays inactive", metaObject()->className());
        return;
    }
    if (item != m_item) {
        m_item = item;
        emit itemChanged();
    }
    if (m_item) {
        m_visibleConn = connect(m_item, &QQuickItem::visibleChanged, this, &Component::onItemVisibleChanged);
        // The item emits destroyed before it deletes its children, so a component placed on it
        // still has its derived hooks here, though m_item already reads null.
        m_destroyedConn = connect(m_item, &QObject::destroyed, this, [this]() { teardown(); });
    }
    m_awake = true;
    awake();
    // Taken after awake(), which may itself show or hide the item; onItemVisibleChanged() compares
    // against it.
    m_wasActiveInHierarchy = isActiveInHierarchy();
    refreshActive();
}

bool Component::isActiveInHierarchy() const
{
    if (m_tornDown) {
        return false;
    }
    return !m_item || m_item->isVisible();
}

void Component::setEnabled(bool enabled)
{
    if (m_enabled == enabled) {
        return;
    }
    m_enabled = enabled;
    emit enabledChanged();
    refreshActive();
}

void Component::setWantsUpdate(bool wants)
{
    if (m_wantsUpdate == wants) {
        return;
    }
    m_wantsUpdate = wants;
    if (m_device && m_active) {
        if (wants) {
            m_device->componentActivated(this);
        } else {
            m_device->componentDeactivated(this);
        }
    }
}

void Component::onItemVisibleChanged()
{
    const bool activeNow = isActiveInHierarchy();
    if (activeNow == m_wasActiveInHierarchy) {
        return;
    }
    // Kept apart from m_active because a disabled component's routines must also stop when its
    // item is hidden.
    m_wasActiveInHierarchy = activeNow;
    if (!activeNow && m_device) {
        // Deactivating the object ends everything its components were doing.
        m_device->scheduler().stopOwner(this);
    }
    refreshActive();
}

void Component::refreshActive()
{
    const bool shouldBeActive = m_awake && !m_tornDown && m_enabled && isActiveInHierarchy();
    if (shouldBeActive == m_active) {
        return;
    }
    m_active = shouldBeActive;
    if (m_active) {
        // m_device is set here: becoming active needs m_awake, which attach() sets only once it
        // has a device.
        m_device->componentActivated(this);
        onEnable();
    } else {
        m_device->componentDeactivated(this);
        onDisable();
    }
    emit activeChanged();
}

void Component::runStart()
{
    if (m_started) {
        return;
    }
    m_started = true;
    start();
}

void Component::teardown()
{
    if (m_tornDown) {
        return;
    }
    if (m_active) {
        m_active = false;
        if (m_device) {
            m_device->componentDeactivated(this);
        }
        onDisable();
    }
    m_tornDown = true;
    if (m_device) {
        m_device->scheduler().stopOwner(this);
    }
    if (m_awake) {
        onDestroy();
    }
    if (m_device) {
        // Stops the owner a second time, which catches a timer that onDestroy() started.
        m_device->componentGone(this);
    }
    disconnect(m_visibleConn);
    disconnect(m_destroyedConn);
}

Scheduler &Component::scheduler() const
{
    return m_device->scheduler();
}

RoutineHandle Component::startRoutine(Routine routine)
{
    if (!m_device) {
        return {};
    }
    // Looks at the item only, so a disabled component on a visible item may still start routines.
    if (!isActiveInHierarchy()) {
        m_device->log().warning(QStringLiteral("Routine not started: %1 is on an inactive object")
                                    .arg(QString::fromLatin1(metaObject()->className())));
        return {};
    }
    return m_device->scheduler().start(std::move(routine), this);
}

void Component::stopRoutine(RoutineHandle handle)
{
    if (m_device) {
        m_device->scheduler().stop(handle);
    }
}

void Component::stopAllRoutines()
{
    if (m_device) {
        m_device->scheduler().stopOwner(this);
    }
}

bool Component::isRoutineRunning(RoutineHandle handle) const
{
    return m_device && m_device->scheduler().isRunning(handle);
}

TimerHandle Component::every(double firstDelay, double interval, std::function<void()> callback)
{
    return m_device ? m_device->scheduler().every(this, firstDelay, interval, std::move(callback)) : TimerHandle{};
}

TimerHandle Component::after(double delay, std::function<void()> callback)
{
    return m_device ? m_device->scheduler().once(this, delay, std::move(callback)) : TimerHandle{};
}

} // namespace engine
