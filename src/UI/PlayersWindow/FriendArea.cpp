/*
 * Keeps a room's player list and arrival banners in step with the connection's signals. An arrival
 * is queued while the window is closed, then AddPlayer appends its row and CheckplayersToJoinPopup
 * gives queued players the free banner slots, with one coroutine for each banner. A coroutine ends
 * by freeing its slot and checking the queue again, which is how a backlog drains. RoomName stands
 * apart and builds its text once at start.
 */
#include "UI/PlayersWindow/FriendArea.h"

#include "Connection/RoomConnection.h"
#include "Data/GameOptionsData.h"
#include "Language/LanguagesMng.h"
#include "Managers/GameManager.h"

#include "engine/core/Device.h"

#include <algorithm>

QVariant FriendRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return r.name;
    case IsHostRole:
        return r.isHost;
    case IsLocalRole:
        return r.isLocal;
    case ActorRole:
        return r.actor;
    }
    return {};
}

QHash<int, QByteArray> FriendRowsModel::roleNames() const
{
    return {{NameRole, "name"}, {IsHostRole, "isHost"}, {IsLocalRole, "isLocal"}, {ActorRole, "actor"}};
}

void FriendRowsModel::append(const Row &row)
{
    // The first and last row are inclusive, so appending one row passes the current size twice.
    // The begin call has to come before the list changes, or attached views lose track of the
    // rows.
    beginInsertRows({}, m_rows.size(), m_rows.size());
    m_rows.append(row);
    endInsertRows();
}

bool FriendRowsModel::removeActor(int actor)
{
    // Stops at the first match, which is enough because AddPlayer lists an actor only once.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].actor == actor) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
            return true;
        }
    }
    return false;
}

bool FriendRowsModel::contains(int actor) const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [actor](const Row &r) { return r.actor == actor; });
}

void FriendRowsModel::setHost(int hostActor)
{
    // Visits all rows so that the old host loses the flag in the same pass that gives it to the
    // new one. Rows already right emit nothing: a switch from actor 1 to actor 2 signals two rows.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const bool host = m_rows[i].actor == hostActor;
        if (m_rows[i].isHost != host) {
            m_rows[i].isHost = host;
            emit dataChanged(index(i), index(i), {IsHostRole});
        }
    }
}

QVariant PlayerJoinModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_banners.size()) {
        return {};
    }
    const Banner &b = m_banners.at(index.row());
    switch (role) {
    case TextRole:
        return b.text;
    case SlotRole:
        return b.slot;
    case PositionYRole:
        return b.positionY;
    case OffsetXRole:
        return b.offsetX;
    }
    return {};
}

QHash<int, QByteArray> PlayerJoinModel::roleNames() const
{
    return {{TextRole, "text"}, {SlotRole, "slot"}, {PositionYRole, "positionY"}, {OffsetXRole, "offsetX"}};
}

void PlayerJoinModel::add(const Banner &b)
{
    beginInsertRows({}, m_banners.size(), m_banners.size());
    m_banners.append(b);
    endInsertRows();
}

void PlayerJoinModel::remove(int id)
{
    for (qsizetype i = 0; i < m_banners.size(); ++i) {
        if (m_banners[i].id == id) {
            beginRemoveRows({}, i, i);
            m_banners.removeAt(i);
            endRemoveRows();
            return;
        }
    }
}

void PlayerJoinModel::setOffsetX(int id, float x)
{
    for (qsizetype i = 0; i < m_banners.size(); ++i) {
        if (m_banners[i].id == id) {
            m_banners[i].offsetX = x;
            emit dataChanged(index(i), index(i), {OffsetXRole});
            return;
        }
    }
}

const PlayerJoinModel::Banner *PlayerJoinModel::find(int id) const
{
    for (const Banner &b : m_banners) {
        if (b.id == id) {
            return &b;
        }
    }
    return nullptr;
}

FriendArea::FriendArea(QObject *parent)
    : engine::Component(parent), m_rows(std::make_unique<FriendRowsModel>()),
      m_banners(std::make_unique<PlayerJoinModel>())
{
}

FriendArea::~FriendArea() = default;

