#pragma once

#include "engine/core/Device.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

// Per-device registry of the objects the game keeps once per device and
// reaches through a static-like reference (the scene loader, the session
// hub, the dialog host, the sound player).
class DeviceSingletons : public QObject {
    Q_OBJECT

public:
    explicit DeviceSingletons(engine::Device &) {}

    QObject *get(const QString &key) const { return m_objects.value(key).data(); }
    template <class T>
    T *get(const QString &key) const
    {
        return qobject_cast<T *>(get(key));
    }
    void set(const QString &key, QObject *object) { m_objects.insert(key, object); }
    void clearIf(const QString &key, QObject *object)
    {
        if (m_objects.value(key) == object) {
            m_objects.remove(key);
        }
    }

private:
    QHash<QString, QPointer<QObject>> m_objects;
};

// The "one per device" rule of a component, written once: the first object of
// class T on a device registers under T's class name and is T::self(device);
// a later one is a duplicate, destroyed at the end of the frame. The class
// derives from OnePerDevice<T> next to engine::Component and calls claim() in
// awake() and release() in onDestroy().
template <class T>
class OnePerDevice {
public:
    static QString key() { return QString::fromLatin1(T::staticMetaObject.className()); }
    static T *self(engine::Device *device)
    {
        return device ? device->service<DeviceSingletons>().template get<T>(key()) : nullptr;
    }
    bool removedAsDuplicate() const { return m_duplicate; }

protected:
    // True when `me` is (now) the device's one. Otherwise `destroy` (the
    // component or the item carrying it) goes at the end of the frame.
    bool claim(T *me, QObject *destroy)
    {
        engine::Device *device = me->device();
        auto &registry = device->service<DeviceSingletons>();
        QObject *holder = registry.get(key());
        if (holder && holder != me) {
            m_duplicate = true;
            device->destroyObject(destroy);
            return false;
        }
        registry.set(key(), me);
        return true;
    }
    void release(T *me)
    {
        if (engine::Device *device = me->device()) {
            device->service<DeviceSingletons>().clearIf(key(), me);
        }
    }

private:
    bool m_duplicate = false;
};
