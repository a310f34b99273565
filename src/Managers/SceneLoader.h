#pragma once

#include "Managers/DeviceSingletons.h"
#include "engine/core/Component.h"

#include <QtQml/qqmlregistration.h>

// The persistent scene loader: one per device, survives scene changes and
// is reached through SceneLoader::self(device). It changes the local scene
// by index; in a room the host moves every device with the remote call
// "LoadSceneFading" under network identity 2.
class SceneLoader : public engine::Component, public OnePerDevice<SceneLoader> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool deleteAllPrefKeys MEMBER deleteAllPrefKeys NOTIFY deleteAllPrefKeysChanged)
    Q_PROPERTY(int viewId READ viewId WRITE setViewId NOTIFY viewIdChanged)

public:
    explicit SceneLoader(QObject *parent = nullptr);

    bool deleteAllPrefKeys = false;

    int viewId() const { return m_viewId; }
    void setViewId(int id);

    // Changes this device to the scene with that index (also the handler of
    // the remote call "LoadSceneFading").
    Q_INVOKABLE void LoadSceneFading(int sceneIndex);
    // Changes the device's scene at the start of the next frame, through its
    // scene loader when it has one: whatever asks may be part of the scene
    // being replaced and must not be deleted while its own handler runs.
    static void LoadSceneNextFrame(engine::Device &device, int sceneIndex);
    engine::Routine ChangeSceneFading(int sceneIndex);
    // On the host: "LoadSceneFading" to every device of the room, this one
    // included. Elsewhere: nothing.
    Q_INVOKABLE void CallSceneOnClients(int sceneIndex);

    // Stand-ins for the room connection (tests); unset, the room decides.
    std::function<bool()> isHost;
    std::function<void(int)> sendLoadSceneToAll;

signals:
    void deleteAllPrefKeysChanged();
    void viewIdChanged();

protected:
    void awake() override;
    void onDestroy() override;

private:
    int m_viewId = 0;
    QMetaObject::Connection m_enteredLink;
};
