#pragma once

// moc cannot parse <coroutine> (pulled in through the scheduler).
#ifndef Q_MOC_RUN
#include "ItemProperty.h"
#include "Routine.h"
#include "Scheduler.h"
#endif

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>

namespace engine {

class Device;

// Base of the game's components: C++ objects placed on QML items,
//
//   Item { id: card; Card { id: cardLogic } }
//
// Lifecycle, in order:
//   awake()     when the component is created (QML: once the declaration is
//               complete), always, once;
//   onEnable()  when it becomes active: enabled, and its item visible in the
//               whole item hierarchy;
//   start()     before its first update, in the first frame it is active;
//   update()    every frame while active, for components that asked for
//               updates (setWantsUpdate), after the frame's queued work;
//   onDisable() when it stops being active;
//   onDestroy() when it or its item goes away.
// Deactivating the item (not just disabling the component) stops the
// component's routines, tweens and timers, as does destruction.
class Component : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QQuickItem *item READ item NOTIFY itemChanged)
    Q_PROPERTY(bool activeAndEnabled READ isActiveAndEnabled NOTIFY activeChanged)

public:
    explicit Component(QObject *parent = nullptr);
    ~Component() override;

    Device *device() const { return m_device; }
    // The device's log, or null before the component has a device.
    Log *log() const;
    QQuickItem *item() const { return m_item; }

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // The item is visible in the hierarchy (or there is no item).
    bool isActiveInHierarchy() const;
    bool isActiveAndEnabled() const { return m_active; }
    bool isAwake() const { return m_awake; }
    bool isStarted() const { return m_started; }

    // First component of type T on the same item.
    template <class T>
    T *getComponent() const
    {
        if (!m_item) {
            return nullptr;
        }
        for (QObject *child : m_item->children()) {
            if (auto *c = qobject_cast<T *>(child)) {
                return c;
            }
        }
        return nullptr;
    }
    // First component of type T on the item or any descendant item.
    template <class T>
    T *getComponentInChildren() const
    {
        return m_item ? findInTree<T>(m_item) : nullptr;
    }
    template <class T>
    static T *findInTree(QQuickItem *root)
    {
        for (QObject *child : root->children()) {
            if (auto *c = qobject_cast<T *>(child)) {
                return c;
            }
        }
        for (QQuickItem *child : root->childItems()) {
            if (T *c = findInTree<T>(child)) {
                return c;
            }
        }
        return nullptr;
    }

    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(RoutineHandle handle);
    void stopAllRoutines();
    bool isRoutineRunning(RoutineHandle handle) const;

    Scheduler &scheduler() const;
    // Runs every interval seconds of game time while the owner lives.
    TimerHandle every(double firstDelay, double interval, std::function<void()> callback);
    TimerHandle after(double delay, std::function<void()> callback);

    // Tween a property of an item (float, QPointF, QVector2D, QVector3D,
    // QColor) owned by this component, through a handle resolved and checked
    // once (ItemProperty). The by-name form resolves it here: a missing name
    // is an error in the device's log.
    template <class T>
    TweenRef<T> tweenProperty(const ItemProperty<T> &handle, T to, double duration)
    {
        return scheduler().to<T>(
            this, [handle]() { return handle.get(); }, [handle](const T &v) { handle.set(v); }, std::move(to),
            duration);
    }
    template <class T>
    TweenRef<T> tweenProperty(QObject *target, const char *property, T to, double duration)
    {
        ItemProperty<T> handle;
        handle.bind(target, property, log(), QString::fromLatin1(metaObject()->className()));
        return tweenProperty<T>(handle, std::move(to), duration);
    }
    // Tweens of an item's own opacity, scale and y, through its typed setters.
    TweenRef<double> tweenOpacity(QQuickItem *item, double to, double duration)
    {
        return tweenItem(item, &QQuickItem::opacity, &QQuickItem::setOpacity, to, duration);
    }
    TweenRef<double> tweenScale(QQuickItem *item, double to, double duration)
    {
        return tweenItem(item, &QQuickItem::scale, &QQuickItem::setScale, to, duration);
    }
    TweenRef<double> tweenY(QQuickItem *item, double to, double duration)
    {
        return tweenItem(item, &QQuickItem::y, &QQuickItem::setY, to, duration);
    }
    template <class T>
    TweenRef<T> tween(std::function<T()> getter, std::function<void(const T &)> setter, T to, double duration)
    {
        return scheduler().to<T>(this, std::move(getter), std::move(setter), std::move(to), duration);
    }

    TweenRef<double> tweenItem(QQuickItem *item, qreal (QQuickItem::*get)() const, void (QQuickItem::*set)(qreal),
                               double to, double duration)
    {
        QPointer<QQuickItem> i(item);
        return scheduler().to<double>(
            this, [i, get]() { return i ? (i->*get)() : 0.0; },
            [i, set](const double &v) {
                if (i) ((*i).*set)(v);
            },
            to, duration);
    }

    // Attaches the component to an item and a device from C++ (QML does this
    // by itself when the component is declared inside an item).
    void attach(QQuickItem *item, Device *device);

    // Engine use: per-frame entry points.
    void runStart();
    void runUpdate() { update(); }
    bool wantsUpdate() const { return m_wantsUpdate; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void enabledChanged();
    void itemChanged();
    void activeChanged();

protected:
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    void setWantsUpdate(bool wants);

private:
    void refreshActive();
    void teardown();
    void onItemVisibleChanged();

    Device *m_device = nullptr;
    QPointer<QQuickItem> m_item;
    QMetaObject::Connection m_visibleConn;
    QMetaObject::Connection m_destroyedConn;
    bool m_enabled = true;
    bool m_active = false;
    bool m_awake = false;
    bool m_started = false;
    bool m_tornDown = false;
    bool m_wantsUpdate = false;
    bool m_wasActiveInHierarchy = false;
    // Bookkeeping of the device's frame lists.
    int m_updateSlot = -1;
    bool m_pendingStart = false;
    friend class Device;
};

} // namespace engine
