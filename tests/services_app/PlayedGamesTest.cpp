// Games played on one device reach the operator's report: each game's
// summary is stored while it is played and sent as "GameFinished" at the
// next start of the app.

#include "ServicesFixture.h"

#include "Analytics/AnalyticsParams.h"
#include "Analytics/AnalyticsStartup.h"
#include "Analytics/EndGameAnalytics.h"
#include "Data/GameOptionsData.h"
#include "Games/Card.h"
#include "Games/SimpleGameBase.h"
#include "UI/CategoryChooseButton.h"
#include "UI/GameChooseButton.h"
#include "UI/Screens/ChooseGameUI.h"
#include "UI/Screens/GameCategoryManager.h"
#include "UI/Screens/MainScreenController.h"

#include "engine/services/AnalyticsSender.h"

#include <QRegularExpression>

#include <iostream>

using namespace services_test;
using testing_support::TestDevice;

namespace {

// Plays three games in turn on one device against one server, going through the menus as a player
// would, and restarts the app after each. A game's summary therefore leaves at the start that
// belongs to the next game, and one more start at the end sends the last. The operator's report is
// then compared with the totals and averages of the rows. In a row, record selects the game's
// button, categories are switched on by name and cards is how often the next card is called for.
struct Played {
    const char *record;
    int scene;
    QStringList categories;
    int cards;
};

TEST(PlayedGames, ShowInTheReportWithTheirSummaries)
{
    testing_support::TestApp::ensure();
    ServicesServer server;
    ASSERT_TRUE(server.start());
    TestDevice dev("player", 21);
    const std::vector<Played> games{{"NHIEGame", 4, {"friends"}, 5},
                                    {"MLTGame", 5, {"friends", "party"}, 8},
                                    {"NHIEGame", 4, {"party", "love"}, 12}};
    for (const Played &g : games) {
        // Set again in each round and before the scene is loaded, because the services start with
        // the scene and need the address by then.
        dev->service<engine::services::ServicesClient>().setBaseUrl(server.url());
        dev->platform().setScreenSize(QSize(1080, 1920));
        // Through the menus: home, the game, its categories, play.
        ASSERT_TRUE(dev.loadScene(0, 3));
        dev.find<MainScreenController>(QStringLiteral("mainScreenController"))->EnterSinglePlayer();
        ASSERT_TRUE(runUntil(dev.device(), [&] { return dev.find<ChooseGameUI>(QStringLiteral("chooseGameUI")); }));
        auto *choose = dev.find<ChooseGameUI>(QStringLiteral("chooseGameUI"));
        // The buttons end at the first null one. If none carries the record's name nothing is
        // pressed, and the wait for the category screen below fails.
        for (int i = 0; choose->button(i); ++i) {
            if (choose->button(i)->recordName() == QLatin1String(g.record)) {
                choose->button(i)->Press();
                break;
            }
        }
        ASSERT_TRUE(runUntil(dev.device(),
                             [&] { return dev.find<GameCategoryManager>(QStringLiteral("gameCategoryManager")); }));
        auto *categories = dev.find<GameCategoryManager>(QStringLiteral("gameCategoryManager"));
        runFor(dev.device(), 0.5);
        for (const QString &c : g.categories) {
            ASSERT_TRUE(categories->buttonFor(c)) << c.toStdString();
            categories->buttonFor(c)->ActivateCategory();
        }
        categories->CallPlay();
        ASSERT_TRUE(runUntil(dev.device(), [&] { return dev.find<SimpleGameBase>("game"); }));
        runFor(dev.device(), 0.5);
        auto *game = dev.find<SimpleGameBase>("game");
        auto *card = dev.find<Card>("cardLogic");
        ASSERT_TRUE(game && card);
        // A short intro lets the wait on animating() below end after fewer steps.
        card->setProperty("animationIntroTime", 0.05f);
        // The services started with the scene: the previous game's summary
        // goes out as soon as they are ready.
        ASSERT_TRUE(runUntil(dev.device(), [&] { return AnalyticsStartup::self(&dev.device())->ready(); }));
        for (int i = 0; i < g.cards; ++i) {
            dev->advance(3.0);
            game->CallNextQuestion();
            // At most 300 steps are spent on one card, so an animation that never ends cannot hang
            // the test.
            for (int f = 0; f < 300 && game->animating(); ++f) {
                dev->step();
            }
        }
        // viewedCards follows the calls of CallNextQuestion: five calls must give 5, with nothing
        // added for the card shown at the start.
        ASSERT_EQ(EndGameAnalytics::GetEndGameData(dev.device())->viewedCards, g.cards);
        // The players leave; the app is closed and opened again later.
        runFor(dev.device(), 12.0, 0.25);
        dev.restart();
    }
    // One more start sends the last game's summary.
    dev->service<engine::services::ServicesClient>().setBaseUrl(server.url());
    ASSERT_TRUE(dev.loadScene(0, 2));
    ASSERT_TRUE(runUntil(dev.device(), [&] { return AnalyticsStartup::self(&dev.device())->ready(); }));
    auto &sender = dev->service<engine::services::AnalyticsSender>();
    ASSERT_TRUE(runUntil(
        dev.device(), [&] { return sender.queuedEvents() == 0 && !sender.sending(); }, 10000, 0.25));
    // A summary still stored after it was sent would be sent again at the next start and counted
    // twice.
    EXPECT_FALSE(EndGameAnalytics::HasSavedData(dev.device()));

    const QString report = server.report();
    std::cout << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("total: 3 game(s)"))) << report.toStdString();
    // " +" in the patterns accepts whatever padding the columns have. The fourth number is the
    // average of viewed cards: 8.0 for the single MLT game and (5 + 12) / 2 = 8.5 for the two NHIE
    // games.
    EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("MLT +1 +0 +1.0 +8.0 "))));
    EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("NHIE +2 +0 +1.0 +8.5 "))));
    EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("GameFinished +3\n"))));
    // Each of the three rounds presses one home button, one game and play once, which gives 3 of
    // each. The newline in the pattern keeps 3 from matching the start of a number such as 31.
    for (const char *line : {"ButtonClick +3\n", "GameSelectionButton +3\n", "PlayButton +3\n"}) {
        EXPECT_TRUE(report.contains(QRegularExpression(QString::fromLatin1(line)))) << line;
    }
}

} // namespace
