/*
 * Runs one WebSocket connection, plain or over TLS, from the upgrade reply to the closed socket.
 * Incoming bytes go from onRead(), through readTls() when there is a TLS channel, to consume(),
 * which cuts them into frames and passes finished messages to the service through deliver().
 * Outgoing frames enter through enqueue(), and flush() turns them into WebSocket messages that
 * writeLocked() sends until the socket is full. The write side, including the TLS channel that
 * reads use too, is guarded by m_outLock, which methods ending in "Locked" expect to be held.
 * killLocked() only shuts the connection down, while finish() reports the end and closes the
 * socket.
 */
#include "WebSocketSession.h"
#include "WsFrame.h"

#include <boost/asio/post.hpp>

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <limits>

namespace roomservice {

namespace net = boost::asio;
using boost::system::error_code;
using wire::DisconnectCause;
using wire::SharedFrame;
using namespace ws;

namespace {

// Frames queued for one connection go out as one WebSocket message of at
// most this many protocol frames (each one gather entry).
constexpr std::size_t kMaxFramesPerWrite = 256;
// Counted from the moment our close frame is produced; check() kills the connection when more than
// these three seconds have passed and the session is still there.
constexpr Millis kCloseHandshakeMs = 3000;
// Pongs (and close frames) waiting to be written; a peer that pings without
// reading them is cut off past this.
constexpr std::size_t kMaxControlBytes = 64 * 1024;

} // namespace

// The upgrade reply starts out as control data, so the first flush sends it ahead of any protocol
// frame. Bytes that came in behind the upgrade request become the first input.
WebSocketSession::WebSocketSession(SharedState &server, Worker &worker, tcp::socket socket, std::string handshakeReply,
                                   std::string earlyInput, std::string peer, std::unique_ptr<TlsChannel> tls)
    : m_server(server), m_worker(worker), m_socket(std::move(socket)), m_peer(std::move(peer)), m_tls(std::move(tls)),
      m_input(std::move(earlyInput)), m_ctrl(std::move(handshakeReply))
{
    ++m_server.openSockets;
    ++m_server.webSockets;
}

// The session must already be owned by a shared_ptr, because registration and the asynchronous
// waits call shared_from_this().
void WebSocketSession::start()
{
    error_code ec;
    m_socket.non_blocking(true, ec);
    m_fd = m_socket.native_handle();
    m_lastHeard = steadyMillis();
    // Remembers the session's index in the worker's list, so finish() can remove it without
    // searching.
    m_slot = m_worker.sessions.size();
    m_worker.sessions.push_back(this);
    ++m_server.connectionsTotal;
    bool refused = false;
    {
        // The shutdown flag is tested under the same lock that covers registering, so the two
        // cannot be separated by another holder of the lock. A refused session keeps m_id at zero,
        // and finish() then reports nothing to the service.
        std::lock_guard l(m_server.lock);
        if (m_server.shuttingDown) {
            refused = true;
        } else {
            m_id = m_server.addSession(shared_from_this(), m_peer);
        }
    }
    // Sends the upgrade reply. Frames another thread queued since addSession() still come after
    // it, because writeLocked() places control data first.
    flush();
    if (refused) {
        finish(false, false);
        return;
    }
    if (!m_input.empty()) {
        // Parses what the constructor put into m_input; no new bytes are added.
        consume(nullptr, 0);
    }
    // Records that arrived with the upgrade request and were not decrypted yet.
    if (m_tls && !m_finished && !readTls(nullptr, 0)) {
        return;
    }
    if (!m_finished) {
        waitRead();
    }
}

// Returns true when the caller has to arrange a flush() call. False means that the frame was not
// taken or that a flush is already on its way; refused is set only when the sender has used up its
// share.
bool WebSocketSession::enqueue(const SharedFrame &frame, SessionId from, bool &refused)
{
    refused = false;
    std::lock_guard q(m_outLock);
    if (m_dead || m_closeAfterFlush) {
        return false;
    }
    if (from != 0) {
        // One sender may fill only its share of this queue.
        std::size_t &held = m_heldFrom[from];
        // With a queue limit of 1000 bytes, one sender may have 250 waiting. If it holds 200, a
        // frame of 100 is refused, while the connection and the other senders' frames are left
        // alone.
        if (held + frame->size() > m_server.options.maxQueuedBytes / 4) {
            if (held == 0) {
                // The lookup above created this entry, so it is removed again rather than leaving
                // an empty one for a sender with nothing queued.
                m_heldFrom.erase(from);
            }
            refused = true;
            return false;
        }
        held += frame->size();
    }
    m_queuedBytes += frame->size();
    if (m_queuedBytes > m_server.options.maxQueuedBytes) {
        // A peer that does not read is treated like a lost one; the read
        // side sees the shutdown and reports the loss.
        killLocked();
        return false;
    }
    m_queue.push_back(frame);
    // m_queueFrom runs parallel to m_queue: the same index names the frame's sender, or zero when
    // no share is counted.
    m_queueFrom.push_back(from);
    accountWriteLocked();
    return markForFlush();
}

// Takes back whatever this session last added to the shared byte total, so the total does not
// drift as connections come and go.
WebSocketSession::~WebSocketSession()
{
    --m_server.openSockets;
    --m_server.webSockets;
    m_server.bufferedBytes -= m_readBytes + m_writeBytes;
}

void WebSocketSession::accountRead()
{
    // Capacity is counted rather than size, since that is the memory held. Only the difference is
    // added to the shared total: going from 4096 to 1000 adds -3096.
    const auto now = static_cast<std::int64_t>(m_input.capacity() + m_message.capacity() + m_tlsPendingIn);
    m_server.bufferedBytes += now - m_readBytes;
    m_readBytes = now;
    // An unfinished frame, message or TLS record starts the clock; finishing
    // it stops it.
    const bool partial = !m_input.empty() || m_fragmented || m_tlsPendingIn > 0;
    if (!partial) {
        m_partialSince = 0;
    } else if (m_partialSince == 0) {
        // Set only while the clock is stopped, so further bytes of an unfinished item do not push
        // its deadline back.
        m_partialSince = steadyMillis();
    }
}

void WebSocketSession::accountWriteLocked()
{
    const auto now = static_cast<std::int64_t>(m_queuedBytes + m_ctrl.size() + m_inflightHead.capacity() +
                                               (m_tls ? m_tls->pendingOutput().size() : 0));
    m_server.bufferedBytes += now - m_writeBytes;
    m_writeBytes = now;
}

// Frames already queued still go out; enqueue() takes no more, and writeLocked() adds the close
// frame once the queue is empty. True again means the caller has to arrange a flush().
bool WebSocketSession::closeAfterFlush(DisconnectCause cause)
{
    std::lock_guard q(m_outLock);
    if (m_dead || m_closeAfterFlush) {
        return false;
    }
    m_closeAfterFlush = true;
    m_cause = cause;
    return markForFlush();
}

void WebSocketSession::flush()
{
    std::lock_guard q(m_outLock);
    // Cleared before writing and under the lock, so a frame queued after this flush asks for a new
    // one.
    m_flushMarked = false;
    flushLocked();
}

// Periodic check of the deadlines. It can end in finish(), which removes this session from the
// worker's list and moves the last one into its place, so a loop over that list must allow for the
// change.
void WebSocketSession::check(Millis now)
{
    if (m_finished) {
        return;
    }
    const Millis idleTimeout = m_server.options.idleTimeoutMs;
    // Read without m_outLock, because the close frame may be produced by a flush on another path;
    // zero means none has been produced.
    const Millis closeSent = m_closeSentAt.load(std::memory_order_relaxed);
    if (closeSent != 0 && now - closeSent > kCloseHandshakeMs) {
        std::lock_guard q(m_outLock);
        killLocked();
    }
    if (m_partialSince != 0 && now - m_partialSince > m_server.options.messageTimeoutMs) {
        // Bytes trickling in keep the connection alive but must finish
        // what they started in time.
        ++m_server.slowMessagesDropped;
        {
            std::lock_guard q(m_outLock);
            if (!m_dead && m_closeSentAt == 0) {
                m_ctrl += closeFrame(kClosePolicy, "message too slow");
                m_closeSentAt = steadyMillis();
                flushLocked();
            }
        }
        finish(false, true);
        return;
    }
    if (now - m_lastHeard < idleTimeout / 2) {
        return; // the common case, without touching the write side
    }
    if (now - m_lastHeard >= idleTimeout) {
        ++m_server.transportErrors;
        finish(false, false);
        return;
    }
    // With an idle timeout of 30000 ms, a ping goes out after 15000 ms of silence and the
    // connection is dropped at 30000. Any received bytes, not just a pong, reset both.
    if (!m_pingSent && now - m_lastHeard >= idleTimeout / 2) {
        m_pingSent = true;
        std::lock_guard q(m_outLock);
        if (!m_dead && !m_closeAfterFlush) {
            appendHeader(m_ctrl, kOpPing, 0);
            flushLocked();
        }
    }
}

// At most one flush is outstanding. The mark stays until flush() clears it, so a caller that got
// true and never flushed would leave later frames waiting.
bool WebSocketSession::markForFlush()
{
    if (m_blocked || m_flushMarked) {
        return false; // already scheduled, or the writable wait will take it
    }
    m_flushMarked = true;
    return true;
}

// Drops the queued data and shuts down both directions, but leaves the descriptor open. The
// shutdown wakes the pending read wait, and onRead() then calls finish(), which takes m_outLock
// itself and reports the loss.
void WebSocketSession::killLocked()
{
    if (m_dead) {
        return;
    }
    m_dead = true;
    m_queue.clear();
    m_queueFrom.clear();
    m_heldFrom.clear();
    m_inflight.clear();
    m_queuedBytes = 0;
    accountWriteLocked();
    ::shutdown(m_fd, SHUT_RDWR);
}

std::size_t WebSocketSession::inflightSize() const
{
    std::size_t n = m_inflightHead.size();
    for (const auto &f : m_inflight) {
        n += f->size();
    }
    return n;
}

void WebSocketSession::flushLocked()
{
    writeLocked();
    accountWriteLocked();
}

// Each round first sends leftover ciphertext, then builds the next message if none is in flight,
// then sends or encrypts it. The loop ends when nothing is left, the socket is full, or the
// connection is dead or closed.
void WebSocketSession::writeLocked()
{
    while (!m_blocked && !m_dead && !m_socketClosed) {
        // Old ciphertext has to leave before more is encrypted, which keeps a slow peer's backlog
        // in the counted queue instead of in the TLS output.
        if (m_tls && !m_tls->pendingOutput().empty() && !sendTlsLocked(true)) {
            return;
        }
        if (m_inflightHead.empty() && m_inflight.empty()) {
            // Control frames first (never inside a message), then one
            // message holding the queued protocol frames.
            m_inflightHead.swap(m_ctrl);
            m_ctrl.clear();
            if (!m_queue.empty()) {
                const std::size_t take = std::min(m_queue.size(), kMaxFramesPerWrite);
                std::size_t bytes = 0;
                for (std::size_t i = 0; i < take; ++i) {
                    bytes += m_queue[i]->size();
                    if (const SessionId from = m_queueFrom[i]; from != 0) {
                        auto held = m_heldFrom.find(from);
                        // Frames leaving the queue give their bytes back to the sender's share,
                        // and an entry that reaches zero is removed.
                        if (held != m_heldFrom.end() && (held->second -= m_queue[i]->size()) == 0) {
                            m_heldFrom.erase(held);
                        }
                    }
                }
                m_queueFrom.erase(m_queueFrom.begin(), m_queueFrom.begin() + static_cast<std::ptrdiff_t>(take));
                if (take == m_queue.size()) {
                    m_inflight.swap(m_queue);
                    m_queue.clear();
                } else {
                    m_inflight.assign(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
                    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
                }
                m_queuedBytes -= bytes;
                // The header covers the frames taken as one payload: frames of 10, 20 and 30 bytes
                // give one binary message of 60. It follows any control frames already in the
                // head.
                appendHeader(m_inflightHead, kOpBinary, bytes);
            } else if (m_closeAfterFlush && m_closeSentAt == 0) {
                // Reached only with an empty queue, so the close frame comes after the last
                // protocol frame. m_closeSentAt keeps it from being sent twice.
                m_inflightHead += closeFrame(kCloseNormal, wire::causeName(m_cause));
                m_closeSentAt = steadyMillis();
            }
            m_inflightOffset = 0;
            if (m_inflightHead.empty() && m_inflight.empty()) {
                return;
            }
        }
        if (m_tls) {
            encryptInflightLocked();
            continue;
        }
        // One entry per frame plus one for the head, which holds control frames and the message
        // header.
        iovec iov[kMaxFramesPerWrite + 1];
        int count = 0;
        // Resumes after a partial send. With a head of 4 bytes, frames of 100 and 50 and an offset
        // of 110, the head and first frame are skipped and the second starts at byte 6 with 44
        // bytes left.
        std::size_t skip = m_inflightOffset;
        auto add = [&](const char *data, std::size_t size) {
            if (skip >= size) {
                skip -= size;
                return;
            }
            iov[count].iov_base = const_cast<char *>(data + skip);
            iov[count].iov_len = size - skip;
            skip = 0;
            ++count;
        };
        add(m_inflightHead.data(), m_inflightHead.size());
        for (const auto &f : m_inflight) {
            add(f->data(), f->size());
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = static_cast<std::size_t>(count);
        ++m_server.writeCalls;
        // MSG_NOSIGNAL makes a vanished peer show up as an error here instead of a SIGPIPE that
        // could end the process.
        const ssize_t n = ::sendmsg(m_fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Stays set until onWrite() runs, so other flushes leave the socket alone
                // meanwhile. The posted handler holds a reference that keeps the session alive.
                m_blocked = true;
                net::post(m_worker.ioc, [self = shared_from_this()] { self->waitWritable(); });
                return;
            }
            killLocked();
            return;
        }
        m_inflightOffset += static_cast<std::size_t>(n);
        if (m_inflightOffset >= inflightSize()) {
            m_inflightHead.clear();
            m_inflight.clear();
            m_inflightOffset = 0;
            // The head can have taken over a large control buffer through the swap above; freeing
            // it keeps an idle connection small.
            if (m_inflightHead.capacity() > 4096) {
                std::string().swap(m_inflightHead);
            }
        }
    }
}

void WebSocketSession::encryptInflightLocked()
{
    // One TLS write for what a plain connection would gather into one sendmsg.
    thread_local std::string gather;
    // Nothing is partly sent at this point, since on TLS connections the offset stays zero and
    // partial sends are tracked by the channel's own output.
    gather.assign(m_inflightHead, m_inflightOffset);
    for (const auto &f : m_inflight) {
        gather.append(*f);
    }
    m_inflightHead.clear();
    m_inflight.clear();
    m_inflightOffset = 0;
    if (m_inflightHead.capacity() > 4096) {
        std::string().swap(m_inflightHead);
    }
    if (!m_tls->write(gather.data(), gather.size())) {
        killLocked();
    }
    // The buffer is shared by the sessions of a thread, so one big message must not pin its memory
    // for good.
    if (gather.capacity() > 256 * 1024) {
        std::string().swap(gather);
    }
}

// Returns true only once the channel's output is empty. False means the socket is full or the
// connection was killed; with mayWait unset, no writable wait is started, as finish() needs just
// before closing.
bool WebSocketSession::sendTlsLocked(bool mayWait)
{
    for (;;) {
        const std::string_view out = m_tls->pendingOutput();
        if (out.empty()) {
            return true;
        }
        ++m_server.writeCalls;
        const ssize_t n = ::send(m_fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (mayWait) {
                    m_blocked = true;
                    net::post(m_worker.ioc, [self = shared_from_this()] { self->waitWritable(); });
                }
                return false;
            }
            killLocked();
            return false;
        }
        m_tls->consumeOutput(static_cast<std::size_t>(n));
    }
}

// Returns false when the session has finished and no further read may be started. A null cipher
// with size zero only drains records the channel already holds.
bool WebSocketSession::readTls(const char *cipher, std::size_t size)
{
    std::string &plain = m_worker.tlsPlain;
    plain.clear();
    TlsChannel::Status status = TlsChannel::Status::Ok;
    {
        // Decrypting touches the same channel as writing, hence the lock. It is released before
        // consume(), which takes it again to answer pings and closes.
        std::lock_guard q(m_outLock);
        m_tls->putInput(cipher, size);
        status = m_tls->read(plain, std::numeric_limits<std::size_t>::max());
        m_tlsPendingIn = m_tls->pendingInput();
        if (!m_tls->pendingOutput().empty() && !m_dead) {
            flushLocked(); // whatever the read made OpenSSL answer
        }
    }
    if (!plain.empty()) {
        // Plaintext is handled before the status is looked at, so messages that arrived ahead of
        // close_notify are still delivered.
        consume(plain.data(), plain.size());
        if (plain.capacity() > 256 * 1024) {
            std::string().swap(plain);
        }
    } else {
        // consume() does this accounting itself; without it here, a TLS record that has only
        // partly arrived would not start the message clock.
        accountRead();
    }
    if (m_finished) {
        return false;
    }
    if (status == TlsChannel::Status::Failed || status == TlsChannel::Status::Closed) {
        if (status == TlsChannel::Status::Failed) {
            ++m_server.transportErrors;
        }
        finish(false, false); // close_notify without a closing handshake counts as lost
        return false;
    }
    return true;
}

void WebSocketSession::waitWritable()
{
    m_socket.async_wait(tcp::socket::wait_write, [self = shared_from_this()](error_code ec) { self->onWrite(ec); });
}

// Also runs when finish() closes the socket during the wait; the error then leads to killLocked(),
// which returns at once because m_dead is set.
void WebSocketSession::onWrite(error_code ec)
{
    std::lock_guard q(m_outLock);
    m_blocked = false;
    if (ec) {
        killLocked();
        return;
    }
    flushLocked();
}

// Waits for readiness only and names no buffer, so idle connections can share the worker's scratch
// buffer.
void WebSocketSession::waitRead()
{
    m_socket.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) { self->onRead(ec); });
}

