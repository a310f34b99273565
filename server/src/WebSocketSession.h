#pragma once

// One WebSocket connection after the upgrade.
//
// Reading runs on the connection's own loop (onRead). Writing is done by
// whichever thread queued the frames, right after it leaves the logic lock: a
// non-blocking gather write of everything queued, as one message. Only when
// the socket buffer is full does the rest wait for the loop to report the
// socket writable (onWrite). `m_outLock` guards the write side and the
// descriptor.
//
// Over TLS the same happens through the connection's TlsChannel: a read
// decrypts under `m_outLock` (the channel is one OpenSSL object for both
// directions) and parses after releasing it; a write encrypts what it would
// have gathered into one TLS write and sends the ciphertext, and a socket
// that is full keeps the rest of that ciphertext for the writable wait.

#include "SharedState.h"
#include "Tls.h"

#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace roomservice {

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
public:
    using tcp = boost::asio::ip::tcp;

    // peer: the remote address, for the limits per address.
    // tls: the connection's TLS channel (nullptr: plain); earlyInput is
    // plaintext either way.
    WebSocketSession(SharedState &server, Worker &worker, tcp::socket socket, std::string handshakeReply,
                     std::string earlyInput, std::string peer, std::unique_ptr<TlsChannel> tls = nullptr);
    ~WebSocketSession();
    WebSocketSession(const WebSocketSession &) = delete;
    WebSocketSession &operator=(const WebSocketSession &) = delete;

    // On the connection's loop.
    void start();
    // With the logic lock held. True when the caller should flush it.
    // from: the session that caused the frame (0: the server); refused: it
    // already holds its share of this queue, and nothing was queued.
    bool enqueue(const wire::SharedFrame &frame, SessionId from, bool &refused);
    // With the logic lock held: the logic is done with this session.
    bool closeAfterFlush(wire::DisconnectCause cause);
    // Any thread, without the logic lock.
    void flush();
    // On the connection's loop, from the heartbeat scan.
    void check(Millis now);

private:
    bool markForFlush();
    // Shuts the socket down so the peer and our read side both see the end.
    void killLocked();
    std::size_t inflightSize() const;
    void flushLocked();
    void writeLocked();
    // Keeps the server's total of buffered bytes up to date.
    void accountRead();
    void accountWriteLocked();
    void waitWritable();
    void onWrite(boost::system::error_code ec);
    void waitRead();
    void onRead(boost::system::error_code ec);
    // Decrypts what the channel holds into the worker's buffer and parses it.
    // False when the connection is over.
    bool readTls(const char *cipher, std::size_t size);
    // Sends pending ciphertext; false when the socket is full or gone.
    bool sendTlsLocked(bool mayWait);
    void encryptInflightLocked();
    // Parses what arrived (after anything left over from before) into
    // WebSocket frames and hands complete messages to the logic.
    void consume(char *data, std::size_t size);
    void deliver(std::vector<std::string_view> &batch);
    // On the connection's loop: the transport is over. graceful: the peer
    // closed with a handshake (its player leaves at once).
    void finish(bool graceful, bool flushFirst);

    SharedState &m_server;
    Worker &m_worker;
    tcp::socket m_socket;
    std::string m_peer;
    std::unique_ptr<TlsChannel> m_tls; // used under m_outLock
    int m_fd = -1;
    SessionId m_id = 0;
    std::size_t m_slot = 0;

    // Read side: the connection's loop only.
    std::string m_input;   // an incomplete frame carried to the next read
    std::string m_message; // a fragmented message being assembled
    std::vector<std::string_view> m_batch;
    bool m_fragmented = false;
    bool m_finished = false;
    bool m_pingSent = false;
    Millis m_lastHeard = 0;
    Millis m_partialSince = 0;      // when the unfinished frame or message began
    std::size_t m_tlsPendingIn = 0; // ciphertext of an unfinished TLS record
    std::int64_t m_readBytes = 0;

    // Write side, under m_outLock.
    std::mutex m_outLock;
    std::string m_ctrl; // control frames (and the handshake reply) not yet taken
    std::vector<wire::SharedFrame> m_queue;
    std::vector<SessionId> m_queueFrom;                    // who caused each queued frame
    std::unordered_map<SessionId, std::size_t> m_heldFrom; // queued bytes per sender
    std::size_t m_queuedBytes = 0;
    std::string m_inflightHead; // control frames + message header of the write under way
    std::vector<wire::SharedFrame> m_inflight;
    std::size_t m_inflightOffset = 0;
    bool m_blocked = false;     // waiting for the socket to become writable
    bool m_flushMarked = false; // a thread will flush after leaving the logic lock
    bool m_closeAfterFlush = false;
    std::atomic<Millis> m_closeSentAt{0}; // also read by the heartbeat scan without the lock
    bool m_dead = false;
    bool m_socketClosed = false;
    wire::DisconnectCause m_cause = wire::DisconnectCause::None;
    std::int64_t m_writeBytes = 0;
};

} // namespace roomservice
