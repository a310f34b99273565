#pragma once

#include "engine/core/Device.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace engine {
class Device;
}

// Scene changes asked for by the screens' controls.
class SceneCaller : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit SceneCaller(engine::Device &device);
    static SceneCaller *create(QQmlEngine *qml, QJSEngine *) { return engine::Device::qmlSingleton<SceneCaller>(qml); }

    // The guarded change: the host (or a single device) moves the session
    // through the session hub; anyone else gets the "ONLY_MASTER_WARNING"
    // notice and stays where they are.
    static void ChangeScene(engine::Device &device, int sceneIndex, bool isSinglePlayer);
    // This device only. The change happens at the start of the next frame:
    // a control asking for it is part of the scene being replaced and must
    // not be deleted while its own handler runs.
    static void ChangeLocal(engine::Device &device, int sceneIndex);

    Q_INVOKABLE void changeScene(int sceneIndex, bool isSinglePlayer);
    Q_INVOKABLE void changeLocal(int sceneIndex);

private:
    engine::Device &m_device;
};