void FriendArea::start()
{
    RoomConnection *conn = RoomConnection::find(device());
    // A missing connection, or one that is not in a room, removes the window just as single-player
    // does. The visual item is destroyed when there is one, otherwise the component alone.
    if (device()->service<GameOptionsData>().singlePlayer() || !conn || !conn->inRoom()) {
        device()->destroyObject(item() ? static_cast<QObject *>(item()) : this);
        return;
    }
    m_links << connect(conn, &RoomConnection::playerEntered, this,
                       [this](const RoomPlayer &p) { OnPlayerEnteredRoom(p); });
    m_links << connect(conn, &RoomConnection::playerLeft, this, [this](const RoomPlayer &p) { OnPlayerLeftRoom(p); });
    m_links << connect(conn, &RoomConnection::masterClientSwitched, this,
                       [this](const RoomPlayer &p) { m_rows->setHost(p.actor); });
    // Players already present go straight to AddPlayer instead of OnPlayerEnteredRoom, so they are
    // listed without an arrival banner.
    for (const RoomPlayer &p : conn->players()) {
        if (!isGuest(p)) {
            AddPlayer(p);
        }
    }
    // AddPlayer resizes too, but it does not run when the room holds no one but guests; this call
    // still fills in the count.
    ResizeWindow();
}

void FriendArea::onDestroy()
{
    for (const auto &c : m_links) {
        QObject::disconnect(c);
    }
    m_links.clear();
}

void FriendArea::AddPlayer(const RoomPlayer &player)
{
    RoomConnection &conn = RoomConnection::of(*device());
    // A second call for the same actor adds no row, yet the resize and the queue check below still
    // run.
    if (!m_rows->contains(player.actor)) {
        const auto me = conn.localPlayer();
        // With no local player known, the row is simply marked as not local.
        m_rows->append({player.actor, nickName(player), conn.isMaster(player), me && me->actor == player.actor});
    }
    ResizeWindow();
    CheckplayersToJoinPopup();
}

void FriendArea::RemovePlayer(const RoomPlayer &player)
{
    m_rows->removeActor(player.actor);
    ResizeWindow();
}

void FriendArea::ResizeWindow()
{
    GameManager *hub = GameManager::self(device());
    // The count comes from the hub, or from the connection when there is no hub, and not from the
    // number of rows in the model.
    const int n = hub ? hub->NumberOfActualPlayers() : RoomConnection::of(*device()).numberOfActualPlayers();
    m_totalPlayersText = QString::number(n);
    // Each row brings one spacing, and the one after the last row is taken off again. With the
    // default sizes 3 players give 136 * 3 - 16 = 392, and 10 or more give 1344.
    m_listHeight = (rowHeight + rowSpacing) * static_cast<float>(std::min(n, kMaxVisibleRows)) - rowSpacing;
    m_scrollEnabled = n > kMaxVisibleRows;
    emit countChanged();
}

void FriendArea::OnPlayerEnteredRoom(const RoomPlayer &player)
{
    if (isGuest(player)) {
        return;
    }
    // Queued before AddPlayer is called, because AddPlayer is what serves the queue. An actor
    // already waiting is not queued twice, and an arrival while the window is open gets no banner.
    if (!m_isMenuOpen) {
        const bool waiting = std::any_of(m_playersToJoin.begin(), m_playersToJoin.end(),
                                         [&](const RoomPlayer &p) { return p.actor == player.actor; });
        if (!waiting) {
            m_playersToJoin.append(player);
        }
    }
    AddPlayer(player);
}

void FriendArea::OnPlayerLeftRoom(const RoomPlayer &player)
{
    if (isGuest(player)) {
        return;
    }
    RemovePlayer(player);
}

void FriendArea::CheckplayersToJoinPopup()
{
    // Served players are collected here and removed after the loop, since removing them from
    // m_playersToJoin during the iteration would invalidate its iterators.
    QList<RoomPlayer> served;
    for (const RoomPlayer &player : std::as_const(m_playersToJoin)) {
        const auto free = std::find(m_slots.begin(), m_slots.end(), 0);
        // All slots are taken: the remaining players keep their order and wait until a banner
        // ends.
        if (free == m_slots.end()) {
            break;
        }
        const int slot = static_cast<int>(free - m_slots.begin());
        // Incremented before use, so the first id is 1 and does not clash with 0, the mark of a
        // free slot.
        const int id = ++m_nextBanner;
        *free = id;
        PlayerJoinModel::Banner b;
        b.id = id;
        b.slot = slot;
        b.text = nickName(player) + QStringLiteral(" chegou!");
        // Slots stack in the negative y direction: with the default distance of 130, slot 2 sits
        // at -260.
        b.positionY = -playerJoinPopupSistance * static_cast<float>(slot);
        m_banners->add(b);
        startRoutine(BannerRoutine(id));
        served.append(player);
    }
    for (const RoomPlayer &p : served) {
        m_playersToJoin.removeIf([&](const RoomPlayer &w) { return w.actor == p.actor; });
    }
}

