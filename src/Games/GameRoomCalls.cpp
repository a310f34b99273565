// The game scene in a room: its network view and the room's notifications.

#include "Connection/ConnectionRoomLink.h"
#include "Connection/RoomConnection.h"
#include "Games/MLT.h"
#include "Games/NHIE.h"
#include "Games/SimpleGameBase.h"
#include "Managers/GameManager.h"
#include "UI/RoundTimer.h"

#include "engine/core/Device.h"

#include <cmath>

// Joins the room once. A scene that already has a link, plays on one device or finds no connection
// in a room is left as it is, so a repeated call registers nothing twice.
void SimpleGameBase::joinRoomView()
{
    RoomConnection *conn = RoomConnection::find(device());
    if (m_room || singlePlayer() || !conn || !conn->inRoom()) {
        return;
    }
    // m_ownRoom owns the link and m_room only points at it. A filled m_ownRoom also tells
    // onDestroy that there is a view to unregister.
    m_ownRoom = std::make_unique<ConnectionRoomLink>(*conn, ViewIds::GameScene);
    m_room = m_ownRoom.get();
    NetworkView view;
    // The call is virtual, so MLT and NHIE add their own calls before the table is moved into the
    // connection.
    addRoomCalls(view);
    conn->registerView(ViewIds::GameScene, this, std::move(view));
    m_roomLinks << connect(conn, &RoomConnection::playerLeft, this,
                           [this](const RoomPlayer &p) { OnPlayerLeftRoom(p); });
    m_roomLinks << connect(conn, &RoomConnection::masterClientSwitched, this, [this] { refreshHostRole(); });
    // A handler set beforehand is kept. This one captures the device instead of the scene and
    // looks up the connection and the hub when it runs.
    if (!leaveRoom) {
        engine::Device *dev = device();
        leaveRoom = [dev] {
            if (RoomConnection *c = RoomConnection::find(dev)) {
                c->disconnect();
            }
            dev->log().info(QStringLiteral("Disconnecting"));
            if (GameManager *hub = GameManager::self(dev)) {
                hub->AutoDestroy();
            }
        };
    }
}

void SimpleGameBase::onDestroy()
{
    // Qt would drop these links only when the object is deleted; cutting them here keeps room
    // signals from reaching a scene already torn down.
    for (const auto &c : m_roomLinks) {
        QObject::disconnect(c);
    }
    m_roomLinks.clear();
    if (m_ownRoom) {
        if (RoomConnection *conn = RoomConnection::find(device())) {
            conn->unregisterView(ViewIds::GameScene, this);
        }
    }
}

void SimpleGameBase::addRoomCalls(NetworkView &view)
{
    const auto player = ArgType::Player;
    // Requests name their sender; replies go to that stamped sender.
    view.on(
        QStringLiteral("RequestCurrentQuestion"), {player}, SenderRule::Anyone,
        [this](const RoomCall &c) {
            if (isHost()) {
                RequestCurrentQuestion(c.playerArg(0));
            }
        },
        0);
    view.on(QStringLiteral("UpdateCurrentQuestion"), {ArgType::Text, ArgType::Float}, SenderRule::Master,
            [this](const RoomCall &c) {
                // A host keeps its own card. Others that have not started yet hold the card in
                // m_pendingCard, where a newer one replaces it.
                if (isHost()) {
                    return;
                }
                if (!m_started) {
                    m_pendingCard = std::make_pair(c.textArg(0), c.floatArg(1));
                    return;
                }
                UpdateCurrentQuestion(c.textArg(0), c.floatArg(1));
            });
    // A check refuses a call by returning a reason; an empty string accepts it. A time of 0
    // passes, while -1, NaN and infinity do not.
    view.check(QStringLiteral("UpdateCurrentQuestion"), [](const RoomCall &c) {
        const float t = c.floatArg(1);
        return std::isfinite(t) && t >= 0.0f ? QString() : QStringLiteral("round time out of range");
    });
    view.on(
        QStringLiteral("RequestAllPlayers"), {player}, SenderRule::Anyone,
        [this](const RoomCall &c) { RequestAllPlayers(c.playerArg(0)); }, 0);
    view.on(
        QStringLiteral("AddPlayer"), {player, ArgType::Int}, SenderRule::Anyone,
        [this](const RoomCall &c) { AddPlayer(c.playerArg(0), c.intArg(1)); }, 0);
    view.on(
        QStringLiteral("PlayerJoined"), {player}, SenderRule::Anyone,
        [this](const RoomCall &c) { PlayerJoined(c.playerArg(0)); }, 0);
    view.on(
        QStringLiteral("UpdatePlayerAnswer"), {player, ArgType::Int, ArgType::Int, ArgType::Bool}, SenderRule::Anyone,
        [this](const RoomCall &c) {
            // The voter is remembered by the sender's actor number, which the check below uses to
            // refuse a second answer. The fourth argument is not read: a vote from the room is
            // applied as not local.
            m_answeredActors.insert(c.sender.actor);
            UpdatePlayerAnswer(c.playerArg(0), c.intArg(1), c.intArg(2), false);
        },
        0);
    view.check(QStringLiteral("UpdatePlayerAnswer"), [this](const RoomCall &c) {
        if (isGuest(c.sender)) {
            return QStringLiteral("a web guest does not answer");
        }
        if (m_answeredActors.contains(c.sender.actor)) {
            return QStringLiteral("already answered this round");
        }
        return checkAnswer(c.intArg(1));
    });
}

QString SimpleGameBase::checkAnswer(int ans) const
{
    return ans == 0 || ans == 1 ? QString() : QStringLiteral("not an answer");
}

void SimpleGameBase::refreshHostRole()
{
    const bool host = isHost();
    // The cast skips entries that are not a RoundTimer.
    for (QObject *o : m_roundTimers) {
        if (auto *t = qobject_cast<RoundTimer *>(o)) {
            t->setIsHost(host);
        }
    }
    showFor(m_onlineNextCardButton, host);
    showFor(m_waitForHost, !host);
}

void MLT::addRoomCalls(NetworkView &view)
{
    SimpleGameBase::addRoomCalls(view);
    view.on(QStringLiteral("OpenChooseScreenOnStream"), {}, SenderRule::Master,
            [this](const RoomCall &) { OpenChooseScreenOnStream(); });
    addStreamCalls(view);
}

void NHIE::addRoomCalls(NetworkView &view)
{
    SimpleGameBase::addRoomCalls(view);
    addStreamCalls(view);
}

QString MLT::checkAnswer(int ans) const
{
    // Replaces the base rule of 0 or 1, because here ans is an actor number: 3 passes only when
    // actor 3 is in the room and is no web guest. Without a connection every vote is refused.
    const RoomConnection *conn = RoomConnection::find(device());
    const auto voted = conn ? conn->player(ans) : std::nullopt;
    return voted && !isGuest(*voted) ? QString() : QStringLiteral("the vote names no player of the room");
}
