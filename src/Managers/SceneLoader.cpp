#include "Managers/SceneLoader.h"

#include "Managers/SceneHost.h"

#include "engine/core/Device.h"

namespace {
const QString kKey = QStringLiteral("SceneLoader");
}

SceneLoader::SceneLoader(QObject *parent) : engine::Component(parent) {}

SceneLoader *SceneLoader::self(engine::Device *device)
{
    return device ? device->service<DeviceSingletons>().get<SceneLoader>(kKey) : nullptr;
}

void SceneLoader::setViewId(int id)
{
    if (m_viewId == id) {
        return;
    }
    m_viewId = id;
    emit viewIdChanged();
}

void SceneLoader::awake()
{
    auto &singletons = device()->service<DeviceSingletons>();
    if (singletons.get(kKey) && singletons.get(kKey) != this) {
        m_duplicate = true;
        device()->destroyObject(item() ? static_cast<QObject *>(item()) : this);
    } else {
        singletons.set(kKey, this);
    }
    if (deleteAllPrefKeys) {
        device()->store().deleteAll();
    }
    device()->platform().setKeepScreenAwake(true);
}

void SceneLoader::onDestroy()
{
    if (device()) {
        device()->service<DeviceSingletons>().clearIf(kKey, this);
    }
}

void SceneLoader::LoadSceneFading(int sceneIndex)
{
    startRoutine(ChangeSceneFading(sceneIndex));
}

engine::Routine SceneLoader::ChangeSceneFading(int sceneIndex)
{
    device()->service<SceneHost>().loadScene(sceneIndex);
    co_await engine::NextFrame{};
}

void SceneLoader::CallSceneOnClients(int sceneIndex)
{
    if (!isHost || !isHost()) {
        return;
    }
    if (sendLoadSceneToAll) {
        sendLoadSceneToAll(sceneIndex);
    }
}