// Moves the banner from offset 0 to -50 - bannerWidth (-610 by default), holds it for stoppedTime,
// moves it back and then gives up its slot.
engine::Routine FriendArea::BannerRoutine(int id)
{
    co_await engine::NextFrame{};
    // Looks the banner up by id on each read, because its row shifts when an earlier banner is
    // removed.
    auto offset = [this, id] {
        const PlayerJoinModel::Banner *b = m_banners->find(id);
        return b ? b->offsetX : 0.0f;
    };
    auto setOffset = [this, id](const float &x) { m_banners->setOffsetX(id, x); };
    // Lives in the coroutine frame, so it keeps its value across the awaits; each tween sets it on
    // completion and the wait that follows tests it.
    bool moved = false;
    tween<float>(offset, setOffset, -50.0f - bannerWidth, animationTime).onComplete([&moved] { moved = true; });
    engine::WaitUntil slidIn{[&moved] { return moved; }};
    co_await slidIn;
    engine::WaitSeconds stay{stoppedTime};
    co_await stay;
    // Cleared before the second tween starts. Left true, the second wait would be satisfied
    // already and the banner would vanish without sliding back.
    moved = false;
    tween<float>(offset, setOffset, 0.0f, animationTime).onComplete([&moved] { moved = true; });
    engine::WaitUntil slidOut{[&moved] { return moved; }};
    co_await slidOut;
    // The slot must be free before the queue is checked below, so that the next waiting player can
    // take it.
    RemovefromPopupList(id);
    m_banners->remove(id);
    CheckplayersToJoinPopup();
}

void FriendArea::RemovefromPopupList(int bannerId)
{
    const auto it = std::find(m_slots.begin(), m_slots.end(), bannerId);
    if (it != m_slots.end()) {
        *it = 0;
    }
}

void FriendArea::setMotion(float y, float shade)
{
    m_panelY = y;
    m_shadeOpacity = shade;
    emit motionChanged();
}

void FriendArea::MenuButton()
{
    // A press during a slide is ignored, so a slide starts from a resting position.
    if (m_animating) {
        return;
    }
    m_isMenuOpen = !m_isMenuOpen;
    m_animating = true;
    const float fromY = m_panelY;
    const float toY = m_isMenuOpen ? -10.0f - panelHeight : 10.0f;
    const float fromShade = m_isMenuOpen ? 0.0f : 0.9f;
    const float toShade = m_isMenuOpen ? 0.9f : 0.0f;
    if (m_isMenuOpen) {
        // Shown before the opening slide and hidden only when the closing slide completes, so the
        // back panel is there during both.
        m_backPanelShown = true;
    }
    emit menuChanged();
    const bool opening = m_isMenuOpen;
    // One tween from 0 to 1 drives both panel and shade, which keeps them in step. Opening with
    // the default height, t = 0.5 gives y = 10 - 920 * 0.5 = -450 and a shade of 0.45.
    tween<float>([] { return 0.0f; },
                 [this, fromY, toY, fromShade, toShade](const float &t) {
                     setMotion(fromY + (toY - fromY) * t, fromShade + (toShade - fromShade) * t);
                 },
                 1.0f, slideTime)
        .onComplete([this, opening] {
            m_animating = false;
            if (!opening) {
                m_backPanelShown = false;
            }
            emit menuChanged();
        });
}

RoomName::RoomName(QObject *parent) : engine::Component(parent) {}

void RoomName::start()
{
    RoomConnection *conn = RoomConnection::find(device());
    // As in FriendArea, having no connection or no room also removes the component.
    if (device()->service<GameOptionsData>().singlePlayer() || !conn || !conn->inRoom()) {
        device()->destroyObject(item() ? static_cast<QObject *>(item()) : this);
        return;
    }
    m_text = LanguagesMng::of(*device()).GetText(QStringLiteral("RoomName")) + conn->roomName().toUpper();
    emit textChanged();
}