void WebSocketSession::onRead(error_code ec)
{
    if (m_finished) {
        return;
    }
    if (ec) {
        if (ec != net::error::operation_aborted) {
            ++m_server.transportErrors;
        }
        finish(false, false);
        return;
    }
    auto &buf = m_worker.scratch;
    const ssize_t n = ::recv(m_fd, buf.data(), buf.size(), MSG_DONTWAIT);
    if (n == 0) {
        finish(false, false); // gone without a closing handshake
        return;
    }
    if (n < 0) {
        // Readiness can be reported with nothing to read; that is no error, so the wait simply
        // starts again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            waitRead();
            return;
        }
        ++m_server.transportErrors;
        finish(false, false);
        return;
    }
    m_lastHeard = steadyMillis();
    m_pingSent = false;
    if (m_tls) {
        if (!readTls(buf.data(), static_cast<std::size_t>(n))) {
            return;
        }
    } else {
        consume(buf.data(), static_cast<std::size_t>(n));
    }
    if (!m_finished) {
        waitRead();
    }
}

// Parses in the caller's buffer when nothing is left over, and otherwise appends to m_input and
// parses there. Message views point into those buffers, so they must be delivered before either
// one changes.
void WebSocketSession::consume(char *data, std::size_t size)
{
    char *begin = data;
    std::size_t avail = size;
    if (!m_input.empty()) {
        m_input.append(data ? data : "", size);
        begin = m_input.data();
        avail = m_input.size();
    }
    const std::size_t maxMessage = m_server.options.limits.maxMessageBytes * 2 + 1024;
    std::vector<std::string_view> &batch = m_batch;
    batch.clear();
    std::size_t pos = 0;
    bool failed = false;
    bool closing = false;
    std::uint16_t failCode = kCloseProtocolError;
    while (!failed && !closing) {
        Frame frame;
        const Step step = readFrame(begin + pos, avail - pos, maxMessage, m_message.size(), frame, failCode);
        if (step == Step::NeedMore) {
            break;
        }
        if (step == Step::Fault) {
            failed = true;
            break;
        }
        pos += frame.size;
        const bool fin = frame.fin;
        const std::string_view body = frame.payload;
        switch (frame.opcode) {
        case kOpText:
        case kOpBinary:
            if (m_fragmented) {
                // A new data message may not begin inside a fragmented one; control frames may
                // come in between, as they leave m_message untouched.
                failed = true;
            } else if (fin) {
                batch.push_back(body);
            } else {
                m_fragmented = true;
                // The fragments need their own copy, because the read buffer is reused before the
                // rest arrives.
                m_message.assign(body);
            }
            break;
        case kOpContinuation:
            if (!m_fragmented) {
                failed = true;
                break;
            }
            m_message.append(body);
            if (fin) {
                m_fragmented = false;
                // The assembled message lives in m_message: hand it over
                // before another one can reuse the buffer.
                batch.push_back(m_message);
                // Goes out together with the whole messages batched before it, which keeps them in
                // the order received.
                deliver(batch);
                m_message.clear();
                if (m_message.capacity() > 16 * 1024) {
                    std::string().swap(m_message);
                }
            }
            break;
        case kOpPing: {
            std::lock_guard q(m_outLock);
            if (m_ctrl.size() > kMaxControlBytes) {
                killLocked(); // pings sent faster than their pongs are read
            } else if (!m_dead && m_closeSentAt == 0) {
                appendHeader(m_ctrl, kOpPong, body.size());
                m_ctrl.append(body);
                flushLocked();
            }
            break;
        }
        case kOpPong:
            break;
        case kOpClose:
            closing = true;
            break;
        default:
            failed = true;
            break;
        }
    }
    // Complete messages ahead of a faulty or closing frame still reach the service before the
    // connection ends.
    deliver(batch);
    if (m_finished) {
        return;
    }
    if (failed) {
        {
            std::lock_guard q(m_outLock);
            if (!m_dead && m_closeSentAt == 0) {
                m_queue.clear();
                m_ctrl += closeFrame(failCode, failCode == kCloseTooBig ? "message too big" : "protocol error");
                m_closeSentAt = steadyMillis();
                flushLocked();
            }
        }
        ++m_server.transportErrors;
        finish(false, true);
        return;
    }
    if (closing) {
        // Answer the closing handshake (unless we started it), then go.
        {
            std::lock_guard q(m_outLock);
            // If our close frame was already sent, the peer's frame is the answer to it and gets
            // no second reply.
            if (!m_dead && m_closeSentAt == 0) {
                m_ctrl += closeFrame(kCloseNormal, {});
                m_closeSentAt = steadyMillis();
                flushLocked();
            }
        }
        finish(true, true);
        return;
    }
    // Keep an incomplete frame for the next read.
    if (m_input.empty()) {
        m_input.assign(begin + pos, avail - pos);
    } else {
        // Views into m_input were used up by deliver(), so the parsed bytes can now be removed.
        m_input.erase(0, pos);
    }
    if (m_input.empty() && m_input.capacity() > 16 * 1024) {
        std::string().swap(m_input);
    }
    accountRead();
}

