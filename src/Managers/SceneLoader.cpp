/*
 * Changes scene on one device or in a whole room. The instance that wins the claim in awake
 * registers the remote call; CallSceneOnClients sends it from the host, and its handler starts the
 * routine that has SceneHost load the scene. onDestroy takes back the registration and the claim.
 */
#include "Managers/SceneLoader.h"

#include "Connection/RoomConnection.h"

#include "Managers/SceneHost.h"
#include "Managers/SceneIDs.h"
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
    if (claim(this, item() ? static_cast<QObject *>(item()) : this)) {
        setViewId(ViewIds::SceneLoader);
        RoomConnection &conn = RoomConnection::of(*device());
        NetworkView view;
        view.on(QStringLiteral("LoadSceneFading"), {ArgType::Int}, SenderRule::Master,
                [this](const RoomCall &call) { LoadSceneFading(call.intArg(0)); });
        // An empty string accepts the call, any other text is the reason against it. With six
        // scenes, 5 passes and 6 does not.
        view.check(QStringLiteral("LoadSceneFading"), [](const RoomCall &call) {
            const int i = call.intArg(0);
            return i >= 0 && i < SceneIDs::sceneCount() ? QString() : QStringLiteral("no scene of that index");
        });
        conn.registerView(ViewIds::SceneLoader, this, std::move(view));
        // A newcomer is moved to the room's current screen by the host alone,
        // so it changes scene once, not once per device already there.
        m_enteredLink = connect(&conn, &RoomConnection::playerEntered, this, [this, &conn](const RoomPlayer &p) {
            if (conn.isMasterClient()) {
                conn.send(ViewIds::SceneLoader, QStringLiteral("LoadSceneFading"), RoomLink::Target::Player,
                          {device()->service<SceneHost>().currentSceneIndex()}, p.actor);
            }
        });
    }
    if (deleteAllPrefKeys) {
        device()->store().deleteAll();
    }
    device()->platform().setKeepScreenAwake(true);
}

void SceneLoader::onDestroy()
{
    QObject::disconnect(m_enteredLink);
    // The registered handler captures this, so the view has to go before the object does.
    if (RoomConnection *conn = RoomConnection::find(device())) {
        conn->unregisterView(ViewIds::SceneLoader, this);
    }
    release(this);
}

void SceneLoader::LoadSceneFading(int sceneIndex)
{
    startRoutine(ChangeSceneFading(sceneIndex));
}

void SceneLoader::LoadSceneNextFrame(engine::Device &device, int sceneIndex)
{
    // The loader is looked up when the posted function runs, not when it is queued, as it may have
    // come or gone in between.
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
    // The load stands before the first await, so the routine ends a frame after the scene was
    // changed.
    device()->service<SceneHost>().loadScene(sceneIndex);
    co_await engine::NextFrame{};
}

void SceneLoader::CallSceneOnClients(int sceneIndex)
{
    RoomConnection *conn = RoomConnection::find(device());
    // A set isHost decides alone; otherwise there must be a connection and this device must be its
    // master.
    if (isHost ? !isHost() : !(conn && conn->isMasterClient())) {
        return;
    }
    if (sendLoadSceneToAll) {
        sendLoadSceneToAll(sceneIndex);
    } else if (conn) {
        conn->send(ViewIds::SceneLoader, QStringLiteral("LoadSceneFading"), RoomLink::Target::All, {sceneIndex});
    }
}
