/*
 * Converts scenes to and from their member names through Qt's enum metadata.
 */
#include "Data/Scene.h"

#include <QMetaEnum>

namespace SceneNs {

QString sceneName(Scene scene)
{
    const QMetaEnum e = QMetaEnum::fromType<Scene>();
    const char *key = e.valueToKey(static_cast<int>(scene));
    // A value without a member is written as its number, so 9 gives "9", which sceneFromName reads
    // as None.
    return key ? QString::fromLatin1(key) : QString::number(static_cast<int>(scene));
}

Scene sceneFromName(const QString &name)
{
    const QMetaEnum e = QMetaEnum::fromType<Scene>();
    bool ok = false;
    const int v = e.keyToValue(name.toLatin1().constData(), &ok);
    return ok ? static_cast<Scene>(v) : Scene::None;
}

} // namespace SceneNs
