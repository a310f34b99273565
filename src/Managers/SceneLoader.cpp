#include "Managers/SceneLoader.h"

#include "Managers/SceneHost.h"
#include "engine/core/Device.h"

SceneLoader::SceneLoader(QObject *parent) : engine::Component(parent) {}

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
    // A duplicate still applies its authored start-up settings.
    claim(this, item() ? static_cast<QObject *>(item()) : this);
    if (deleteAllPrefKeys) {
        device()->store().deleteAll();
    }
    device()->platform().setKeepScreenAwake(true);
}

void SceneLoader::onDestroy()
{
    release(this);
}

void SceneLoader::LoadSceneFading(int sceneIndex)
{
    startRoutine(ChangeSceneFading(sceneIndex));
}

void SceneLoader::LoadSceneNextFrame(engine::Device &device, int sceneIndex)
{
    device.post([d = &device, sceneIndex]() {
        if (SceneLoader *loader = SceneLoader::self(d)) {
            loader->LoadSceneFading(sceneIndex);
        } else {
            d->service<SceneHost>().loadScene(sceneIndex);
        }
    });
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
