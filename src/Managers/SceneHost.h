#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace engine {
class Device;
}

// Holds the scene on show on one device and replaces it by index: every
// object of the old scene goes (components get onDisable/onDestroy), the
// persistent layer and the background stay.
class SceneHost : public QObject {
    Q_OBJECT

public:
    explicit SceneHost(engine::Device &device);

    // Replaces the current scene now. Returns false (and logs) when the index
    // has no scene or its file fails to load; the old scene is then kept.
    bool loadScene(int sceneIndex);
    int currentSceneIndex() const { return m_index; }
    QQuickItem *currentScene() const { return m_scene; }
    int loadCount() const { return m_loads; }

signals:
    void sceneLoaded(int sceneIndex);

private:
    engine::Device &m_device;
    QPointer<QQuickItem> m_scene;
    int m_index = -1;
    int m_loads = 0;
};

// Per-device registry of the objects the game keeps once per device and
// reaches through a static-like reference (the scene loader, the session
// hub, the dialog host, ...).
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
