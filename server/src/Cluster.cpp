#include "Cluster.h"
#include "SharedState.h"

#include <boost/asio/post.hpp>

#include <hiredis/hiredis.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>

namespace roomservice {

namespace {

// Every script reads and writes the directory in one step, so two servers
// deciding about one name at once are ordered by Redis.
//
// Claim: KEYS room entry, this server's room set, the load hash (rooms per
// server); ARGV this id, presence prefix, room key. The name is free, ours,
// or held by a server whose presence has expired: it is ours now (''). Else
// the live holder's id.
constexpr const char *kClaim = R"lua(
local cur = redis.call('GET', KEYS[1])
if cur and cur ~= ARGV[1] and redis.call('EXISTS', ARGV[2] .. cur) == 1 then return cur end
redis.call('SET', KEYS[1], ARGV[1])
if redis.call('SADD', KEYS[2], ARGV[3]) == 1 then redis.call('HINCRBY', KEYS[3], ARGV[1], 1) end
return ''
)lua";

// Takes over an entry still held by `expected` (ARGV[4]); a conflict after
// an outage that this server wins.
constexpr const char *kTakeOver = R"lua(
if redis.call('GET', KEYS[1]) ~= ARGV[4] then return 0 end
redis.call('SET', KEYS[1], ARGV[1])
if redis.call('SADD', KEYS[2], ARGV[3]) == 1 then redis.call('HINCRBY', KEYS[3], ARGV[1], 1) end
return 1
)lua";

// Find: KEYS room entry; ARGV presence prefix. The holder's id and presence,
// or nil when nobody live holds the name.
constexpr const char *kFind = R"lua(
local cur = redis.call('GET', KEYS[1])
if not cur then return false end
local p = redis.call('GET', ARGV[1] .. cur)
if not p then return false end
return {cur, p}
)lua";

// Release: KEYS room entry, this server's room set, the load hash; ARGV
// this id, room key.
constexpr const char *kRelease = R"lua(
if redis.call('GET', KEYS[1]) == ARGV[1] then redis.call('DEL', KEYS[1]) end
if redis.call('SREM', KEYS[2], ARGV[2]) == 1 then redis.call('HINCRBY', KEYS[3], ARGV[1], -1) end
return 1
)lua";

// Clean: KEYS the server's room set, the server set, the load hash; ARGV its
// id, the room entry prefix, its presence key, whether to skip the presence
// check. Frees every name still held by a server whose presence has expired.
constexpr const char *kClean = R"lua(
if ARGV[4] ~= '1' and redis.call('EXISTS', ARGV[3]) == 1 then return 0 end
for _, k in ipairs(redis.call('SMEMBERS', KEYS[1])) do
  local e = ARGV[2] .. k
  if redis.call('GET', e) == ARGV[1] then redis.call('DEL', e) end
end
redis.call('DEL', KEYS[1])
redis.call('SREM', KEYS[2], ARGV[1])
redis.call('HDEL', KEYS[3], ARGV[1])
return 1
)lua";

std::string presenceValue(const std::string &url, std::uint64_t rooms, std::uint64_t players)
{
    return url + "\n" + std::to_string(rooms) + "\n" + std::to_string(players);
}

bool parsePresence(std::string_view text, Cluster::Peer &out)
{
    const auto a = text.find('\n');
    const auto b = a == std::string_view::npos ? a : text.find('\n', a + 1);
    if (b == std::string_view::npos) {
        return false;
    }
    out.url = std::string(text.substr(0, a));
    const auto rooms = text.substr(a + 1, b - a - 1);
    const auto players = text.substr(b + 1);
    return std::from_chars(rooms.data(), rooms.data() + rooms.size(), out.rooms).ec == std::errc{} &&
           std::from_chars(players.data(), players.data() + players.size(), out.players).ec == std::errc{} &&
           !out.url.empty();
}

