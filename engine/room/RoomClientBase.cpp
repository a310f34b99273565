/*
 * Runs the client's half of the room protocol as a state machine on the game's queue. Transport
 * events are posted there with the generation of the connection they came from, decoded, and
 * applied by kind to the room state before the matching callback fires. Outgoing messages take one
 * of two paths: room frames are numbered and kept until acknowledged, while others are sent
 * directly or wait for the server's welcome. Those kept frames, together with the room's token,
 * let a lost connection resume through a rejoin. Moving to another connection raises the
 * generation, which silences whatever the previous one still delivers.
 */
#include "RoomClientBase.h"

#include <chrono>

namespace engine::room {

namespace wire = roomservice::wire;

namespace {

// Changes are a delta, not a new table: keys they don't mention keep their value. With {a:1, b:2}
// and changes {b:empty, c:3} the result is {a:1, c:3}.
void mergeInto(Properties &table, const Properties &changes)
{
    for (const auto &[key, value] : changes) {
        // An empty value is the wire's way to remove a key, so it must not be stored as an entry.
        // Erasing a key that isn't there does nothing.
        if (std::holds_alternative<std::monostate>(value)) {
            table.erase(key);
        } else {
            table.insert_or_assign(key, value);
        }
    }
}

// Calling an empty std::function throws, and the game may leave any callback unset, so callbacks
// go through this check.
template <typename F, typename... Args>
void fire(const F &callback, Args &&...args)
{
    if (callback) {
        callback(std::forward<Args>(args)...);
    }
}

// The steady clock never jumps when the wall clock is set, so differences are reliable; the value
// itself is no time of day.
std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Outstanding acknowledgements go out at once past this many, else with the
// next flush a while later or the heartbeat.
constexpr std::uint64_t kAckEvery = 32;
constexpr std::int64_t kAckDelayMs = 200;

} // namespace

// Only the lifetime of m_alive matters, not the bool in it: posted tasks hold weak references and
// use it to tell whether the client still exists.
RoomClientBase::RoomClientBase(Poster poster) : m_poster(std::move(poster)), m_alive(std::make_shared<bool>(true)) {}

RoomClientBase::~RoomClientBase()
{
    m_alive.reset();
}

void RoomClientBase::post(std::function<void()> task)
{
    // The task captures a raw this, so it may run only while m_alive exists. Whatever is still
    // queued when the client is destroyed is dropped, a waiting callback included. The check
    // covers the whole task because destruction belongs on the thread that runs the queue.
    m_poster([alive = std::weak_ptr<bool>(m_alive), task = std::move(task)] {
        if (!alive.expired()) {
            task();
        }
    });
}

void RoomClientBase::transportOpened(std::uint64_t generation)
{
    post([this, generation] { onOpened(generation); });
}

void RoomClientBase::transportMessage(std::uint64_t generation, std::string bytes)
{
    post([this, generation, bytes = std::move(bytes)] { onMessage(generation, bytes); });
}

void RoomClientBase::transportClosed(std::uint64_t generation, DisconnectCause cause, std::string message)
{
    post([this, generation, cause, message = std::move(message)] { onClosed(generation, cause, message); });
}

void RoomClientBase::connect(const ConnectSettings &settings)
{
    // A second connect() while connecting or connected is ignored, without a callback;
    // disconnect() has to come first.
    if (m_phase != Phase::Disconnected) {
        return;
    }
    m_settings = settings;
    m_phase = Phase::Connecting;
    m_welcomed = false;
    // A cause left from the previous connection would otherwise be reported when this one closes,
    // because onClosed() prefers it to the transport's own.
    m_serverCause = DisconnectCause::None;
    m_serverMessage.clear();
    // The generation is raised before the transport sees it, so events of the new connection match
    // m_generation from the first one on.
    openTransport(m_settings, ++m_generation);
}

bool RoomClientBase::isConnected() const
{
    // Redirecting and Reconnecting count as connected because the game isn't told of either, and
    // what it sends meanwhile waits its turn. Connecting doesn't count, although createRoom() and
    // joinRoom() already accept a request then and queue it.
    return m_phase == Phase::Connected || m_phase == Phase::Redirecting || m_phase == Phase::Reconnecting;
}

void RoomClientBase::disconnect()
{
    if (m_phase == Phase::Disconnected) {
        return;
    }
    closeTransport();
    m_phase = Phase::Disconnected;
    // The transport is closed by now, but its events may already sit in the queue; the new number
    // makes them stale.
    ++m_generation;
    m_welcomed = false;
    m_beforeWelcome.clear();
    m_room.reset();
    m_delivery.reset();
    m_pending = Pending::None;
    m_request.reset();
    // Posted rather than fired, so the game's callback doesn't run inside its own disconnect()
    // call. finish() fires directly because it already runs from the queue.
    post([this] { fire(callbacks.disconnected, DisconnectCause::ClientLeft, causeName(DisconnectCause::ClientLeft)); });
}

bool RoomClientBase::send(const wire::Message &message)
{
    std::string frame = wire::encodeFrame(message);
    if (m_delivery && wire::isRoomFrame(message)) {
        // Numbered and kept until the service acknowledges it; while
        // reconnecting it waits in that list and goes out after the rejoin.
        Delivery &d = *m_delivery;
        // Checked before the frame gets a number, so a refusal leaves no hole in the sequence.
        // With 1023 frames waiting one more is accepted; with 1024 the next is refused. The byte
        // limit counts encoded frames, the new one included.
        if (d.unacked.size() >= kMaxUnacked || d.unackedBytes + frame.size() > kMaxUnackedBytes) {
            return false;
        }
        ++d.sent;
        d.unackedBytes += frame.size();
        // Stored as a copy, since the original is moved into the transport below and the copy is
        // what a rejoin sends again.
        d.unacked.push_back(frame);
        if (m_welcomed) {
            sendTransport(std::move(frame));
        }
        return true;
    }
    // Before the welcome the server has no session to apply this to, so the encoded frame waits,
    // in call order, for sendBeforeWelcome(). True means accepted, not delivered.
    if (!m_welcomed) {
        m_beforeWelcome.push_back(std::move(frame));
        return true;
    }
    sendTransport(std::move(frame));
    return true;
}

void RoomClientBase::dropAcknowledged(std::uint64_t received)
{
    Delivery &d = *m_delivery;
    // Number of the oldest kept frame. With sent = 10 and 4 frames waiting it is 7; an
    // acknowledgement of 8 then drops 7 and 8 and keeps 9 and 10. A late or repeated one below 7
    // drops nothing, and one beyond sent stops at the empty list.
    std::uint64_t first = d.sent - d.unacked.size() + 1;
    for (; first <= received && !d.unacked.empty(); ++first) {
        d.unackedBytes -= d.unacked.front().size();
        d.unacked.pop_front();
    }
}

void RoomClientBase::acknowledge()
{
    // Nothing is sent until the connection is welcomed: during a reconnect the Rejoin message
    // itself carries the received count.
    if (m_delivery && m_welcomed && m_delivery->received != m_delivery->ackedReceived) {
        m_delivery->ackedReceived = m_delivery->received;
        m_delivery->lastAckMs = nowMs();
        sendTransport(wire::encodeFrame(wire::Ack{m_delivery->received}));
    }
}

void RoomClientBase::flush()
{
    // Holds back small acknowledgements so that calling flush() every frame doesn't send one each
    // time; at most about one per kAckDelayMs leaves from here.
    if (m_delivery && m_delivery->received != m_delivery->ackedReceived &&
        nowMs() - m_delivery->lastAckMs >= kAckDelayMs) {
        acknowledge();
    }
    flushTransport();
}

void RoomClientBase::reportSeatLost()
{
    // A game that has already left the room isn't told about losing the seat. Call this before
    // finish(), which discards the record it reads.
    if (!m_delivery || m_delivery->leaving) {
        return;
    }
    DeliveryGap gap;
    gap.room = m_delivery->room;
    gap.undelivered = m_delivery->unacked.size();
    gap.seatLost = true;
    fire(callbacks.deliveryGap, gap);
}

void RoomClientBase::setNickname(const std::string &nickname)
{
    m_nickname = nickname;
    if (m_phase != Phase::Disconnected) {
        send(wire::SetNickname{nickname});
    }
}

void RoomClientBase::setLocalProperties(const Properties &properties)
{
    // Merged even outside a room, because the next create or join sends the whole table. Inside
    // one, only the changes go out, with actor 0 standing for this player.
    mergeInto(m_localProperties, properties);
    if (m_room) {
        send(wire::SetProperties{0, properties});
    }
}

bool RoomClientBase::setPlayerProperties(std::int32_t actor, const Properties &properties)
{
    if (!m_room || !m_room->players.contains(actor)) {
        return false;
    }
    return send(wire::SetProperties{actor, properties});
}

bool RoomClientBase::createRoom(const std::string &name, const RoomOptions &options)
{
    // One room and one request at a time. A request made while still connecting is accepted and
    // goes out after the welcome.
    if (m_phase == Phase::Disconnected || m_room || m_pending != Pending::None) {
        return false;
    }
    m_pending = Pending::Create;
    m_redirects = 0;
    // Kept as well as sent, so a redirect can repeat the same request to another server. It stays
    // until the request is answered or the connection ends.
    m_request = wire::CreateRoom{name, options.maxPlayers, options.playerTtlMs, m_localProperties};
    send(*m_request);
    return true;
}

bool RoomClientBase::joinRoom(const std::string &name)
{
    if (m_phase == Phase::Disconnected || m_room || m_pending != Pending::None) {
        return false;
    }
    m_pending = Pending::Join;
    m_redirects = 0;
    m_request = wire::JoinRoom{name, m_localProperties};
    send(*m_request);
    return true;
}

bool RoomClientBase::leaveRoom()
{
    return leave(false);
}

bool RoomClientBase::leaveRoomAsInactive()
{
    return leave(true);
}

bool RoomClientBase::leave(bool asInactive)
{
    if (!m_room) {
        return false;
    }
    // Sent while the delivery record still exists, so that during a reconnect the leave lines up
    // behind what was sent earlier. The room state goes right after, so inRoom() is false before
    // leftRoom arrives.
    send(wire::LeaveRoom{asInactive});
    m_room.reset();
    if (m_delivery) {
        if (m_phase == Phase::Reconnecting) {
            // The seat is taken back first, what we sent is delivered, and
            // then the leave that waits behind it goes out.
            m_delivery->leaving = true;
        } else {
            m_delivery.reset();
        }
    }
    post([this] { fire(callbacks.leftRoom); });
    return true;
}

std::optional<RoomPlayer> RoomClientBase::localPlayer() const
{
    return m_room ? player(m_room->localActor) : std::nullopt;
}

std::vector<RoomPlayer> RoomClientBase::players() const
{
    std::vector<RoomPlayer> list;
    if (m_room) {
        list.reserve(m_room->players.size());
        // The map is keyed by actor number, which gives the ascending order the interface
        // promises.
        for (const auto &[actor, p] : m_room->players) {
            list.push_back(p);
        }
    }
    return list;
}

std::optional<RoomPlayer> RoomClientBase::player(std::int32_t actor) const
{
    if (!m_room) {
        return std::nullopt;
    }
    auto it = m_room->players.find(actor);
    return it == m_room->players.end() ? std::nullopt : std::optional<RoomPlayer>(it->second);
}

std::optional<RoomPlayer> RoomClientBase::masterClient() const
{
    return m_room ? player(m_room->master) : std::nullopt;
}

bool RoomClientBase::isMasterClient() const
{
    return m_room && m_room->master == m_room->localActor;
}

void RoomClientBase::registerView(std::int32_t viewId, CallHandler handler)
{
    m_views[viewId] = std::move(handler);
}

void RoomClientBase::unregisterView(std::int32_t viewId)
{
    m_views.erase(viewId);
}

bool RoomClientBase::call(std::int32_t viewId, const std::string &method, Target target, std::vector<Value> args,
                          std::int32_t targetActor)
{
    if (!m_room) {
        return false;
    }
    std::optional<RemoteCall> local;
    // Built before send() because the arguments are moved into the message there. Only Target::All
    // includes the sender.
    if (target == Target::All) {
        local = RemoteCall{viewId, method, args, senderOf(m_room->localActor)};
    }
    // A refused call must not run locally either, or this device would act on something the others
    // never receive.
    if (!send(wire::Call{viewId, method, target, targetActor, std::move(args)})) {
        return false;
    }
    if (local) {
        // The sender's own copy runs at once, without the round trip.
        post([this, local = std::move(*local)]() mutable { dispatch(std::move(local)); });
    }
    return true;
}

void RoomClientBase::onOpened(std::uint64_t generation)
{
    if (generation != m_generation || m_phase == Phase::Disconnected) {
        return;
    }
    // Goes straight to the transport: send() would hold it until the welcome, and the welcome only
    // comes in answer to it.
    sendTransport(
        wire::encodeFrame(wire::Hello{wire::kProtocolVersion, m_settings.appId, m_settings.gameVersion, m_nickname}));
}

void RoomClientBase::onMessage(std::uint64_t generation, const std::string &bytes)
{
    if (generation != m_generation || m_phase == Phase::Disconnected) {
        return;
    }
    std::vector<wire::Message> messages;
    std::string why;
    const bool ok = wire::decodeMessage(bytes, messages, &why);
    // Messages decoded ahead of a malformed one are still applied; the connection is ended after
    // them.
    for (auto &m : messages) {
        if (m_delivery && wire::isRoomFrame(m)) {
            // Counted before it is applied, since applying may discard the record. The count must
            // follow the service's numbering exactly, because it is what acknowledgements and a
            // rejoin report.
            ++m_delivery->received;
        }
        apply(m);
        // A handler or a game callback may have closed or replaced the connection; the rest of
        // this batch belongs to the old one.
        if (generation != m_generation) {
            return; // the connection ended while applying
        }
    }
    if (m_delivery && m_delivery->received - m_delivery->ackedReceived >= kAckEvery) {
        acknowledge();
    }
    if (!ok) {
        closeTransport();
        finish(DisconnectCause::ProtocolError, "Malformed frame from the server: " + why);
    }
}

void RoomClientBase::onClosed(std::uint64_t generation, DisconnectCause cause, const std::string &message)
{
    if (generation != m_generation || m_phase == Phase::Disconnected) {
        return;
    }
    // The server said why it was closing, so its reason wins and no reconnect is tried.
    if (m_serverCause != DisconnectCause::None) {
        finish(m_serverCause, m_serverMessage);
        return;
    }
    // Only an established connection with a seat to reclaim gets here. Without a room, or with
    // reconnect off, the loss is reported at once.
    if (m_phase == Phase::Connected && m_delivery && m_settings.reconnect) {
        // Take the seat back before the room's time-to-live runs out; the game
        // notices nothing unless this fails.
        m_phase = Phase::Reconnecting;
        m_welcomed = false;
        m_redirects = 0;
        // Remembered because a failed rejoin should report why the connection was first lost, not
        // how the retry ended.
        m_reconnectCause = cause;
        openTransport(m_settings, ++m_generation);
        return;
    }
    // A single attempt is made: losing the connection again before the rejoin is answered ends the
    // session.
    if (m_phase == Phase::Reconnecting) {
        reportSeatLost();
        if (cause == DisconnectCause::CertificateRejected) {
            finish(cause, message); // the server came back with a certificate this device does not trust
            return;
        }
        // Nobody answers where the room was: that server is gone, and the room with it.
        const DisconnectCause why =
            cause == DisconnectCause::ConnectFailed ? DisconnectCause::ServerLost : m_reconnectCause;
        finish(why, causeName(why));
        return;
    }
    if (m_phase == Phase::Redirecting) {
        finish(cause,
               cause == DisconnectCause::CertificateRejected ? message : "Could not reach the server holding the room");
        return;
    }
    finish(cause, message.empty() ? std::string(causeName(cause)) : message);
}

void RoomClientBase::finish(DisconnectCause cause, const std::string &message)
{
    m_phase = Phase::Disconnected;
    ++m_generation;
    m_welcomed = false;
    m_beforeWelcome.clear();
    m_room.reset();
    m_delivery.reset();
    m_pending = Pending::None;
    m_request.reset();
    // Fired last, with the state already cleared, so a connect() made inside the callback starts
    // from Disconnected instead of being ignored.
    fire(callbacks.disconnected, cause, message.empty() ? std::string(causeName(cause)) : message);
}

RoomPlayer RoomClientBase::playerFrom(const wire::PlayerInfo &info) const
{
    RoomPlayer p;
    p.actor = info.actor;
    p.nickname = info.nickname;
    p.properties = info.properties;
    p.active = info.active;
    // Relies on m_room already holding the local actor number; without a room no player is marked
    // local.
    p.isLocal = m_room && info.actor == m_room->localActor;
    return p;
}

RoomPlayer RoomClientBase::senderOf(std::int32_t actor) const
{
    if (auto p = player(actor)) {
        return *p;
    }
    // The sender may have left the table already; the handler then gets a player with just the
    // actor number and default values.
    RoomPlayer unknown;
    unknown.actor = actor;
    return unknown;
}

void RoomClientBase::dispatch(RemoteCall call)
{
    auto it = m_views.find(call.viewId);
    // A view registered with an empty handler is counted as unhandled too.
    if (it == m_views.end() || !it->second) {
        ++m_unhandledCalls;
        return;
    }
    const CallHandler handler = it->second; // the handler may unregister its own view
    handler(call);
}

void RoomClientBase::apply(wire::Message &message)
{
    std::visit(
        [this](auto &m) {
            // Picks at compile time: message kinds with an on() overload are handled, and the
            // others compile to nothing. A new server message needs just its own overload.
            if constexpr (requires(RoomClientBase & c) { c.on(m); }) {
                on(m);
            }
            // Client-to-server kinds never come from a server; ignored.
        },
        message);
}

void RoomClientBase::sendBeforeWelcome()
{
    // Set first, so from here on send() writes to the transport instead of queueing.
    m_welcomed = true;
    for (auto &frame : m_beforeWelcome) {
        sendTransport(std::move(frame));
    }
    m_beforeWelcome.clear();
}

void RoomClientBase::on(wire::Welcome &)
{
    // The connection stays unwelcomed here, so new frames keep waiting until Rejoined shows what
    // has to be sent again. The counts let both sides work out what the other missed.
    if (m_phase == Phase::Reconnecting) {
        // The seat's own record, which outlives a leave made meanwhile.
        m_pending = Pending::Rejoin;
        sendTransport(wire::encodeFrame(
            wire::Rejoin{m_delivery->room, m_delivery->token, m_delivery->received, m_delivery->sent}));
        return;
    }
    if (m_phase == Phase::Redirecting) {
        // The request goes first, then whatever was asked for meanwhile.
        m_phase = Phase::Connected;
        m_welcomed = true;
        if (m_request) {
            // Only a create carries the number of redirects followed so far; a join is repeated
            // unchanged.
            if (auto *create = std::get_if<wire::CreateRoom>(&*m_request)) {
                create->redirects = static_cast<std::uint32_t>(m_redirects);
            }
            sendTransport(wire::encodeFrame(*m_request));
        }
        sendBeforeWelcome();
        return;
    }
    m_phase = Phase::Connected;
    sendBeforeWelcome();
    fire(callbacks.connectedToMaster);
}

void RoomClientBase::on(wire::Joined &m)
{
    m_pending = Pending::None;
    m_request.reset();
    RoomState room;
    room.name = m.room;
    room.localActor = m.actor;
    room.master = m.master;
    room.token = m.token;
    // In place before the player loop, because playerFrom() reads the local actor from it to set
    // isLocal.
    m_room = std::move(room);
    // Starts the numbering afresh: both counters are zero, and the first room frame after this
    // message is number 1.
    m_delivery.emplace();
    m_delivery->room = m.room;
    m_delivery->token = m.token;
    for (const auto &info : m.players) {
        m_room->players[info.actor] = playerFrom(info);
    }
    fire(callbacks.joinedRoom);
}

void RoomClientBase::on(wire::Rejoined &m)
{
    ++m_reconnections;
    m_pending = Pending::None;
    m_phase = Phase::Connected;
    Delivery &d = *m_delivery;
    // What the service has of ours is forgotten; the rest goes again, in order.
    dropAcknowledged(m.received);
    m_framesResent += d.unacked.size();
    // The frames stay in the list after being sent again, until an acknowledgement covers them, so
    // another loss can repeat them.
    for (const auto &frame : d.unacked) {
        sendTransport(frame);
    }
    // The frames that follow continue the numbering after what it no longer had.
    d.received += m.missed;
    d.ackedReceived = d.received;
    if (m.missed > 0 && !d.leaving) {
        DeliveryGap gap;
        gap.room = d.room;
        gap.missedIncoming = m.missed;
        fire(callbacks.deliveryGap, gap);
    }
    const bool leaving = d.leaving;
    sendBeforeWelcome();
    // The seat was only taken back to deliver what was waiting, so its record ends here.
    if (leaving) {
        m_delivery.reset();
    }
}

void RoomClientBase::on(wire::Acked &m)
{
    if (m_delivery) {
        dropAcknowledged(m.received);
    }
}

void RoomClientBase::on(wire::OpFailed &m)
{
    // Cleared before the callback, so the game can try another create or join from inside it. A
    // failed create or join leaves the connection open.
    m_pending = Pending::None;
    m_request.reset();
    if (m.op == wire::RoomOp::Create) {
        fire(callbacks.createRoomFailed, m.code, m.message);
    } else if (m.op == wire::RoomOp::Join) {
        fire(callbacks.joinRoomFailed, m.code, m.message);
    } else {
        // What remains is the refused rejoin: the seat can't be recovered, so the session ends
        // with the cause of the original loss.
        reportSeatLost();
        closeTransport();
        finish(m_reconnectCause, m.message);
    }
}

void RoomClientBase::on(wire::Redirect &m)
{
    // Followed only for the request in flight (or the rejoin); anything else is stale.
    const bool forRequest = m_phase == Phase::Connected && m_request &&
                            ((m.op == wire::RoomOp::Create && m_pending == Pending::Create) ||
                             (m.op == wire::RoomOp::Join && m_pending == Pending::Join));
    const bool forRejoin = m_phase == Phase::Reconnecting && m.op == wire::RoomOp::Rejoin;
    if (!forRequest && !forRejoin) {
        return;
    }
    // With kMaxRedirects = 3, three moves are followed and the fourth fails. This keeps servers
    // that point at each other from sending the client round forever.
    if (++m_redirects > kMaxRedirects || m.url.empty()) {
        const std::string why = "Too many redirects";
        if (forRejoin) {
            reportSeatLost();
            closeTransport();
            finish(m_reconnectCause, why);
            return;
        }
        // Saved before the reset, as it decides which failure callback fires. The connection
        // itself stays open.
        const Pending op = m_pending;
        m_pending = Pending::None;
        m_request.reset();
        fire(op == Pending::Create ? callbacks.createRoomFailed : callbacks.joinRoomFailed, kTooManyRedirects, why);
        return;
    }
    // The game sees nothing of the move: the room's server answers the request.
    m_settings.serverUrl = m.url;
    closeTransport();
    m_welcomed = false;
    // A rejoin stays in Reconnecting, so the next welcome sends the Rejoin again rather than a
    // create or join.
    if (forRequest) {
        m_phase = Phase::Redirecting;
    }
    // The new address stays in m_settings, so a later reconnect goes to the server holding the
    // room.
    openTransport(m_settings, ++m_generation);
}

void RoomClientBase::on(wire::PlayerEntered &m)
{
    if (m_room) {
        const RoomPlayer p = playerFrom(m.player);
        // Replaces an entry that already exists, so an actor reported again takes on its new data.
        m_room->players[p.actor] = p;
        fire(callbacks.playerEntered, p);
    }
}

void RoomClientBase::on(wire::PlayerLeft &m)
{
    if (!m_room) {
        return;
    }
    auto it = m_room->players.find(m.actor);
    if (it != m_room->players.end()) {
        // Copied before the erase, because the callback still needs the player's last state. An
        // unknown actor is ignored without a callback.
        const RoomPlayer p = it->second;
        m_room->players.erase(it);
        fire(callbacks.playerLeft, p);
    }
}

void RoomClientBase::on(wire::MasterChanged &m)
{
    if (m_room) {
        m_room->master = m.actor;
        fire(callbacks.masterClientSwitched, senderOf(m.actor));
    }
}

void RoomClientBase::on(wire::PropertiesChanged &m)
{
    if (!m_room) {
        return;
    }
    auto it = m_room->players.find(m.actor);
    if (it == m_room->players.end()) {
        return;
    }
    mergeInto(it->second.properties, m.properties);
    // The master can change this player's table too; merging it here keeps the next create or join
    // from sending outdated values.
    if (m.actor == m_room->localActor) {
        mergeInto(m_localProperties, m.properties);
    }
    fire(callbacks.playerPropertiesChanged, it->second, m.properties);
    fire(callbacks.playerPropertiesChangedBy, it->second, m.properties, senderOf(m.sender));
}

void RoomClientBase::on(wire::NicknameChanged &m)
{
    if (!m_room) {
        return;
    }
    auto it = m_room->players.find(m.actor);
    if (it != m_room->players.end()) {
        it->second.nickname = m.nickname;
        fire(callbacks.playerNicknameChanged, it->second);
    }
}

void RoomClientBase::on(wire::CallEvent &m)
{
    if (m_room) {
        dispatch(RemoteCall{m.viewId, std::move(m.method), std::move(m.args), senderOf(m.sender)});
    }
}

void RoomClientBase::on(wire::Error &m)
{
    fire(callbacks.error, m.code, m.message);
}

void RoomClientBase::on(wire::Disconnect &m)
{
    // Only noted here. The session ends when the transport closes, and onClosed() then reports
    // this cause.
    m_serverCause = m.cause;
    m_serverMessage = m.message;
}

} // namespace engine::room
