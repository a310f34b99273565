/*
 * Creates a persistent singleton from a QML template unless the device already has one registered
 * for the chosen type. awake picks the network identity, checks the registry, creates the object
 * and then looks the registry up again to reach the new singleton. The two types with a network
 * view receive their identity; the other two are only checked for the right class.
 */
#include "Managers/CreateSingletonOnAwake.h"

#include "Analytics/AnalyticsStartup.h"
#include "Managers/DeviceSingletons.h"
#include "Managers/GameAds.h"
#include "Managers/GameManager.h"
#include "Managers/SceneLoader.h"

#include "engine/core/Device.h"

QString CreateSingletonOnAwake::keyFor(SingletonType t)
{
    switch (t) {
    case GameMng:
        return GameManager::key();
    case UltraMng:
        return SceneLoader::key();
    case ServicesMng:
        return AnalyticsStartup::key();
    case AdsMng:
        return GameAds::key();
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
    case ServicesMng:
    case AdsMng:
        break;
    default:
        return;
    }
    auto &singletons = device()->service<DeviceSingletons>();
    // An existing singleton wins and the template is left unused, so several scenes can carry this
    // component.
    if (singletons.get(keyFor(type)) || !singleton) {
        return;
    }
    // Creating the object runs its own start-up at once, so its registry
    // entry ("self") exists before the identity is handed over.
    QObject *created = device()->create(singleton, device()->persistentLayer());
    if (!created) {
        return;
    }
    // The registered object is used rather than the created one, which may be an item merely
    // carrying the component.
    QObject *self = singletons.get(keyFor(type));
    if (type == ServicesMng || type == AdsMng) {
        // qobject_cast gives null for a null pointer too, so a template that registered nothing is
        // also logged.
        if (type == ServicesMng ? !qobject_cast<AnalyticsStartup *>(self) : !qobject_cast<GameAds *>(self)) {
            device()->log().error(QStringLiteral("CreateSingletonOnAwake: the template made no %1").arg(keyFor(type)));
        }
    } else if (auto *hub = qobject_cast<GameManager *>(self)) {
        hub->setViewId(identity);
    } else if (auto *loader = qobject_cast<SceneLoader *>(self)) {
        loader->setViewId(identity);
    } else {
        device()->log().error(QStringLiteral("CreateSingletonOnAwake: the template made no %1").arg(keyFor(type)));
    }
}
