/*
 * Checks the in-room players window: its rows, the banners for arrivals, the sliding panel and the
 * room label. openRoom() creates the room from the host, showWindow() loads the scene and fills in
 * area, and arrive() adds further devices. The order of the last two decides what is tested,
 * because players present before the window exists get rows but no banner. Banner and panel
 * timings are taken from the area's own fields, so the tests follow changes to those durations.
 */
#include "RoomPlayFixture.h"

#include "Data/GameOptionsData.h"
#include "UI/PlayersWindow/FriendArea.h"

namespace room_play_test {
namespace {

class PlayersWindow : public RoomPlayFixture {
protected:
    // The host's room (capacity given), the host on the game choice.
    void openRoom(std::uint32_t capacity = 10)
    {
        // Talks to the client directly instead of using the entry screen, which lets a test choose
        // the capacity.
        auto &c = conn(*host).client();
        c.setNickname("Ana");
        c.connect(conn(*host).connectSettings(QStringLiteral("1")));
        stepAll(2);
        // The steps before this let the connection come up; the room can't be created without it.
        ASSERT_TRUE(c.createRoom("sala", engine::room::RoomOptions{capacity, 1000}));
        stepAll(2);
        // Needed before the scene loads, since a single-player device gets no players window.
        host->device().service<GameOptionsData>().setSinglePlayer(false);
    }
    // Must run before anything reads area, which is null until then.
    void showWindow()
    {
        ASSERT_TRUE(host->loadScene(2));
        stepAll(2);
        area = host->find<FriendArea>(QStringLiteral("friendArea"));
        ASSERT_TRUE(area);
    }
    // Device number and nickname agree: with the host alone, the container's size is 1 before
    // adding (p1) and 2 after, less one (P1). So devices[1] is P1, and a later arrive() continues
    // the numbering.
    void arrive(int n, bool webGuest = false)
    {
        for (int i = 0; i < n; ++i) {
            TestDevice &d = addDevice(QStringLiteral("p%1").arg(devices.size()));
            enter(d, "sala", "P" + std::to_string(devices.size() - 1), false, webGuest);
        }
    }
    QStringList bannerTexts() const
    {
        QStringList out;
        for (const auto &b : area->banners()->banners()) {
            out << b.text;
        }
        return out;
    }
    QStringList rowNames() const
    {
        QStringList out;
        for (const auto &r : area->players()->rows()) {
            out << r.name;
        }
        return out;
    }

    TestDevice *host = &addDevice(QStringLiteral("host"));
    FriendArea *area = nullptr;
};

TEST_F(PlayersWindow, TwelvePlayersScrollBeyondTenRowsAndOnlyTheHostHasTheBadge)
{
    openRoom(12);
    arrive(11);
    showWindow();
    EXPECT_EQ(area->totalPlayersText(), QStringLiteral("12"));
    // Ten rows have nine gaps between them, so one spacing is taken off. The height stops there
    // although twelve rows exist.
    EXPECT_FLOAT_EQ(area->listHeight(), (area->rowHeight + area->rowSpacing) * 10 - area->rowSpacing);
    EXPECT_TRUE(area->scrollEnabled());
    const auto &rows = area->players()->rows();
    ASSERT_EQ(rows.size(), 12);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto &r) { return r.isHost; }), 1);
    EXPECT_TRUE(rows.first().isHost && rows.first().isLocal && rows.first().name == QStringLiteral("Ana"));
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto &r) { return r.isLocal; }), 1);
    EXPECT_TRUE(area->banners()->banners().isEmpty()) << "players already there are not announced";
    auto *label = host->find<RoomName>(QStringLiteral("roomName"));
    ASSERT_TRUE(label);
    // The room was created as "sala"; the label shows it in capitals after the translated prefix.
    EXPECT_EQ(label->text(), text(*host, "RoomName") + QStringLiteral("SALA"));

    // Ten or fewer: no scrolling, the list as tall as its rows.
    conn(*devices.back()).disconnect();
    // Disconnecting doesn't shrink the container, so the second one to leave is found by index:
    // P11 goes first, then P10, and 12 becomes 10.
    conn(*devices[devices.size() - 2]).disconnect();
    stepAll(3);
    EXPECT_EQ(area->totalPlayersText(), QStringLiteral("10"));
    EXPECT_FALSE(area->scrollEnabled());
}

