#pragma once

#include "Data/Scene.h"

#include <QHash>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace engine {
class Log;
}

// Scene to scene index. Indices, not names, travel between devices.
class SceneIDs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static const QHash<Scene, int> &SceneIndexes();
    // Logs "Error Getting Scene Index. Scene:<name>" and returns 0 (Home)
    // for a scene without an index.
    static int GetSceneIndex(Scene scene, engine::Log *log = nullptr);
    // The QML file of each scene index.
    static QString sceneUrl(int sceneIndex);
    static int sceneCount();

    Q_INVOKABLE int getSceneIndex(Scene scene) const;
};
