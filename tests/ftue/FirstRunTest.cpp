// A new player's first run, tapped on the window as a person would: from
// launch on a fresh data folder to the first card dealt. Every tap counts,
// the ones a tip takes for itself included.

#include "Data/GameOptionsData.h"
#include "FTUE/FTUEStep.h"
#include "Games/SimpleGameBase.h"
#include "Language/LanguagesMng.h"
#include "Managers/SceneHost.h"
#include "TestDevice.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using testing_support::TestDevice;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kMaxTapsToFirstCard = 6;

// The player: looks at the screen, taps the control it wants at its centre
// and, when nothing happens (a tip took the tap), looks again and taps
// again. Notes every tip that shows, per scene.
class Player {
public:
    explicit Player(TestDevice &dev) : m_dev(dev) {}

    int taps = 0;
    std::map<int, std::set<QString>> tipsByScene;

    int scene() { return m_dev->service<SceneHost>().currentSceneIndex(); }

    void look(double seconds)
    {
        for (double t = 0; t < seconds; t += kFrame) {
            m_dev->step(kFrame);
            note();
        }
    }

    // Taps `control` until `done` holds; false when it never does.
    bool reach(const QString &control, const std::function<bool()> &done)
    {
        for (int attempt = 0; attempt < 12; ++attempt) {
            look(1.5); // reads the screen, and a tip when one shows
            if (!tap(control)) {
                return false;
            }
            for (double t = 0; t < 3.0 && !done(); t += kFrame) {
                m_dev->step(kFrame);
                note();
            }
            if (done()) {
                return true;
            }
        }
        return false;
    }

private:
    bool tap(const QString &name)
    {
        QQuickWindow *window = m_dev->window();
        if (!window->isVisible()) {
            window->show();
        }
        // What the player sees: a drawn frame, its rows and columns laid out.
        window->grabWindow();
        auto *item = m_dev.find<QQuickItem>(name);
        if (!item || !item->isVisible()) {
            ADD_FAILURE() << "no visible " << qPrintable(name) << " on scene " << scene();
            return false;
        }
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        m_dev->step(kFrame);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        ++taps;
        return true;
    }

    void note()
    {
        if (!m_dev.scene()) {
            return;
        }
        for (FTUEStep *s : m_dev.scene()->findChildren<FTUEStep *>()) {
            if (s->item() && s->item()->isVisible()) {
                tipsByScene[scene()].insert(s->item()->objectName());
            }
        }
    }

    TestDevice &m_dev;
};

// From launch to the first card: one device, the first game, its first
// category.
void firstCard(TestDevice &dev, Player &player)
{
    ASSERT_TRUE(dev.loadScene(0));
    auto &options = dev->service<GameOptionsData>();
    ASSERT_TRUE(player.reach(QStringLiteral("singlePlayerControl"), [&] { return player.scene() == 2; }));
    ASSERT_TRUE(player.reach(QStringLiteral("gameCard_NHIEGame"), [&] { return player.scene() == 3; }));
    ASSERT_TRUE(player.reach(QStringLiteral("categoryRow_friends"), [&] { return options.selectedCount() == 1; }));
    ASSERT_TRUE(player.reach(QStringLiteral("playControl"), [&] { return player.scene() == 4; }));
    ASSERT_TRUE(player.reach(QStringLiteral("card"), [&] {
        auto *game = dev.find<SimpleGameBase>(QStringLiteral("game"));
        return game && game->viewedCards() > 0;
    }));
}

class FirstRun : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override { testing_support::TestApp::ensure(); }
};

TEST_P(FirstRun, ReachesTheFirstCardWithinSixTapsAndOneTipPerScreen)
{
    TestDevice dev{QStringLiteral("first_run")};
    dev->window()->resize(540, 960);
    LanguagesMng::of(dev.device()).ChangeLanguage(QString::fromLatin1(GetParam()));
    Player player(dev);
    firstCard(dev, player);
    EXPECT_LE(player.taps, kMaxTapsToFirstCard);
    int tips = 0;
    for (const auto &[scene, names] : player.tipsByScene) {
        EXPECT_LE(names.size(), 1u) << "scene " << scene << " showed " << names.size() << " tips";
        tips += static_cast<int>(names.size());
    }
    EXPECT_GE(tips, 1) << "a first run shows its tips";
    std::printf("first run (%s): %d taps to the first card, %d tips\n", GetParam(), player.taps, tips);

    // The second run, on the same data folder, shows none of them.
    dev.restart();
    dev->window()->resize(540, 960);
    Player again(dev);
    firstCard(dev, again);
    EXPECT_TRUE(again.tipsByScene.empty()) << "tips show once per device";
    EXPECT_LE(again.taps, player.taps);
}

INSTANTIATE_TEST_SUITE_P(Languages, FirstRun, ::testing::Values("PRT", "ENG"));

} // namespace
