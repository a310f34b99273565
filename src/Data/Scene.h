#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

// The app's scenes. Values are stable (they are authored data); the index a
// scene has in the app's list is SceneIDs' business.
namespace SceneNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(Scene)

enum class Scene : std::int32_t {
    None = 0,
    Home = 1,
    EnterMultiplayer = 2,
    GameSelection = 3,
    CategorySelection = 4,
    NHIE = 5,
    MLT = 6,
};
Q_ENUM_NS(Scene)

QString sceneName(Scene scene);
// From a member name ("Home"); None for anything else.
Scene sceneFromName(const QString &name);
} // namespace SceneNs

using Scene = SceneNs::Scene;
