#pragma once

// TLS for the service port: the certificate in use, one connection's TLS
// state, and a Beast stream over it for the HTTP side.
//
// A connection's TLS runs over memory buffers (`TlsChannel`): ciphertext read
// from the socket goes in, plaintext comes out, and what OpenSSL wants sent
// waits in `pendingOutput()` until the owner writes it. The HTTP side reads
// and writes through `TlsStream` (Beast's async stream concept over the
// connection's `tcp_stream`, so its timeouts apply); after the WebSocket
// upgrade the session drives the same channel from its own non-blocking
// reads and gather writes. Nothing in a channel is thread-safe: its owner
// serialises every call.

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct ssl_st SSL;
typedef struct bio_st BIO;

namespace roomservice {

// A certificate chain and its private key, checked against each other.
// Immutable once loaded; connections keep the one they started with.
class TlsContext {
public:
    // Nullptr with a message for the operator when a file is missing,
    // unreadable, not PEM, or the key does not belong to the certificate.
    static std::shared_ptr<const TlsContext> load(const std::string &chainFile, const std::string &keyFile,
                                                  std::string &error);

    boost::asio::ssl::context &context() const { return m_context; }
    // "subject ..., issuer ..., valid until ..." of the leaf certificate.
    const std::string &description() const { return m_description; }

private:
    TlsContext();
    mutable boost::asio::ssl::context m_context;
    std::string m_description;
};

class TlsChannel {
public:
    explicit TlsChannel(std::shared_ptr<const TlsContext> context);
    ~TlsChannel();
    TlsChannel(const TlsChannel &) = delete;
    TlsChannel &operator=(const TlsChannel &) = delete;

    enum class Status {
        Ok,       // progress (or nothing to do yet)
        WantRead, // more ciphertext is needed first
        Closed,   // the peer sent close_notify
        Failed,   // a TLS error; the connection is over
    };

    void putInput(const char *data, std::size_t size);
    // Not zero while ciphertext received is not yet a whole record.
    std::size_t pendingInput() const;

    Status handshake();
    bool handshakeDone() const;
    // Appends what can be decrypted now to out (at most maxBytes).
    Status read(std::string &out, std::size_t maxBytes = 64 * 1024);
    // Decrypts into a buffer; sets got. WantRead with got == 0 when nothing is there yet.
    Status read(char *buffer, std::size_t size, std::size_t &got);
    // Encrypts everything given (the output grows as needed).
    bool write(const char *data, std::size_t size);
    // Queues close_notify.
    void shutdown();

    std::string_view pendingOutput() const;
    void consumeOutput(std::size_t n);

    // The last OpenSSL error, for logs.
    const std::string &error() const { return m_error; }

private:
    Status result(int ret);
    void drainOutput();

    std::shared_ptr<const TlsContext> m_context;
    SSL *m_ssl = nullptr;
    BIO *m_in = nullptr;  // owned by m_ssl
    BIO *m_out = nullptr; // owned by m_ssl
    std::string m_output;
    std::size_t m_outputOffset = 0;
    std::string m_error;
};

// Beast's AsyncReadStream/AsyncWriteStream over a TlsChannel and the
// connection's tcp_stream. One read and one write at a time, never both at
// once (the HTTP session reads a request, then writes its answer).
class TlsStream {
public:
    using executor_type = boost::beast::tcp_stream::executor_type;

    TlsStream(boost::beast::tcp_stream &next, TlsChannel &channel) : m_next(next), m_channel(channel) {}

    executor_type get_executor() { return m_next.get_executor(); }
    TlsChannel &channel() { return m_channel; }

    template <typename Handler>
    auto async_handshake(Handler &&handler)
    {
        return boost::asio::async_compose<Handler, void(boost::system::error_code)>(HandshakeOp{*this}, handler,
                                                                                    m_next);
    }

    template <typename MutableBuffers, typename Handler>
    auto async_read_some(const MutableBuffers &buffers, Handler &&handler)
    {
        return boost::asio::async_compose<Handler, void(boost::system::error_code, std::size_t)>(
            ReadOp<MutableBuffers>{*this, buffers}, handler, m_next);
    }