TEST_F(PlayersWindow, ArrivalsGetBannersFiveAtATimeAndTheRestWait)
{
    openRoom();
    showWindow();
    arrive(3);
    stepAll(2);
    ASSERT_EQ(bannerTexts(), (QStringList{"P1 chegou!", "P2 chegou!", "P3 chegou!"}));
    const auto &b = area->banners()->banners();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b[i].slot, i);
        // Slots stack downwards from zero: slot 0 at 0, slot 1 one distance below, slot 2 two
        // below.
        EXPECT_FLOAT_EQ(b[i].positionY, -area->playerJoinPopupSistance * i);
    }
    // Slid in, held, slid back out, gone.
    advanceAll(area->animationTime + 0.1);
    // The slide-in has just ended, so the banner rests at its full offset.
    EXPECT_FLOAT_EQ(area->banners()->banners().first().offsetX, -50.0f - area->bannerWidth);
    // Covers the hold and the slide out, with a small margin for whole steps.
    advanceAll(area->stoppedTime + area->animationTime + 0.2);
    EXPECT_TRUE(area->banners()->banners().isEmpty());

    // Six at once: five show, the sixth takes the first free slot later.
    arrive(6);
    stepAll(2);
    // P4 to P9 arrive, which with the four already there fills the default capacity of 10.
    EXPECT_EQ(area->banners()->banners().size(), 5);
    EXPECT_EQ(area->waitingCount(), 1);
    EXPECT_EQ(rowNames().size(), 10) << "every arrival has its row at once";
    // This is the whole life of the first five banners: in, hold, out. The sixth starts when a
    // slot is freed, so it is still showing when they are gone.
    advanceAll(2 * area->animationTime + area->stoppedTime + 0.2);
    ASSERT_EQ(area->banners()->banners().size(), 1);
    EXPECT_EQ(area->banners()->banners().first().text, QStringLiteral("P9 chegou!"));
    EXPECT_EQ(area->banners()->banners().first().slot, 0);
    EXPECT_EQ(area->waitingCount(), 0);
}

TEST_F(PlayersWindow, OpenWindowLeavingAndWebGuestsGetNoBanner)
{
    openRoom();
    showWindow();
    // Open: the panel slides down over the shade; presses while moving are ignored.
    area->MenuButton();
    EXPECT_TRUE(area->isMenuOpen());
    EXPECT_TRUE(area->backPanelShown());
    // If this press counted, it would close the window again, and the next check would fail.
    area->MenuButton();
    EXPECT_TRUE(area->isMenuOpen()) << "ignored while animating";
    advanceAll(area->slideTime + 0.1);
    EXPECT_FALSE(area->animating());
    // Open, the panel sits its own height plus 10 below zero; closed, it rests at 10.
    EXPECT_FLOAT_EQ(area->panelY(), -10.0f - area->panelHeight);
    EXPECT_FLOAT_EQ(area->shadeOpacity(), 0.9f);

    arrive(1);
    stepAll(2);
    EXPECT_EQ(rowNames(), (QStringList{"Ana", "P1"}));
    // Two steps were enough for banners to appear in the arrivals test, so an empty list here
    // isn't a matter of waiting longer.
    EXPECT_TRUE(area->banners()->banners().isEmpty()) << "no banner while the window is open";

    arrive(1, true);
    stepAll(2);
    EXPECT_EQ(rowNames().size(), 2) << "a web guest is never listed";
    EXPECT_EQ(area->totalPlayersText(), QStringLiteral("2"));

    area->MenuButton();
    advanceAll(area->slideTime + 0.1);
    EXPECT_FALSE(area->isMenuOpen());
    EXPECT_FALSE(area->backPanelShown());
    EXPECT_FLOAT_EQ(area->panelY(), 10.0f);

    conn(*devices[1]).disconnect(); // P1 leaves
    conn(*devices[2]).disconnect(); // the web guest leaves
    stepAll(3);
    EXPECT_EQ(rowNames(), QStringList{"Ana"});
    EXPECT_EQ(area->totalPlayersText(), QStringLiteral("1"));
    // Also shows that P1's arrival, left unannounced while the window was open, wasn't saved up
    // for after it closed.
    EXPECT_TRUE(area->banners()->banners().isEmpty()) << "departures are not announced";
}

// The flag is set before the scene loads and no room is opened. The button that opens the window
// must be absent too, not just the window.
TEST_F(PlayersWindow, ASingleDeviceHasNoWindowAndNoRoomLabel)
{
    host->device().service<GameOptionsData>().setSinglePlayer(true);
    ASSERT_TRUE(host->loadScene(2));
    stepAll(3);
    EXPECT_EQ(host->find<FriendArea>(QStringLiteral("friendArea")), nullptr);
    EXPECT_TRUE(host->device().findAllObjects(QStringLiteral("playersButton")).isEmpty());
    EXPECT_EQ(host->find<RoomName>(QStringLiteral("roomName")), nullptr);
}

} // namespace
} // namespace room_play_test