std::string replyText(const redisReply *r)
{
    return r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS)
               ? std::string(r->str, static_cast<std::size_t>(r->len))
               : std::string();
}

timeval millis(int ms)
{
    return timeval{ms / 1000, (ms % 1000) * 1000};
}

} // namespace

struct Cluster::Reply {
    redisReply *r = nullptr;
    ~Reply()
    {
        if (r) {
            freeReplyObject(r);
        }
    }
};

Cluster::Cluster(ClusterOptions options, SharedState &state) : m_options(std::move(options)), m_state(state) {}

Cluster::~Cluster()
{
    stop(false);
}

bool Cluster::loadPassword(std::string &error)
{
    if (m_options.redisPasswordFile.empty()) {
        return true;
    }
    std::ifstream in(m_options.redisPasswordFile, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    if (!in.good() && !in.eof()) {
        error = "cannot read the Redis password file " + m_options.redisPasswordFile;
        return false;
    }
    if (text.empty()) {
        error = "the Redis password file " + m_options.redisPasswordFile + " is empty";
        return false;
    }
    m_password = std::move(text);
    return true;
}

void Cluster::start(const std::string &serverId, const std::string &publicUrl)
{
    m_serverId = serverId;
    m_publicUrl = publicUrl;
    m_thread = std::thread([this] { run(); });
    // Connected before the first client, so a server that can reach Redis
    // never places a room on local names alone.
    std::unique_lock l(m_jobsLock);
    m_wake.wait(l, [&] { return m_started; });
}

void Cluster::stop(bool leaving)
{
    {
        std::lock_guard l(m_jobsLock);
        if (m_stopping) {
            return;
        }
        m_stopping = true;
        m_leaving = leaving;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_redis) {
        redisFree(m_redis);
        m_redis = nullptr;
    }
    m_up = false;
}

void Cluster::enqueue(Job job)
{
    {
        std::lock_guard l(m_jobsLock);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void Cluster::run()
{
    // A write to a Redis that went away fails with EPIPE on this thread
    // instead of ending the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    heartbeat();
    {
        std::lock_guard l(m_jobsLock);
        m_started = true;
    }
    m_wake.notify_all();
    const auto period = std::chrono::milliseconds(std::max(10, m_options.presenceTtlMs / 3));
    auto next = std::chrono::steady_clock::now() + period;
    std::unique_lock l(m_jobsLock);
    while (!m_stopping) {
        m_wake.wait_until(l, next, [&] { return m_stopping || !m_jobs.empty(); });
        std::deque<Job> jobs;
        jobs.swap(m_jobs);
        l.unlock();
        for (const Job &job : jobs) {
            execute(job);
        }
        if (std::chrono::steady_clock::now() >= next) {
            heartbeat();
            next = std::chrono::steady_clock::now() + period;
        }
        l.lock();
    }
    // Whatever still waits is answered, so no session stays parked.
    std::deque<Job> jobs;
    jobs.swap(m_jobs);
    const bool leaving = m_leaving;
    l.unlock();
    for (const Job &job : jobs) {
        execute(job);
    }
    if (leaving) {
        leave();
    }
}

bool Cluster::connect()
{
    const timeval timeout = millis(m_options.redisTimeoutMs);
    const std::string &where = m_options.redis;
    redisContext *c = nullptr;
    if (where.rfind("unix:", 0) == 0) {
        c = redisConnectUnixWithTimeout(where.substr(5).c_str(), timeout);
    } else {
        std::string host = where;
        int port = 6379;
        if (const auto colon = where.rfind(':'); colon != std::string::npos) {
            host = where.substr(0, colon);
            std::from_chars(where.data() + colon + 1, where.data() + where.size(), port);
        }
        c = redisConnectWithTimeout(host.c_str(), port, timeout);
    }
    if (!c || c->err) {
        if (c) {
            redisFree(c);
        }
        return false;
    }
    redisSetTimeout(c, timeout);
    m_redis = c;
    if (!m_password.empty()) {
        Reply auth{command({"AUTH", m_password})};
        if (!auth.r) {
            return false; // refused: logged, and tried again on the next heartbeat
        }
    }
    return true;
}

void Cluster::disconnect(const char *why)
{
    if (m_redis) {
        // Once per cause, not on every heartbeat that meets it again.
        if (m_lastProblem != why) {
            m_lastProblem = why;
            std::cerr << "roomserver: directory unavailable (" << why
                      << "); rooms are this server's alone until it is back" << std::endl;
        }
        redisFree(m_redis);
        m_redis = nullptr;
    }
    m_up = false;
    std::lock_guard l(m_viewLock);
    m_peers.clear();
}

redisReply *Cluster::command(const std::vector<std::string> &args)
{
    if (!m_redis) {
        return nullptr;
    }
    std::vector<const char *> argv;
    std::vector<std::size_t> lens;
    for (const auto &a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    auto *reply =
        static_cast<redisReply *>(redisCommandArgv(m_redis, static_cast<int>(argv.size()), argv.data(), lens.data()));
    if (!reply) {
        ++m_errors;
        disconnect(m_redis->errstr[0] ? m_redis->errstr : "no answer");
        return nullptr;
    }
    if (reply->type == REDIS_REPLY_ERROR) {
        ++m_errors;
        const std::string why(reply->str, static_cast<std::size_t>(reply->len));
        freeReplyObject(reply);
        disconnect(why.c_str());
        return nullptr;
    }
    return reply;
}

void Cluster::heartbeat()
{
    const bool wasUp = m_up.load();
    if (!m_redis && !connect()) {
        m_up = false;
        return;
    }
    Stats st;
    {
        std::lock_guard l(m_state.lock);
        st = m_state.service.stats();
    }
    m_rooms = static_cast<std::int64_t>(st.rooms);
    const std::string ttl = std::to_string(m_options.presenceTtlMs);
    Reply set{
        command({"SET", presencePrefix() + m_serverId, presenceValue(m_publicUrl, st.rooms, st.players), "PX", ttl})};
    Reply add{set.r ? command({"SADD", serversSet(), m_serverId}) : nullptr};
    Reply load{add.r ? command({"HSET", loadHash(), m_serverId, std::to_string(st.rooms)}) : nullptr};
    if (!load.r) {
        return;
    }
    if (!wasUp) {
        // Back (or here for the first time): from now on creates claim their
        // names, and what was made meanwhile on local names goes in again.
        m_up = true;
        m_lastProblem.clear();
        publishAll();
        if (!m_redis) {
            return;
        }
        if (m_reconnects++ > 0) {
            std::cerr << "roomserver: directory available again; rooms published" << std::endl;
        }
    }
    // Everybody's presence, and the names of servers that are gone freed.
    Reply members{command({"SMEMBERS", serversSet()})};
    if (!members.r || members.r->type != REDIS_REPLY_ARRAY) {
        return;
    }
    std::vector<std::string> ids;
    std::vector<std::string> mget{"MGET"};
    for (std::size_t i = 0; i < members.r->elements; ++i) {
        std::string id = replyText(members.r->element[i]);
        if (id != m_serverId) {
            mget.push_back(presencePrefix() + id);
            ids.push_back(std::move(id));
        }
    }
    std::vector<Peer> peers;
    if (!ids.empty()) {
        // Rooms per server as of their last claim or release (the load hash),
        // fresher than the count in a presence.
        std::vector<std::string> hmget{"HMGET", loadHash()};
        hmget.insert(hmget.end(), ids.begin(), ids.end());
        Reply values{command(mget)};
        Reply loads{values.r ? command(hmget) : nullptr};
        if (!loads.r || values.r->type != REDIS_REPLY_ARRAY || loads.r->type != REDIS_REPLY_ARRAY) {
            return;
        }
        for (std::size_t i = 0; i < ids.size() && i < values.r->elements; ++i) {
            const redisReply *v = values.r->element[i];
            Peer p;
            p.id = ids[i];
            if (v->type == REDIS_REPLY_STRING && parsePresence(replyText(v), p)) {
                if (i < loads.r->elements) {
                    const std::string n = replyText(loads.r->element[i]);
                    std::from_chars(n.data(), n.data() + n.size(), p.rooms);
                }
                peers.push_back(std::move(p));
            } else if (v->type == REDIS_REPLY_NIL) {
                cleanDead(ids[i]);
            }
        }
    }
    std::lock_guard l(m_viewLock);
    m_peers = std::move(peers);
}

void Cluster::publishAll()
{
    std::vector<std::string> keys;
    {
        std::lock_guard l(m_state.lock);
        keys = m_state.service.roomKeys();
    }
    const std::set<std::string> held(keys.begin(), keys.end());
    for (const auto &key : keys) {
        Reply r{command(
            {"EVAL", kClaim, "3", roomEntry(key), roomsOf(m_serverId), loadHash(), m_serverId, presencePrefix(), key})};
        if (!r.r) {
            return;
        }
        const std::string holder = replyText(r.r);
        if (holder.empty()) {
            continue;
        }
        // Named on two servers while they could not see each other: the
        // lower server id keeps the name; the other room goes on for the
        // players in it.
        ++m_conflicts;
        if (m_serverId < holder) {
            Reply t{command({"EVAL", kTakeOver, "3", roomEntry(key), roomsOf(m_serverId), loadHash(), m_serverId,
                             presencePrefix(), key, holder})};
            if (!t.r) {
                return;
            }
        }
    }
    // Names this server held before the outage and no longer does go back.
    Reply mine{command({"SMEMBERS", roomsOf(m_serverId)})};
    if (!mine.r || mine.r->type != REDIS_REPLY_ARRAY) {
        return;
    }
    for (std::size_t i = 0; i < mine.r->elements; ++i) {
        const std::string key = replyText(mine.r->element[i]);
        if (!held.contains(key)) {
            release(key);
        }
    }
}

void Cluster::leave()
{
    if (!m_redis && !connect()) {
        return;
    }
    Reply del{command({"DEL", presencePrefix() + m_serverId})};
    if (del.r) {
        Reply clean{command({"EVAL", kClean, "3", roomsOf(m_serverId), serversSet(), loadHash(), m_serverId,
                             m_options.redisPrefix + "room:", presencePrefix() + m_serverId, "1"})};
    }
}

void Cluster::cleanDead(const std::string &id)
{
    Reply r{command({"EVAL", kClean, "3", roomsOf(id), serversSet(), loadHash(), id,
                     m_options.redisPrefix + "room:", presencePrefix() + id, "0"})};
    if (r.r && r.r->type == REDIS_REPLY_INTEGER && r.r->integer == 1) {
        ++m_cleaned;
        std::cerr << "roomserver: server " << id << " is gone; its room names are free" << std::endl;
    }
}

void Cluster::execute(const Job &job)
{
    switch (job.kind) {
    case Job::Claim:
        answerCreate(job.session, job.key, m_up ? claim(job.key) : ClaimResult::Unavailable);
        break;
    case Job::Find:
        answerJoin(job.session, job.key, m_up ? find(job.key) : std::string());
        break;
    case Job::Release:
        if (m_up) {
            release(job.key);
        }
        break;
    }
}

ClaimResult Cluster::claim(const std::string &key)
{
    Reply r{command(
        {"EVAL", kClaim, "3", roomEntry(key), roomsOf(m_serverId), loadHash(), m_serverId, presencePrefix(), key})};
    if (!r.r) {
        return ClaimResult::Unavailable;
    }
    return replyText(r.r).empty() ? ClaimResult::Claimed : ClaimResult::Taken;
}

std::string Cluster::find(const std::string &key)
{
    Reply r{command({"EVAL", kFind, "1", roomEntry(key), presencePrefix()})};
    if (!r.r || r.r->type != REDIS_REPLY_ARRAY || r.r->elements != 2) {
        return {};
    }
    const std::string holder = replyText(r.r->element[0]);
    Peer p;
    if (holder == m_serverId || !parsePresence(replyText(r.r->element[1]), p)) {
        return {};
    }
    return p.url;
}

void Cluster::release(const std::string &key)
{
    Reply r{command({"EVAL", kRelease, "3", roomEntry(key), roomsOf(m_serverId), loadHash(), m_serverId, key})};
}

void Cluster::answerCreate(SessionId session, const std::string &key, ClaimResult result)
{
    boost::asio::post(m_state.workers.front()->ioc, [this, session, key, result] {
        m_state.withLogic([&] { m_state.service.resumeCreate(session, key, result); });
    });
}

void Cluster::answerJoin(SessionId session, const std::string &key, const std::string &url)
{
    boost::asio::post(m_state.workers.front()->ioc, [this, session, key, url] {
        m_state.withLogic([&] { m_state.service.resumeJoin(session, key, url); });
    });
}

RoomDirectory::Answer Cluster::placeCreate(SessionId session, const std::string &key, bool redirected)
{
    if (!m_up) {
        return {Verdict::Local, {}};
    }
    if (!redirected) {
        // The least loaded live server by rooms; this one on a tie. What is
        // sent elsewhere counts there until the next heartbeat says better.
        std::lock_guard l(m_viewLock);
        auto best = std::min_element(m_peers.begin(), m_peers.end(), [](const Peer &a, const Peer &b) {
            return a.rooms != b.rooms ? a.rooms < b.rooms : a.id < b.id;
        });
        if (best != m_peers.end() && static_cast<std::int64_t>(best->rooms) < m_rooms.load()) {
            ++best->rooms;
            ++m_placedElsewhere;
            return {Verdict::Redirect, best->url};
        }
    }
    enqueue(Job{Job::Claim, session, key});
    return {Verdict::Ask, {}};
}

RoomDirectory::Answer Cluster::findRoom(SessionId session, const std::string &key)
{
    if (!m_up) {
        return {Verdict::Local, {}};
    }
    enqueue(Job{Job::Find, session, key});
    return {Verdict::Ask, {}};
}

void Cluster::roomCreated(const std::string &)
{
    ++m_rooms;
}

void Cluster::roomEnded(const std::string &key)
{
    --m_rooms;
    enqueue(Job{Job::Release, 0, key});
}

std::vector<Cluster::Peer> Cluster::peers() const
{
    std::lock_guard l(m_viewLock);
    return m_peers;
}

std::string Cluster::healthLine() const
{
    if (!m_up) {
        return "directory unavailable\n";
    }
    return "directory ok " + std::to_string(peers().size() + 1) + " servers\n";
}

std::string Cluster::metricsText() const
{
    std::ostringstream out;
    out << "# TYPE roomserver_directory_up gauge\nroomserver_directory_up " << (m_up ? 1 : 0) << "\n"
        << "# TYPE roomserver_directory_servers gauge\nroomserver_directory_servers " << (m_up ? peers().size() + 1 : 0)
        << "\n"
        << "# TYPE roomserver_directory_errors_total counter\nroomserver_directory_errors_total " << m_errors << "\n"
        << "# TYPE roomserver_directory_conflicts_total counter\nroomserver_directory_conflicts_total " << m_conflicts
        << "\n"
        << "# TYPE roomserver_directory_servers_cleaned_total counter\nroomserver_directory_servers_cleaned_total "
        << m_cleaned << "\n"
        << "# TYPE roomserver_rooms_placed_elsewhere_total counter\nroomserver_rooms_placed_elsewhere_total "
        << m_placedElsewhere << "\n";
    return out.str();
}

} // namespace roomservice
