#pragma once

// Several room servers behind one address. Each server keeps its presence
// (its public address and load, with an expiry it renews on every heartbeat)
// and the names of its rooms in Redis; a create claims its name there
// atomically and goes to the least loaded live server, a join of a room held
// elsewhere is redirected to its server. Redis is spoken only on the
// cluster's own thread: the room logic asks, under its lock, and gets the
// answer later on a worker loop; calls inside a room never touch it.

#include "Options.h"
#include "roomlogic/RoomService.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct redisContext;
struct redisReply;

namespace roomservice {

class SharedState;

class Cluster final : public RoomDirectory {
public:
    Cluster(ClusterOptions options, SharedState &state);
    // Reads the password file, if any. False with a message when it cannot.
    bool loadPassword(std::string &error);
    ~Cluster() override;
    Cluster(const Cluster &) = delete;
    Cluster &operator=(const Cluster &) = delete;

    // Starts the thread; publicUrl: where clients reach this server.
    void start(const std::string &serverId, const std::string &publicUrl);
    // Ends the thread; leaving: take this server's presence and rooms out of
    // the directory first (a clean shutdown).
    void stop(bool leaving);

    // RoomDirectory, called with the logic lock held.
    Answer placeCreate(SessionId session, const std::string &key, bool redirected) override;
    Answer findRoom(SessionId session, const std::string &key) override;
    void roomCreated(const std::string &key) override;
    void roomEnded(const std::string &key) override;

    bool up() const { return m_up.load(); }
    const std::string &serverId() const { return m_serverId; }
    std::string healthLine() const;
    std::string metricsText() const;

    // A live server as this one last saw it.
    struct Peer {
        std::string id;
        std::string url;
        std::uint64_t rooms = 0;
        std::uint64_t players = 0;
    };
    std::vector<Peer> peers() const;

private:
    struct Job {
        enum Kind { Claim, Find, Release } kind;
        SessionId session = 0;
        std::string key;
    };
    struct Reply;

    void run();
    void enqueue(Job job);
    bool connect();
    void disconnect(const char *why);
    // One command; nullptr (and the connection dropped) when Redis failed.
    redisReply *command(const std::vector<std::string> &args);
    void heartbeat();
    void publishAll();
    void leave();
    void execute(const Job &job);
    ClaimResult claim(const std::string &key);
    std::string find(const std::string &key);
    void release(const std::string &key);
    void cleanDead(const std::string &id);
    void answerCreate(SessionId session, const std::string &key, ClaimResult result);
    void answerJoin(SessionId session, const std::string &key, const std::string &url);

    std::string roomEntry(const std::string &key) const { return m_options.redisPrefix + "room:" + key; }
    std::string roomsOf(const std::string &id) const { return m_options.redisPrefix + "rooms:" + id; }
    std::string presencePrefix() const { return m_options.redisPrefix + "server:"; }
    std::string serversSet() const { return m_options.redisPrefix + "servers"; }
    std::string loadHash() const { return m_options.redisPrefix + "load"; }

    ClusterOptions m_options;
    std::string m_password;    // from the password file, when there is one
    std::string m_lastProblem; // the last cause logged, on the cluster thread
    SharedState &m_state;
    std::string m_serverId;
    std::string m_publicUrl;

    std::thread m_thread;
    std::mutex m_jobsLock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_started = false; // the first heartbeat is done
    bool m_stopping = false;
    bool m_leaving = false;

    redisContext *m_redis = nullptr; // the cluster thread's alone
    std::atomic<bool> m_up{false};

    // What placement decides from, refreshed every heartbeat.
    mutable std::mutex m_viewLock;
    std::vector<Peer> m_peers;            // live servers other than this one
    std::atomic<std::int64_t> m_rooms{0}; // rooms held here

    std::atomic<std::uint64_t> m_errors{0};
    std::atomic<std::uint64_t> m_conflicts{0};
    std::atomic<std::uint64_t> m_cleaned{0};
    std::atomic<std::uint64_t> m_placedElsewhere{0};
    std::atomic<std::uint64_t> m_reconnects{0};
};

} // namespace roomservice