// Enters the logic once for the whole batch instead of once per message.
void WebSocketSession::deliver(std::vector<std::string_view> &batch)
{
    if (batch.empty()) {
        return;
    }
    m_server.withLogic([&] {
        for (const auto &message : batch) {
            m_server.service.receive(m_id, message);
        }
    });
    batch.clear();
}

// Runs its body once. graceful is passed on to the service, and flushFirst makes one last attempt
// to send what is waiting, without holding up the close if the socket is full.
void WebSocketSession::finish(bool graceful, bool flushFirst)
{
    if (m_finished) {
        return;
    }
    // Set before the service is told, so a call that leads back here returns immediately.
    m_finished = true;
    // Out of the heartbeat list (swap with the last one).
    if (m_slot < m_worker.sessions.size() && m_worker.sessions[m_slot] == this) {
        WebSocketSession *last = m_worker.sessions.back();
        // If this session is at index 2 of five, the one at index 4 moves to 2 and learns its new
        // slot. When it is itself the last, it is simply removed.
        m_worker.sessions[m_slot] = last;
        last->m_slot = m_slot;
        m_worker.sessions.pop_back();
    }
    // Declared before the lock guard below, so it is released after it and the mutex still exists
    // when it is unlocked.
    auto self = shared_from_this(); // sessionGone drops the map's reference
    if (m_id != 0) {
        // The service is called before m_outLock is taken, so the logic never runs here with the
        // write side locked.
        m_server.withLogic([&] {
            m_server.service.closed(m_id, graceful);
            m_server.sessionGone(m_id);
        });
    }
    std::lock_guard q(m_outLock);
    if (flushFirst && !m_dead) {
        flushLocked();
    }
    // While the socket is blocked, older ciphertext is still waiting and close_notify could not
    // get past it, so it is skipped.
    if (m_tls && !m_dead && !m_blocked) {
        m_tls->shutdown(); // close_notify, if the socket takes it now
        sendTlsLocked(false);
    }
    m_dead = true;
    // writeLocked() tests this before using m_fd, whose number the system may give to another
    // connection after the close.
    m_socketClosed = true;
    m_queue.clear();
    m_inflight.clear();
    error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
}
} // namespace roomservice
