/*
 * Checks the session hub and the guarded scene change on a simulated device. The tests swap the
 * hub's and loader's function hooks for lambdas, so a room's players, the host role and the
 * room-wide load message are all set or recorded locally. The last test follows the hub's
 * lifetime: one hub survives a duplicate, and leaving the room replaces it.
 */
#include "MenuFixture.h"

#include "Managers/SceneIDs.h"
#include "Managers/SceneLoader.h"
#include "UI/SceneCaller.h"

namespace {

using SessionHub = MenuFixture;

TEST_F(SessionHub, CountsThePlayersThatAreNotWebGuests)
{
    struct Case {
        QList<QVariantMap> players;
        int count;
    };
    const QString g = QStringLiteral("Guest");
    // A player counts unless its Guest property is true; a missing property counts the same as
    // false. In the third row the players hold true, nothing and false, so two of the three count.
    const Case cases[] = {
        {{}, 0},
        {{{}, {{g, false}}}, 2},
        {{{{g, true}}, {}, {{g, false}}}, 2},
        {{{{g, true}}, {{g, true}}}, 0},
    };
    EXPECT_EQ(hub()->NumberOfActualPlayers(), 1) << "a single device is one player";
    for (const Case &c : cases) {
        hub()->roomPlayersProperties = [&c]() { return c.players; };
        EXPECT_EQ(hub()->NumberOfActualPlayers(), c.count);
    }
    EXPECT_FALSE(GameManager::CheckIfPlayerIsGuest({}));
    EXPECT_FALSE(GameManager::CheckIfPlayerIsGuest({{g, false}}));
    EXPECT_TRUE(GameManager::CheckIfPlayerIsGuest({{g, true}}));
}

TEST_F(SessionHub, GuardedSceneChangeMovesTheHostAndWarnsAGuest)
{
    struct Case {
        bool single;
        bool master;
        int sceneAfter;
        int roomWide;
        bool warned;
    };
    // From scene 0, single player moves locally to 2 and sends nothing. The host sends 2 to the
    // room but stays at 0 here, because the replaced hook only records the number. A guest does
    // neither and gets the warning.
    for (const Case c :
         {Case{true, false, 2, -1, false}, Case{false, true, 0, 2, false}, Case{false, false, 0, -1, true}}) {
        ASSERT_TRUE(dev.loadScene(0));
        int sent = -1;
        SceneLoader *loader = SceneLoader::self(&dev.device());
        loader->isHost = [&c]() { return c.master; };
        loader->sendLoadSceneToAll = [&sent](int i) { sent = i; };
        if (c.single) {
            options().setSinglePlayer(true);
        } else {
            joinRoom(c.master);
        }
        SceneCaller::ChangeScene(dev.device(), 2, c.single);
        settle();
        EXPECT_EQ(scene(), c.sceneAfter);
        EXPECT_EQ(sent, c.roomWide);
        EXPECT_EQ(dialog() != nullptr, c.warned);
        if (dialog()) {
            EXPECT_TRUE(dialogSays("ONLY_MASTER_WARNING"));
            answerDialog(0);
            EXPECT_EQ(dialog(), nullptr);
        }
    }
}

TEST_F(SessionHub, ASecondHubRemovesItselfAndLeavingMakesAFreshOne)
{
    GameManager *first = hub();
    // The flag marks this hub, so the check at the end can tell a new hub from the old one.
    first->setTwitchChatEnabled(true);
    QPointer<QObject> second = dev.create("import QtQuick\nimport Game\nItem { GameManager {} }");
    settle();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(hub(), first);

    QPointer<GameManager> old = first;
    first->LeaveRoom();
    settle();
    EXPECT_EQ(scene(), 0);
    EXPECT_TRUE(old.isNull());
    ASSERT_NE(hub(), nullptr) << "the home scene makes a new hub";
    EXPECT_FALSE(hub()->twitchChatEnabled());
}

} // namespace
