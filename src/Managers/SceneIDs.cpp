/*
 * Translates scenes to indices and indices to QML files. The two tables must agree: a name's
 * position in sceneUrl's array is the index that SceneIndexes gives the scene.
 */
#include "Managers/SceneIDs.h"

#include "engine/core/Device.h"

const QHash<Scene, int> &SceneIDs::SceneIndexes()
{
    static const QHash<Scene, int> table{
        {Scene::Home, 0},          {Scene::EnterMultiplayer, 1},
        {Scene::GameSelection, 2}, {Scene::CategorySelection, 3},
        {Scene::NHIE, 4},          {Scene::MLT, 5},
    };
    return table;
}

int SceneIDs::GetSceneIndex(Scene scene, engine::Log *log)
{
    const auto it = SceneIndexes().constFind(scene);
    if (it == SceneIndexes().constEnd()) {
        const QString line = QStringLiteral("Error Getting Scene Index. Scene:") + SceneNs::sceneName(scene);
        if (log) {
            log->error(line);
        } else {
            qWarning("%s", qPrintable(line));
        }
        return 0;
    }
    return *it;
}

QString SceneIDs::sceneUrl(int sceneIndex)
{
    static const char *const files[] = {"Home", "EnterMultiplayer", "GameSelection", "CategorySelection", "NHIE",
                                        "MLT"};
    // The range is checked before the array is read, and an empty string means no such scene.
    // Index 2 gives qrc:/Game/qml/scenes/GameSelection.qml.
    if (sceneIndex < 0 || sceneIndex >= sceneCount()) {
        return {};
    }
    return QStringLiteral("qrc:/Game/qml/scenes/%1.qml").arg(QString::fromLatin1(files[sceneIndex]));
}

int SceneIDs::sceneCount()
{
    // Keep equal to the length of sceneUrl's array: a larger number would let it read past the
    // end.
    return 6;
}

int SceneIDs::getSceneIndex(Scene scene) const
{
    engine::Device *d = engine::Device::of(this);
    return GetSceneIndex(scene, d ? &d->log() : nullptr);
}
