/*
 * Checks that the scene indices, the scene host and the persistent loader agree. The loading tests
 * each build their own TestDevice, load a scene or create QML in it, and then look at the host,
 * the store or the log. SceneLoader::self finds the loader for a given device, so a pointer kept
 * from the first scene can be compared with later lookups.
 */
#include "TestDevice.h"

#include "Managers/SceneHost.h"
#include "Managers/SceneIDs.h"
#include "Managers/SceneLoader.h"

#include <gtest/gtest.h>

using testing_support::TestDevice;

namespace {

TEST(SceneIds, TableAndTheMissingScene)
{
    const std::pair<Scene, int> table[] = {{Scene::Home, 0},          {Scene::EnterMultiplayer, 1},
                                           {Scene::GameSelection, 2}, {Scene::CategorySelection, 3},
                                           {Scene::NHIE, 4},          {Scene::MLT, 5}};
    for (const auto &[scene, index] : table) {
        EXPECT_EQ(SceneIDs::GetSceneIndex(scene), index);
    }
    engine::Log log;
    log.setEcho(false);
    // Scene::None reads as 0, the same index as Home, so only the logged error tells the two
    // apart.
    EXPECT_EQ(SceneIDs::GetSceneIndex(Scene::None, &log), 0);
    EXPECT_TRUE(log.contains(engine::LogLevel::Error, "Error Getting Scene Index. Scene:None"));
}

TEST(SceneLoading, EverySceneLoadsAndTheLoaderPersistsOnce)
{
    TestDevice dev;
    ASSERT_TRUE(dev.loadScene(0));
    SceneLoader *loader = SceneLoader::self(&dev.device());
    ASSERT_NE(loader, nullptr);
    // The first round asks for scene 0 while it is already current, so reloading the same scene is
    // covered too.
    for (int i = 0; i < SceneIDs::sceneCount(); ++i) {
        loader->LoadSceneFading(i);
        dev->step();
        dev->step();
        EXPECT_EQ(dev->service<SceneHost>().currentSceneIndex(), i);
        EXPECT_EQ(SceneLoader::self(&dev.device()), loader) << "scene " << i;
        // The old scene is gone, only the new one is on show.
        EXPECT_EQ(dev->sceneLayer()->childItems().size(), 1);
    }
    EXPECT_EQ(dev->findAllObjects("sceneLoader").size(), 1);
    EXPECT_TRUE(dev->platform().keepScreenAwake());
}

TEST(SceneLoading, DeleteAllPrefKeysErasesSettingsWhenTheLoaderIsCreated)
{
    TestDevice dev;
    // The key has to be there first, since creating the loader is what erases it.
    dev->store().setString("PLAYER_NAME", "x");
    dev.create("import QtQuick\nimport Game\nItem { SceneLoader { deleteAllPrefKeys: true } }");
    EXPECT_FALSE(dev->store().hasKey("PLAYER_NAME"));
}

TEST(SceneLoading, ASecondLoaderRemovesItself)
{
    TestDevice dev;
    dev.loadScene(0);
    SceneLoader *first = SceneLoader::self(&dev.device());
    // A QPointer turns null when its object is destroyed, so the removal can be checked without a
    // dangling pointer.
    QPointer<QObject> second = dev.create("import QtQuick\nimport Game\nItem { SceneLoader { objectName: \"dup\" } }");
    dev->step();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(SceneLoader::self(&dev.device()), first);
}

TEST(SceneLoading, BadIndexKeepsTheCurrentScene)
{
    TestDevice dev;
    dev.loadScene(2);
    EXPECT_FALSE(dev->service<SceneHost>().loadScene(17));
    EXPECT_EQ(dev->service<SceneHost>().currentSceneIndex(), 2);
    EXPECT_TRUE(dev->log().containsPrefix(engine::LogLevel::Error, "No scene with index 17"));
}

} // namespace
