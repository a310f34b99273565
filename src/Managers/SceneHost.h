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
