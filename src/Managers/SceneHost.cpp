/*
 * Swaps the scene on show for the one at an index. The index becomes a URL and the URL a
 * component; only when that has no errors is the old scene destroyed and the new item made in the
 * scene layer. Index and load count are updated before sceneLoaded is emitted, so its receivers
 * read the new values.
 */
#include "Managers/SceneHost.h"

#include "Managers/SceneIDs.h"

#include "engine/core/Device.h"

#include <QQmlComponent>
#include <QQmlEngine>

SceneHost::SceneHost(engine::Device &device) : m_device(device) {}

bool SceneHost::loadScene(int sceneIndex)
{
    const QString url = SceneIDs::sceneUrl(sceneIndex);
    if (url.isEmpty()) {
        m_device.log().error(QStringLiteral("No scene with index %1").arg(sceneIndex));
        return false;
    }
    QQmlComponent component(m_device.engine(), QUrl(url));
    if (component.isError()) {
        m_device.log().error(
            QStringLiteral("Scene %1 failed to load: %2").arg(sceneIndex).arg(component.errorString().trimmed()));
        return false;
    }
    if (m_scene) {
        // The old scene goes now, before the new one wakes up, so objects
        // that exist once per scene never see a twin.
        m_device.destroyNow(m_scene.data());
    }
    QObject *object = m_device.create(&component, m_device.sceneLayer());
    auto *item = qobject_cast<QQuickItem *>(object);
    // The cast gives null both for a missing object and for a root that is no QQuickItem; deleting
    // null does nothing, so one branch serves both.
    if (!item) {
        delete object;
        m_device.log().error(QStringLiteral("Scene %1 is not an item").arg(sceneIndex));
        m_index = -1;
        return false;
    }
    item->setObjectName(item->objectName().isEmpty() ? QStringLiteral("scene") : item->objectName());
    item->setSize(m_device.sceneLayer()->size());
    m_scene = item;
    m_index = sceneIndex;
    ++m_loads;
    emit sceneLoaded(sceneIndex);
    return true;
}
