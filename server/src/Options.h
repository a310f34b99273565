#pragma once

#include "StaticFiles.h"
#include "roomlogic/RoomService.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace roomservice {

// Several servers behind one address, sharing a room directory in Redis
// (Cluster.*). Off while `redis` is empty: the server's names are its own.
struct ClusterOptions {
    std::string redis;        // "HOST:PORT" or "unix:/PATH"
    std::string serverId;     // unique per server; default: the host name and the port
    std::string publicUrl;    // where clients reach this server; default ws://LISTEN:PORT/
    int presenceTtlMs = 3000; // a server unheard of this long is gone; it renews every third of it
    int redisTimeoutMs = 500; // connecting and each command
    std::string redisPrefix = "roomserver:";
    // A file holding the password of a Redis that asks for one (AUTH), read
    // at start; the password itself is never an option, so it shows in no
    // process list.
    std::string redisPasswordFile;
};

struct ServerOptions {
    std::string listen = "127.0.0.1";
    std::uint16_t port = 5055;
    std::vector<std::string> applications;
    int threads = 2;
    int idleTimeoutMs = 4000;             // a silent peer is dropped after this
    std::size_t maxQueuedBytes = 1 << 20; // per connection, before it counts as stuck
    // WebSocket connections; 0: what the descriptor limit allows, less the reserve.
    std::size_t maxConnections = 0;
    // Further connections kept for plain HTTP (/health, /metrics) when the
    // WebSocket connections are all taken.
    std::size_t connectionReserve = 16;
    int messageTimeoutMs = 10000; // an unfinished frame or fragmented message may take this long
    // Bytes all connections may hold in their buffers together; past it new
    // connections are refused and /health says so.
    std::size_t memoryBudgetBytes = std::size_t{512} << 20;
    Limits limits;
    std::vector<StaticMount> staticMounts; // --static /prefix=DIR, repeatable
    StaticOptions staticOptions;
    ClusterOptions cluster;

    // TLS. With a certificate chain and its key the port speaks only
    // https:// and wss://; without them it speaks plain http:// and ws://,
    // which is allowed on a loopback address only unless allowPlain is set
    // (a trusted home network). SIGHUP reloads both files.
    std::string tlsCertFile; // PEM: the server's certificate, then its intermediates
    std::string tlsKeyFile;  // PEM: the certificate's private key
    bool allowPlain = false;
    bool tlsEnabled() const { return !tlsCertFile.empty(); }
};

using EnvLookup = std::function<const char *(const char *)>;

// Environment first, then the command line over it. Returns false with a
// message for the operator on bad input; "help" in error means usage was asked.
bool parseOptions(int argc, const char *const *argv, const EnvLookup &env, ServerOptions &out, std::string &error);
std::string usage();
std::string clusterUsage();

// Why these options may not be served as given (plain on a public address,
// half a TLS setting), or empty.
std::string checkTransport(const ServerOptions &options);

} // namespace roomservice
