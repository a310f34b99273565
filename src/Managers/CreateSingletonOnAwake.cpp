#include "Managers/CreateSingletonOnAwake.h"

#include "Managers/SceneHost.h"

#include "engine/core/Device.h"

QString CreateSingletonOnAwake::keyFor(SingletonType t)
{
    switch (t) {
    case GameMng:
        return QStringLiteral("GameManager");
    case UltraMng:
        return QStringLiteral("SceneLoader");
    case AdsMng:
        return QStringLiteral("GameAds");
    }
    return {};
}

void CreateSingletonOnAwake::awake()
{
    int identity = 0;
    switch (type) {
    case GameMng:
        identity = 1;
        break;
    case UltraMng:
        identity = 2;
        break;
    case AdsMng:
        break;
    default:
        return;
    }
    auto &singletons = device()->service<DeviceSingletons>();
    if (singletons.get(keyFor(type)) || !singleton) {
        return;
    }
    // Creating the object runs its own start-up at once, so its registry
    // entry ("self") exists before the identity is handed over.
    QObject *created = device()->create(singleton, device()->persistentLayer());
    if (!created) {
        return;
    }
    QObject *self = singletons.get(keyFor(type));
    QObject *target = self ? self : created;
    if (identity != 0 && target->metaObject()->indexOfProperty("viewId") >= 0) {
        target->setProperty("viewId", identity);
    }
}
