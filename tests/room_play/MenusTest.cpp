/*
 * Checks how the category screen follows the host across the room: chosen game, category toggles
 * and scrolling. toCategories() sets the game on the host's device alone and then calls the scene
 * over the room, so what the other devices know about it must have arrived by message. The tests
 * then press buttons, scroll or send raw calls, step the devices, and compare toggles, settings
 * and refusal counts.
 */
#include "RoomPlayFixture.h"

#include "Data/GameOptionsData.h"
#include "Managers/SceneLoader.h"
#include "UI/CategoryChooseButton.h"
#include "UI/Screens/GameCategoryManager.h"

namespace room_play_test {
namespace {

namespace room = engine::room;

// Serves both as the scene to load and as the number the raw client calls are addressed to.
constexpr int kCategories = 3;

class MirroredMenus : public RoomPlayFixture {
protected:
    void SetUp() override
    {
        viaScreen(*host, QStringLiteral("Ana"), QStringLiteral("sala"), true);
        viaScreen(*guest, QStringLiteral("Bia"), QStringLiteral("sala"), false);
        viaScreen(*web, {}, QStringLiteral("sala"), false, true);
    }
    // Null while the device isn't showing the category screen.
    GameCategoryManager *screenOn(TestDevice &d)
    {
        return d.find<GameCategoryManager>(QStringLiteral("gameCategoryManager"));
    }
    // Lists names in button order. A device without the screen gives an empty list, just like one
    // with nothing picked, so the screen's presence is asserted separately.
    QStringList onToggles(TestDevice &d)
    {
        QStringList out;
        GameCategoryManager *s = screenOn(d);
        for (int i = 0; s && i < s->buttonCount(); ++i) {
            if (s->button(i)->toggleOn()) {
                out << s->button(i)->categoryName();
            }
        }
        return out;
    }
    // The game is chosen before the scene call, so the host already has it when the screens open.
    void toCategories(const QString &game)
    {
        ASSERT_TRUE(host->device().service<GameOptionsData>().setCurrentGame(game));
        SceneLoader::self(&host->device())->CallSceneOnClients(kCategories);
        stepAll(10);
    }

    TestDevice *host = &addDevice(QStringLiteral("host"));
    TestDevice *guest = &addDevice(QStringLiteral("guest"));
    TestDevice *web = &addDevice(QStringLiteral("web"));
};

TEST_F(MirroredMenus, GuestsLearnTheHostsGameAndMirrorItsPicks)
{
    toCategories(QStringLiteral("MLTGame"));
    GameCategoryManager *h = screenOn(*host);
    ASSERT_TRUE(h);
    ASSERT_GT(h->buttonCount(), 2);
    for (TestDevice *d : {guest, web}) {
        SCOPED_TRACE(d->device().name().toStdString());
        ASSERT_EQ(sceneOf(*d), kCategories);
        EXPECT_EQ(d->device().service<GameOptionsData>().currentGameRecordName(), QStringLiteral("MLTGame"));
        ASSERT_TRUE(screenOn(*d));
        EXPECT_EQ(screenOn(*d)->buttonCount(), h->buttonCount());
    }
    EXPECT_FALSE(screenOn(*guest)->isWebGuest());
    EXPECT_TRUE(screenOn(*web)->isWebGuest());

    const QString a = h->button(0)->categoryName();
    const QString b = h->button(1)->categoryName();
    // The first category goes on, the second goes on, the first goes off again: one selection is
    // left, b. Pressing one button twice shows that switching off is mirrored as well as switching
    // on.
    h->button(0)->ActivateCategory();
    h->button(1)->ActivateCategory();
    h->button(0)->ActivateCategory();
    stepAll(3);
    EXPECT_EQ(host->device().service<GameOptionsData>().selectedCategories().size(), 1);
    for (TestDevice *d : {host, guest, web}) {
        EXPECT_EQ(onToggles(*d), QStringList{b}) << d->device().name().toStdString();
    }
    // A guest's toggles are a display of the host's picks; its own stored selection stays empty.
    EXPECT_TRUE(guest->device().service<GameOptionsData>().selectedCategories().isEmpty())
        << "only the host's selection counts";
    // A guest's press does nothing anywhere.
    screenOn(*guest)->button(0)->ActivateCategory();
    stepAll(3);
    // Button 0 is off at this point, so a press that took effect would have added its category
    // next to b.
    EXPECT_EQ(onToggles(*host), QStringList{b});
    EXPECT_EQ(onToggles(*guest), QStringList{b});
    Q_UNUSED(a);
}

TEST_F(MirroredMenus, WebGuestsFollowTheHostsScrollingPlainGuestsDoNot)
{
    toCategories(QStringLiteral("NHIEGame"));
    GameCategoryManager *h = screenOn(*host);
    ASSERT_TRUE(h);
    auto *scroller = host->find<QQuickItem>(QStringLiteral("categoryScroller"));
    ASSERT_TRUE(scroller);
    // The distance the list can travel: content height less visible height. At zero or below there
    // is nothing to scroll, and the test is skipped rather than failed.
    const double range = scroller->property("contentHeight").toDouble() - scroller->height();
    if (range <= 0.0) {
        GTEST_SKIP() << "the list fits the screen";
    }
    h->setScrollPosition(0.8);
    advanceAll(2.5); // the next messages, then their 1 s glides
    EXPECT_NEAR(screenOn(*web)->scrollPosition(), 0.8, 0.02);
    // The plain guest stays at the top, since it may scroll its own list.
    EXPECT_NEAR(screenOn(*guest)->scrollPosition(), 0.0, 0.001);
}

// Refusals are counted on the web guest because it sends none of these calls, so it can receive
// those from the guest and the one from the host.
TEST_F(MirroredMenus, ForgedOrOutOfRangeScreenCallsAreRefused)
{
    toCategories(QStringLiteral("NHIEGame"));
    // A real category name, so the pick can't be turned down merely for naming an unknown one.
    const QString cat = screenOn(*host)->button(0)->categoryName();
    struct Case {
        const char *what;
        TestDevice *from;
        std::string method;
        std::vector<room::Value> args;
    };
    // The first four have an acceptable form but the wrong sender. The last comes from the host
    // itself, so the receiver has to check the value too: 40 is refused where the scrolling test's
    // 0.8 is accepted.
    const Case cases[] = {
        {"a pick sent by a guest", guest, "ClientActivateCategory", {cat.toStdString(), true}},
        {"a game set by a guest", guest, "SetCurrentGame", {std::string("MLTGame")}},
        {"scrolling sent by a guest", guest, "GuestGotoScrollPosition", {0.5f}},
        {"the AI screen opened by a guest", guest, "OpenAICategoryDialog", {}},
        {"a scroll position out of range", host, "GuestGotoScrollPosition", {40.0f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = conn(*web).refusedCalls();
        ASSERT_TRUE(conn(*c.from).client().call(kCategories, c.method, room::Target::Others, c.args));
        stepAll(3);
        EXPECT_EQ(conn(*web).refusedCalls(), before + 1);
    }
    advanceAll(1.2);
    EXPECT_TRUE(onToggles(*web).isEmpty());
    // The forged call named MLTGame while the host chose NHIEGame, so a change would be visible
    // here.
    EXPECT_EQ(web->device().service<GameOptionsData>().currentGameRecordName(), QStringLiteral("NHIEGame"));
    EXPECT_FALSE(screenOn(*web)->aiScreenOpen());
}

} // namespace
} // namespace room_play_test
