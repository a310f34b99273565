// The category screen in a room: its network view (identity 3) over the
// device's room connection. Only the host's screen drives; the guests ask for
// its game and mirror its picks, web guests also its scrolling and the AI
// screen.

#include "Connection/RoomConnection.h"
#include "Data/GameOptionsData.h"
#include "UI/Screens/GameCategoryManager.h"

#include "engine/core/Device.h"

#include <cmath>

// Leaves sendRemote empty outside a room or in a single-player session; the screen's other methods
// test it before sending. An already installed sender is kept, so the view is not joined a second
// time.
void GameCategoryManager::awake()
{
    RoomConnection *conn = RoomConnection::find(device());
    if (!sendRemote && conn && conn->inRoom() && !device()->service<GameOptionsData>().singlePlayer()) {
        joinRoomView();
    }
}

void GameCategoryManager::onDestroy()
{
    // The view's handlers capture this component, so they have to be taken out before it goes
    // away.
    if (RoomConnection *conn = RoomConnection::find(device())) {
        conn->unregisterView(ViewIds::CategoryScreen, this);
    }
}

void GameCategoryManager::joinRoomView()
{
    RoomConnection &conn = RoomConnection::of(*device());
    const int view = ViewIds::CategoryScreen;
    // The sender holds the connection by reference, so it may only be called while that connection
    // exists.
    sendRemote = [&conn, view](Target target, const QString &method, const QVariantList &args) {
        switch (target) {
        case Target::Master: {
            // The one request of this screen names the asking player.
            const auto me = conn.localPlayer();
            // The actor number goes in front of the arguments to match the {ArgType::Player}
            // signature registered below: an empty list becomes {actor}. Without a local player
            // the request is dropped.
            if (me) {
                conn.send(view, method, RoomLink::Target::MasterClient, QVariantList{me->actor} + args);
            }
            break;
        }
        case Target::Others:
            conn.send(view, method, RoomLink::Target::Others, args);
            break;
        case Target::WebGuests:
            for (const RoomPlayer &p : conn.players()) {
                if (isGuest(p)) {
                    conn.send(view, method, RoomLink::Target::Player, args, p.actor);
                }
            }
            break;
        }
    };

    NetworkView calls;
    calls.on(
        QStringLiteral("RequestCurrentGame"), {ArgType::Player}, SenderRule::Anyone,
        [this, &conn, view](const RoomCall &c) {
            // Checked when the request arrives, since the host role may have moved by then. The
            // answer goes to the sender alone, where it ends in SetCurrentGame().
            if (conn.isMasterClient()) {
                conn.send(view, QStringLiteral("SetCurrentGame"), RoomLink::Target::Player,
                          {device()->service<GameOptionsData>().currentGameRecordName()}, c.sender.actor);
            }
        },
        0);
    calls.on(QStringLiteral("SetCurrentGame"), {ArgType::Text}, SenderRule::Master, [this](const RoomCall &c) {
        // A driving device must not follow this: SetCurrentGame() rebuilds the buttons and clears
        // the selection.
        if (!CanDriveScreens()) {
            SetCurrentGame(c.textArg(0));
        }
    });
    // No check for the driving device here, because GuestGotoScrollPosition() itself returns on a
    // screen that is not a web guest's.
    calls.on(QStringLiteral("GuestGotoScrollPosition"), {ArgType::Float}, SenderRule::Master,
             [this](const RoomCall &c) { GuestGotoScrollPosition(c.floatArg(0)); });
    // An empty string means the value is accepted, other text is the reason for refusing it: 0.5
    // passes, 1.2 and NaN do not.
    calls.check(QStringLiteral("GuestGotoScrollPosition"), [](const RoomCall &c) {
        const float p = c.floatArg(0);
        return std::isfinite(p) && p >= 0.0f && p <= 1.0f ? QString() : QStringLiteral("scroll position out of range");
    });
    calls.on(QStringLiteral("ClientActivateCategory"), {ArgType::Text, ArgType::Bool}, SenderRule::Master,
             [this](const RoomCall &c) {
                 if (!CanDriveScreens()) {
                     ClientActivateCategory(c.textArg(0), c.boolArg(1));
                 }
             });
    calls.on(QStringLiteral("OpenAICategoryDialog"), {}, SenderRule::Master, [this](const RoomCall &) {
        if (!CanDriveScreens()) {
            // The null button marks a remote opening; with a button given, a device that does not
            // drive would return at once.
            OpenAICategoryDialog(nullptr);
        }
    });
    calls.on(QStringLiteral("CloseAICreationScreen"), {}, SenderRule::Master, [this](const RoomCall &) {
        if (!CanDriveScreens()) {
            CloseAICreationScreen();
        }
    });
    // Comes last, so the view is registered with its full set of handlers.
    conn.registerView(view, this, std::move(calls));
}