    template <typename ConstBuffers, typename Handler>
    auto async_write_some(const ConstBuffers &buffers, Handler &&handler)
    {
        return boost::asio::async_compose<Handler, void(boost::system::error_code, std::size_t)>(
            WriteOp<ConstBuffers>{*this, buffers}, handler, m_next);
    }

private:
    static boost::system::error_code failure();

    // Sends what the channel has waiting, then calls self(ec, 0).
    template <typename Self>
    void flush(Self &self)
    {
        const auto out = m_channel.pendingOutput();
        boost::asio::async_write(m_next, boost::asio::buffer(out.data(), out.size()), std::move(self));
    }
    template <typename Self>
    void fill(Self &self)
    {
        m_next.async_read_some(boost::asio::buffer(m_raw), std::move(self));
    }

    struct HandshakeOp {
        TlsStream &s;
        enum { Start, Flushing, Reading, FlushingFailure } state = Start;
        template <typename Self>
        void operator()(Self &self, boost::system::error_code ec = {}, std::size_t n = 0)
        {
            if (state == Flushing || state == FlushingFailure) {
                if (!ec) {
                    s.m_channel.consumeOutput(n);
                }
                if (state == FlushingFailure) {
                    self.complete(failure());
                    return;
                }
            } else if (state == Reading && !ec) {
                s.m_channel.putInput(s.m_raw.data(), n);
            }
            if (ec) {
                self.complete(ec);
                return;
            }
            const TlsChannel::Status st = s.m_channel.handshake();
            if (!s.m_channel.pendingOutput().empty()) {
                state = st == TlsChannel::Status::Failed ? FlushingFailure : Flushing;
                s.flush(self);
                return;
            }
            if (st == TlsChannel::Status::Failed || st == TlsChannel::Status::Closed) {
                self.complete(failure());
            } else if (s.m_channel.handshakeDone()) {
                self.complete({});
            } else {
                state = Reading;
                s.fill(self);
            }
        }
    };

    template <typename MutableBuffers>
    struct ReadOp {
        TlsStream &s;
        MutableBuffers buffers;
        enum { Start, Flushing, Reading } state = Start;
        template <typename Self>
        void operator()(Self &self, boost::system::error_code ec = {}, std::size_t n = 0)
        {
            if (state == Flushing && !ec) {
                s.m_channel.consumeOutput(n);
            } else if (state == Reading && !ec) {
                s.m_channel.putInput(s.m_raw.data(), n);
            }
            if (ec) {
                self.complete(ec, 0);
                return;
            }
            const auto first = *boost::asio::buffer_sequence_begin(buffers);
            std::size_t got = 0;
            const TlsChannel::Status st = s.m_channel.read(static_cast<char *>(first.data()), first.size(), got);
            if (got > 0 || first.size() == 0) {
                self.complete({}, got);
                return;
            }
            if (st == TlsChannel::Status::Closed) {
                self.complete(boost::asio::error::eof, 0);
                return;
            }
            if (st == TlsChannel::Status::Failed) {
                self.complete(failure(), 0);
                return;
            }
            if (!s.m_channel.pendingOutput().empty()) {
                state = Flushing;
                s.flush(self);
                return;
            }
            state = Reading;
            s.fill(self);
        }
    };

    template <typename ConstBuffers>
    struct WriteOp {
        TlsStream &s;
        ConstBuffers buffers;
        std::size_t total = 0;
        bool started = false;
        template <typename Self>
        void operator()(Self &self, boost::system::error_code ec = {}, std::size_t n = 0)
        {
            if (!started) {
                started = true;
                for (auto it = boost::asio::buffer_sequence_begin(buffers);
                     it != boost::asio::buffer_sequence_end(buffers); ++it) {
                    const boost::asio::const_buffer b = *it;
                    if (!s.m_channel.write(static_cast<const char *>(b.data()), b.size())) {
                        self.complete(failure(), 0);
                        return;
                    }
                    total += b.size();
                }
                s.flush(self);
                return;
            }
            if (!ec) {
                s.m_channel.consumeOutput(n);
            }
            self.complete(ec, ec ? 0 : total);
        }
    };

    boost::beast::tcp_stream &m_next;
    TlsChannel &m_channel;
    std::vector<char> m_raw = std::vector<char>(16 * 1024 + 512);
};

} // namespace roomservice
