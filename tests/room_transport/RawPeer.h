#pragma once

// A minimal WebSocket client on a plain socket for the transport tests, so a
// test can send exactly the bytes it means, including wrong ones.

#include "roomlogic/Wire.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace transporttest {

using namespace roomservice;

constexpr int kWaitMs = 5000;

struct WsFrame {
    std::uint8_t opcode = 0;
    std::string payload;
};

// A minimal WebSocket client on a plain socket, so tests can send exactly the
// bytes they mean, including wrong ones. With useTls() the same over TLS
// (blocking OpenSSL on the socket; the server's certificate is not checked).
class RawPeer {
public:
    ~RawPeer() { closeSocket(); }

    // Before open(): speak TLS with a client context of the caller's.
    void useTls(SSL_CTX *client) { m_tlsContext = client; }
    // open() without the upgrade request (sent by the caller with sendRaw).
    void skipUpgrade() { m_skipUpgrade = true; }

    bool open(std::uint16_t port, std::string version = "13", int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            return false;
        }
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (m_tlsContext) {
            m_ssl = SSL_new(m_tlsContext);
            SSL_set_fd(m_ssl, m_fd);
            SSL_set_tlsext_host_name(m_ssl, "localhost");
            if (SSL_connect(m_ssl) != 1) {
                return false;
            }
        }
        if (m_skipUpgrade) {
            return true;
        }
        sendRaw("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: " +
                version + "\r\n\r\n");
        return readHandshake();
    }

    // Reads up to the end of the upgrade answer (after skipUpgrade()).
    bool readHandshake()
    {
        while (m_in.find("\r\n\r\n") == std::string::npos) {
            if (!fill()) {
                return false;
            }
        }
        const auto end = m_in.find("\r\n\r\n") + 4;
        handshake = m_in.substr(0, end);
        m_in.erase(0, end);
        return true;
    }

    void sendRaw(const std::string &bytes)
    {
        if (m_ssl) {
            ASSERT_EQ(SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
            return;
        }
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

    static std::string frame(std::uint8_t opcode, const std::string &payload, bool fin = true, bool masked = true,
                             std::uint8_t extraBits = 0, std::optional<std::uint64_t> claimedLength = {})
    {
        std::string out;
        out.push_back(static_cast<char>((fin ? 0x80 : 0) | extraBits | opcode));
        const std::uint64_t n = claimedLength.value_or(payload.size());
        const char maskBit = masked ? static_cast<char>(0x80) : 0;
        if (n < 126) {
            out.push_back(static_cast<char>(maskBit | static_cast<char>(n)));
        } else if (n <= 0xffff) {
            out.push_back(static_cast<char>(maskBit | 126));
            out.push_back(static_cast<char>(n >> 8));
            out.push_back(static_cast<char>(n & 0xff));
        } else {
            out.push_back(static_cast<char>(maskBit | 127));
            for (int shift = 56; shift >= 0; shift -= 8) {
                out.push_back(static_cast<char>((n >> shift) & 0xff));
            }
        }
        const unsigned char mask[4] = {0x37, 0xfa, 0x21, 0x3d};
        if (masked) {
            out.append(reinterpret_cast<const char *>(mask), 4);
        }
        for (std::size_t i = 0; i < payload.size(); ++i) {
            out.push_back(masked ? static_cast<char>(payload[i] ^ mask[i & 3]) : payload[i]);
        }
        return out;
    }

    void sendMessage(const wire::Message &m) { sendRaw(frame(0x2, wire::encodeFrame(m))); }

    // The next frame from the server; nothing when the connection ended or
    // nothing came before the deadline (ended() tells which).
    std::optional<WsFrame> next()
    {
        for (;;) {
            if (m_in.size() >= 2) {
                const auto *p = reinterpret_cast<const unsigned char *>(m_in.data());
                std::uint64_t n = p[1] & 0x7f;
                std::size_t header = 2;
                if (n == 126 && m_in.size() >= 4) {
                    n = (std::uint64_t{p[2]} << 8) | p[3];
                    header = 4;
                } else if (n == 127 && m_in.size() >= 10) {
                    n = 0;
                    for (int i = 0; i < 8; ++i) {
                        n = (n << 8) | p[2 + i];
                    }
                    header = 10;
                }
                EXPECT_EQ(p[1] & 0x80, 0) << "server frames are never masked";
                if ((n < 126 || header > 2) && m_in.size() >= header + n) {
                    WsFrame f{static_cast<std::uint8_t>(p[0] & 0x0f), m_in.substr(header, n)};
                    EXPECT_NE(p[0] & 0x80, 0) << "server messages are single frames";
                    m_in.erase(0, header + n);
                    return f;
                }
            }
            if (!fill()) {
                return std::nullopt;
            }
        }
    }

    // Protocol frames of the next data message, skipping control frames.
    std::vector<wire::Message> nextMessage()
    {
        std::vector<wire::Message> out;
        while (auto f = next()) {
            if (f->opcode == 0x2) {
                EXPECT_TRUE(wire::decodeMessage(f->payload, out));
                return out;
            }
        }
        return out;
    }

    bool ended() const { return m_eof; }
    int fd() const { return m_fd; }
    void closeSocket()
    {
        if (m_ssl) {
            SSL_free(m_ssl);
            m_ssl = nullptr;
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    std::string handshake;

private:
    bool fill()
    {
        pollfd p{m_fd, POLLIN, 0};
        if ((!m_ssl || SSL_pending(m_ssl) == 0) && ::poll(&p, 1, kWaitMs) <= 0) {
            return false;
        }
        char buf[65536];
        const ssize_t n = m_ssl ? SSL_read(m_ssl, buf, static_cast<int>(sizeof buf)) : ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) {
            m_eof = true;
            return false;
        }
        m_in.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    int m_fd = -1;
    std::string m_in;
    bool m_eof = false;
    SSL_CTX *m_tlsContext = nullptr;
    SSL *m_ssl = nullptr;
    bool m_skipUpgrade = false;
};

// On an open peer: says hello as nick, then creates (or joins) room "sala"
// and checks that it got in.
inline void helloAndEnter(RawPeer &peer, const std::string &nick, bool create)
{
    peer.sendMessage(wire::Hello{wire::kProtocolVersion, "app", "1", nick});
    ASSERT_EQ(peer.nextMessage().size(), 1u);
    if (create) {
        peer.sendMessage(wire::CreateRoom{"sala", 10, 60000, {}});
    } else {
        peer.sendMessage(wire::JoinRoom{"sala", {}});
    }
    const auto joined = peer.nextMessage();
    ASSERT_FALSE(joined.empty());
    ASSERT_TRUE(std::holds_alternative<wire::Joined>(joined.front()));
}

// One plain GET on a fresh connection, read until the server closes it or
// the wait runs out; the whole answer (status line, headers and body).
inline std::string httpGetResponse(std::uint16_t port, const std::string &path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        const std::string req = "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        char buf[8192];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, kWaitMs) > 0) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return out;
}

} // namespace transporttest
