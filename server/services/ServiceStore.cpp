/*
 * Keeps devices, analytics events and push messages in one SQLite file and turns the events into a
 * text report. open() migrates the schema on a write connection and then opens a second one for
 * reading; m_writeMutex guards the first and m_readMutex the second. Methods take the lock,
 * prepare a cached statement, bind, step and copy the columns out before the statement is reset.
 * Changes that must stand or fall together run inside a Transaction. Tokens are stored and looked
 * up only as SHA-256 digests, with m_tokenCache in front of the device lookup.
 */
#include "ServiceStore.h"

#include "Secrets.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <sstream>
#include <stdexcept>

namespace services {

namespace {

// Each step brings the schema from version i to i + 1 and runs in one
// transaction with the bump of user_version, so a crash leaves either the
// old or the new schema.
const char *const kMigrations[] = {
    // 0 -> 1: devices and analytics.
    R"sql(
CREATE TABLE devices (
    id TEXT PRIMARY KEY,
    token_digest TEXT NOT NULL UNIQUE,
    created_ms INTEGER NOT NULL
);
CREATE TABLE batches (
    device TEXT NOT NULL,
    batch TEXT NOT NULL,
    received_ms INTEGER NOT NULL,
    events INTEGER NOT NULL,
    PRIMARY KEY (device, batch)
) WITHOUT ROWID;
CREATE TABLE events (
    id INTEGER PRIMARY KEY,
    device TEXT NOT NULL,
    name TEXT NOT NULL,
    day TEXT NOT NULL,
    time_ms INTEGER NOT NULL,
    params TEXT NOT NULL
);
CREATE INDEX events_by_day ON events (day, name);
)sql",
    // 1 -> 2: push registrations and messages.
    R"sql(
ALTER TABLE devices ADD COLUMN push_digest TEXT;
CREATE UNIQUE INDEX devices_by_push ON devices (push_digest) WHERE push_digest IS NOT NULL;
CREATE TABLE push_messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sender TEXT NOT NULL,
    title TEXT NOT NULL,
    body TEXT NOT NULL,
    target TEXT,
    created_ms INTEGER NOT NULL
);
)sql",
};
// A new migration must come with a higher kSchemaVersion, or the build stops here.
static_assert(std::size(kMigrations) == ServiceStore::kSchemaVersion);

constexpr std::size_t kTokenCacheCap = 100000;

} // namespace

// One SQLite connection with its prepared statements.
struct ServiceStore::Connection {
    sqlite3 *db = nullptr;
    // Keyed by the SQL text, so two live handles for the same text would share one statement and
    // disturb each other.
    std::unordered_map<std::string, sqlite3_stmt *> statements;

    ~Connection()
    {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (auto &[sql, st] : statements) {
            sqlite3_finalize(st);
        }
        if (db) {
            sqlite3_close(db);
        }
    }

    std::string lastError() const { return db ? sqlite3_errmsg(db) : "no database"; }

    // Runs one or more statements separated by semicolons, for SQL that needs neither bindings nor
    // rows. SQLite allocates msg, so it is copied into error before being freed.
    bool exec(const char *sql, std::string *error = nullptr)
    {
        char *msg = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
            if (error) {
                *error = msg ? msg : lastError();
            }
            sqlite3_free(msg);
            return false;
        }
        return true;
    }

    // A prepared statement, ready for new bindings. It is reset again when
    // the returned handle goes out of scope: a statement left on its last row
    // would keep the connection's read snapshot open and hide newer writes.
    class Statement {
    public:
        explicit Statement(sqlite3_stmt *st) : m_st(st) {}
        ~Statement() { sqlite3_reset(m_st); }
        Statement(const Statement &) = delete;
        Statement &operator=(const Statement &) = delete;
        operator sqlite3_stmt *() const { return m_st; }

    private:
        sqlite3_stmt *m_st;
    };

    // Statement cannot be copied; the handle is built directly in the caller's variable, so its
    // reset runs once, at the end of the caller's scope.
    Statement prepare(const std::string &sql) { return Statement(prepareRaw(sql)); }

    // Compiles each SQL text once per connection and afterwards returns the same statement. Throws
    // when the SQL does not compile, for example because a table is missing.
    sqlite3_stmt *prepareRaw(const std::string &sql)
    {
        auto it = statements.find(sql);
        if (it == statements.end()) {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
                throw std::runtime_error("SQL prepare failed: " + lastError());
            }
            it = statements.emplace(sql, st).first;
        }
        // Clearing the bindings turns every parameter back to NULL, so no value from an earlier
        // call leaks into this one. addPushMessage relies on this for its optional target.
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }

    static void bind(sqlite3_stmt *st, int i, const std::string &v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so callers may bind temporaries
        // such as the result of sha256Hex. Parameter numbers start at 1, while column numbers
        // start at 0.
        sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    static void bind(sqlite3_stmt *st, int i, std::int64_t v) { sqlite3_bind_int64(st, i, v); }

    // Accepts both a row and the end of the statement; anything else, such as a constraint
    // violation or a lock held too long, throws.
    void step(sqlite3_stmt *st)
    {
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            throw std::runtime_error("SQL step failed: " + lastError());
        }
    }
};

namespace {

// NULL becomes an empty string. The copy is needed because SQLite's pointer is valid only until
// the next step or reset.
std::string columnText(sqlite3_stmt *st, int i)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i))) : std::string();
}

// NOMUTEX leaves out SQLite's own locking, so a connection must be used by one thread at a time;
// the store's mutexes ensure that. Returns null with error filled on failure.
std::unique_ptr<ServiceStore::Connection> openConnection(const std::string &path, std::string &error)
{
    auto c = std::make_unique<ServiceStore::Connection>();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &c->db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, which is where this message
        // comes from; the Connection destructor closes it.
        error = "cannot open " + path + ": " + c->lastError();
        return nullptr;
    }
    // Waits up to 5 seconds for another connection's lock before reporting busy.
    sqlite3_busy_timeout(c->db, 5000);
    // WAL: readers never block the writer; NORMAL sync is durable across an
    // application crash and loses at most the last commits on a power cut.
    if (!c->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", &error)) {
        error = "cannot use " + path + ": " + error;
        return nullptr;
    }
    return c;
}

// Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(ServiceStore::Connection &c) : m_c(c)
    {
        // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here
        // and not halfway through the changes. If this throws, the destructor does not run and
        // nothing is rolled back.
        if (!m_c.exec("BEGIN IMMEDIATE")) {
            throw std::runtime_error("cannot begin: " + m_c.lastError());
        }
    }
    ~Transaction()
    {
        if (!m_done) {
            m_c.exec("ROLLBACK");
        }
    }
    void commit()
    {
        if (!m_c.exec("COMMIT")) {
            throw std::runtime_error("cannot commit: " + m_c.lastError());
        }
        // Set only after COMMIT succeeded, so a failed commit is still rolled back by the
        // destructor.
        m_done = true;
    }

private:
    ServiceStore::Connection &m_c;
    bool m_done = false;
};

} // namespace

// The read connection is opened last, so it meets a finished schema. A lower schemaVersion stops
// the migration early and leaves an older schema. Returns null with error filled when a connection
// or a migration step fails.
std::unique_ptr<ServiceStore> ServiceStore::open(const std::string &path, std::string &error, int schemaVersion)
{
    std::unique_ptr<ServiceStore> store(new ServiceStore());
    store->m_write = openConnection(path, error);
    if (!store->m_write || !store->migrate(schemaVersion, error)) {
        return nullptr;
    }
    store->m_read = openConnection(path, error);
    if (!store->m_read) {
        return nullptr;
    }
    return store;
}

ServiceStore::~ServiceStore() = default;

// Applies the missing steps one by one: a new file reports version 0, so with target 2 it runs
// kMigrations[0], records 1, runs kMigrations[1] and records 2. A file already at the target is
// left alone. target must not exceed kSchemaVersion, because it bounds the index into kMigrations.
bool ServiceStore::migrate(int target, std::string &error)
{
    int version = schemaVersion();
    // A database at version 3 is refused while kSchemaVersion is 2, since its tables may no longer
    // fit the SQL used here.
    if (version > kSchemaVersion) {
        error = "the database has schema version " + std::to_string(version) + ", newer than this server's " +
                std::to_string(kSchemaVersion);
        return false;
    }
    while (version < target) {
        try {
            Transaction tx(*m_write);
            std::string stepError;
            if (!m_write->exec(kMigrations[version], &stepError)) {
                error = "migration to schema version " + std::to_string(version + 1) + " failed: " + stepError;
                return false;
            }
            m_write->exec(("PRAGMA user_version=" + std::to_string(version + 1)).c_str());
            tx.commit();
        } catch (const std::exception &e) {
            error = e.what();
            return false;
        }
        ++version;
    }
    return true;
}

// The lock is declared before the statement, so on return the statement is reset while the lock is
// still held. The other methods depend on the same order.
int ServiceStore::schemaVersion()
{
    std::lock_guard lock(m_writeMutex);
    auto st = m_write->prepare("PRAGMA user_version");
    m_write->step(st);
    return sqlite3_column_int(st, 0);
}

std::string ServiceStore::journalMode()
{
    std::lock_guard lock(m_writeMutex);
    auto st = m_write->prepare("PRAGMA journal_mode");
    m_write->step(st);
    return columnText(st, 0);
}

// The id is 16 random bytes (32 hex digits) and the token 32 bytes (64 digits). Only the token's
// digest is stored, so the returned value is the one chance to hand the token to the client.
DeviceIdentity ServiceStore::createDevice(std::int64_t nowMs)
{
    DeviceIdentity id{secrets::randomHex(16), secrets::randomHex(32)};
    std::lock_guard lock(m_writeMutex);
    auto st = m_write->prepare("INSERT INTO devices (id, token_digest, created_ms) VALUES (?, ?, ?)");
    Connection::bind(st, 1, id.device);
    Connection::bind(st, 2, secrets::sha256Hex(id.token));
    Connection::bind(st, 3, nowMs);
    m_write->step(st);
    return id;
}

// Looks in the cache first and then in the database, never holding both locks at once. Two threads
// may miss together and both query; the second emplace then changes nothing.
std::optional<std::string> ServiceStore::deviceForToken(const std::string &token)
{
    const std::string digest = secrets::sha256Hex(token);
    {
        std::lock_guard lock(m_cacheMutex);
        if (auto it = m_tokenCache.find(digest); it != m_tokenCache.end()) {
            return it->second;
        }
    }
    std::optional<std::string> device;
    {
        std::lock_guard lock(m_readMutex);
        auto st = m_read->prepare("SELECT id FROM devices WHERE token_digest = ?");
        Connection::bind(st, 1, digest);
        if (sqlite3_step(st) == SQLITE_ROW) {
            device = columnText(st, 0);
        }
    }
    // Only found devices are cached, so unknown tokens cannot fill the map and a device created
    // later is recognised at once.
    if (device) {
        std::lock_guard lock(m_cacheMutex);
        // Bounded: past the cap it starts over (a lookup is one indexed read).
        if (m_tokenCache.size() >= kTokenCacheCap) {
            m_tokenCache.clear();
        }
        m_tokenCache.emplace(digest, *device);
    }
    return device;
}

BatchResult ServiceStore::storeBatch(const std::string &device, const std::string &batchId,
                                     const std::vector<StoredEvent> &events, std::int64_t nowMs)
{
    // One batch in gives exactly one result, so front() is valid.
    return storeBatches({BatchInput{device, batchId, events}}, nowMs).front();
}

// Stores all batches in one transaction, with results in input order. An exception on the way
// rolls back every batch of the call, so the caller can send them all again.
std::vector<BatchResult> ServiceStore::storeBatches(const std::vector<BatchInput> &batches, std::int64_t nowMs)
{
    std::vector<BatchResult> results;
    results.reserve(batches.size());
    std::lock_guard lock(m_writeMutex);
    Transaction tx(*m_write);
    for (const BatchInput &b : batches) {
        // The row in batches claims the pair of device and batch id before any event is written.
        // When a client repeats a batch, the insert hits the primary key and does nothing.
        auto seen = m_write->prepare("INSERT INTO batches (device, batch, received_ms, events) VALUES (?, ?, ?, ?) "
                                     "ON CONFLICT DO NOTHING");
        Connection::bind(seen, 1, b.device);
        Connection::bind(seen, 2, b.batchId);
        Connection::bind(seen, 3, nowMs);
        Connection::bind(seen, 4, static_cast<std::int64_t>(b.events.size()));
        m_write->step(seen);
        // No changed row means the batch was stored before, possibly earlier in this same call:
        // its events are skipped and the result is {true, 0}.
        if (sqlite3_changes(m_write->db) == 0) {
            results.push_back({true, 0});
            continue;
        }
        auto ins = m_write->prepare("INSERT INTO events (device, name, day, time_ms, params) VALUES (?, ?, ?, ?, ?)");
        for (const StoredEvent &e : b.events) {
            // A statement that has been stepped rejects new bindings until it is reset.
            sqlite3_reset(ins);
            Connection::bind(ins, 1, b.device);
            Connection::bind(ins, 2, e.name);
            // The day comes from the event's own time, not from nowMs, so events delivered late
            // count for the day they carry.
            Connection::bind(ins, 3, utcDay(e.timeMs));
            Connection::bind(ins, 4, e.timeMs);
            Connection::bind(ins, 5, e.paramsJson);
            m_write->step(ins);
        }
        results.push_back({false, static_cast<int>(b.events.size())});
    }
    tx.commit();
    return results;
}

std::int64_t ServiceStore::eventCount()
{
    std::lock_guard lock(m_readMutex);
    auto st = m_read->prepare("SELECT COUNT(*) FROM events");
    m_read->step(st);
    return sqlite3_column_int64(st, 0);
}

// Gives the device a new push token, which replaces the previous one, and a cursor at the newest
// message. If the last id is 41, the cursor is 41 and messagesFor starts at 42, so older messages
// are not delivered to a new registration.
std::optional<ServiceStore::Registration> ServiceStore::registerPush(const std::string &device, std::int64_t)
{
    Registration r{secrets::randomHex(32), 0};
    std::lock_guard lock(m_writeMutex);
    Transaction tx(*m_write);
    auto st = m_write->prepare("UPDATE devices SET push_digest = ? WHERE id = ?");
    Connection::bind(st, 1, secrets::sha256Hex(r.token));
    Connection::bind(st, 2, device);
    m_write->step(st);
    // No row matched, so the device is unknown; returning here lets the Transaction roll back.
    if (sqlite3_changes(m_write->db) == 0) {
        return std::nullopt;
    }
    // Read on the write connection inside the transaction, so no message can be added between the
    // new token and its cursor.
    auto last = m_write->prepare("SELECT COALESCE(MAX(id), 0) FROM push_messages");
    m_write->step(last);
    r.cursor = sqlite3_column_int64(last, 0);
    tx.commit();
    return r;
}

// Asks the database each time, so a token replaced by registerPush stops matching at once.
std::optional<std::string> ServiceStore::deviceForRegistration(const std::string &registrationToken)
{
    std::lock_guard lock(m_readMutex);
    auto st = m_read->prepare("SELECT id FROM devices WHERE push_digest = ?");
    Connection::bind(st, 1, secrets::sha256Hex(registrationToken));
    if (sqlite3_step(st) == SQLITE_ROW) {
        return columnText(st, 0);
    }
    return std::nullopt;
}

// Returns the new message's id. AUTOINCREMENT keeps ids rising and never reuses one, which lets
// clients use them as cursors.
std::int64_t ServiceStore::addPushMessage(const std::string &sender, const std::string &title, const std::string &body,
                                          const std::optional<std::string> &targetDevice, std::int64_t nowMs)
{
    std::lock_guard lock(m_writeMutex);
    auto st =
        m_write->prepare("INSERT INTO push_messages (sender, title, body, target, created_ms) VALUES (?, ?, ?, ?, ?)");
    Connection::bind(st, 1, sender);
    Connection::bind(st, 2, title);
    Connection::bind(st, 3, body);
    // Without a target the parameter stays NULL, which messagesFor reads as a message to every
    // device.
    if (targetDevice) {
        Connection::bind(st, 4, *targetDevice);
    }
    Connection::bind(st, 5, nowMs);
    m_write->step(st);
    // This value belongs to the connection, so it must be read before the lock is released.
    return sqlite3_last_insert_rowid(m_write->db);
}

// Returns messages with ids above afterId, oldest first, so a caller continues from the last id it
// received. With afterId 5, limit 2, and messages 6 for all, 7 for another device and 8 for this
// one, the result is 6 and 8. SQLite treats a negative limit as no limit.
std::vector<PushMessage> ServiceStore::messagesFor(const std::string &device, std::int64_t afterId, int limit)
{
    std::vector<PushMessage> out;
    std::lock_guard lock(m_readMutex);
    auto st = m_read->prepare("SELECT id, sender, title, body, created_ms FROM push_messages "
                              "WHERE id > ? AND (target IS NULL OR target = ?) ORDER BY id LIMIT ?");
    Connection::bind(st, 1, afterId);
    Connection::bind(st, 2, device);
    Connection::bind(st, 3, static_cast<std::int64_t>(limit));
    while (sqlite3_step(st) == SQLITE_ROW) {
        out.push_back({sqlite3_column_int64(st, 0), columnText(st, 1), columnText(st, 2), columnText(st, 3),
                       sqlite3_column_int64(st, 4)});
    }
    return out;
}

std::int64_t ServiceStore::lastMessageId()
{
    std::lock_guard lock(m_readMutex);
    // MAX over an empty table is NULL, which COALESCE turns into 0, a cursor before every message.
    auto st = m_read->prepare("SELECT COALESCE(MAX(id), 0) FROM push_messages");
    m_read->step(st);
    return sqlite3_column_int64(st, 0);
}

// Counts whole UTC days: sinceMs is cut down to its day, so events from earlier on that day are
// included. Days are compared as text, which works because YYYY-MM-DD sorts by date.
Report ServiceStore::report(std::int64_t sinceMs)
{
    Report r;
    r.sinceDay = utcDay(sinceMs);
    std::lock_guard lock(m_readMutex);
    // One read transaction: every figure comes from the same snapshot.
    struct Sums {
        GamesFinished g;
        double players = 0, viewed = 0, cards = 0, time = 0;
    };
    // Sums are kept per game name; the ordered map also puts the games in the report in name
    // order.
    std::map<std::string, Sums> games;
    // A plain BEGIN takes no snapshot yet; the first SELECT does. The inner block ends before
    // COMMIT so that its statements are reset by then.
    m_read->exec("BEGIN");
    {
        auto st = m_read->prepare(
            "SELECT day, name, COUNT(*) FROM events WHERE day >= ? GROUP BY day, name ORDER BY day, name");
        Connection::bind(st, 1, r.sinceDay);
        while (sqlite3_step(st) == SQLITE_ROW) {
            r.perDay.push_back({columnText(st, 0), columnText(st, 1), sqlite3_column_int64(st, 2)});
        }
        auto dev = m_read->prepare("SELECT COUNT(DISTINCT device) FROM events WHERE day >= ?");
        Connection::bind(dev, 1, r.sinceDay);
        m_read->step(dev);
        r.devices = sqlite3_column_int64(dev, 0);

        auto fin = m_read->prepare("SELECT params FROM events WHERE day >= ? AND name = 'GameFinished'");
        Connection::bind(fin, 1, r.sinceDay);
        while (sqlite3_step(fin) == SQLITE_ROW) {
            // Parsing without exceptions: broken text gives a discarded value, which is not an
            // array, so the event is left out of the game figures. It still counts in perDay.
            const auto params = nlohmann::json::parse(columnText(fin, 0), nullptr, false);
            if (!params.is_array()) {
                continue;
            }
            // The parameters are a list such as [{"name":"players","value":4}]; the first entry
            // with the name wins, and a missing one gives null.
            auto value = [&params](const char *name) -> nlohmann::json {
                for (const auto &p : params) {
                    if (p.is_object() && p.value("name", "") == name && p.contains("value")) {
                        return p["value"];
                    }
                }
                return {};
            };
            // A missing or non-numeric value adds 0 but its game still counts: one game with 4
            // players and one without the value average 2.0.
            auto number = [&value](const char *name) {
                const auto v = value(name);
                return v.is_number() ? v.get<double>() : 0.0;
            };
            const auto gameName = value("gameName");
            Sums &s = games[gameName.is_string() ? gameName.get<std::string>() : std::string("?")];
            ++s.g.games;
            const auto multi = value("multiplayer");
            // Only the text "true" counts; a JSON boolean does not.
            if (multi.is_string() && multi.get<std::string>() == "true") {
                ++s.g.multiplayer;
            }
            s.players += number("players");
            s.viewed += number("viewedCards");
            s.cards += number("cardsNumber");
            s.time += number("gameTime");
        }
    }
    m_read->exec("COMMIT");
    for (auto &[name, s] : games) {
        s.g.gameName = name;
        // At least 1, because an entry is created only together with its first game.
        const double n = static_cast<double>(s.g.games);
        s.g.averagePlayers = s.players / n;
        s.g.averageViewedCards = s.viewed / n;
        s.g.averageCardsNumber = s.cards / n;
        s.g.averageGameTime = s.time / n;
        r.games.push_back(s.g);
    }
    return r;
}

// Milliseconds are cut to seconds and formatted in UTC: 86399999 gives 1970-01-01 and 86400000
// gives 1970-01-02. gmtime_r fills the local tm, so threads do not share a buffer.
std::string utcDay(std::int64_t ms)
{
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

// Lays the report out as two text tables and a total. The column widths in each header must match
// those in its rows.
std::string formatReport(const Report &report)
{
    std::ostringstream out;
    char line[256];
    out << "Events per name per day since " << report.sinceDay << " (UTC), from " << report.devices << " device(s)\n";
    std::snprintf(line, sizeof line, "%-10s  %-24s  %8s\n", "day", "event", "events");
    out << line;
    for (const DayCount &d : report.perDay) {
        std::snprintf(line, sizeof line, "%-10s  %-24s  %8lld\n", d.day.c_str(), d.name.c_str(),
                      static_cast<long long>(d.events));
        out << line;
    }
    if (report.perDay.empty()) {
        out << "(no events)\n";
    }
    out << "\nGames finished\n";
    std::snprintf(line, sizeof line, "%-12s  %6s  %11s  %11s  %12s  %11s  %12s\n", "game", "games", "multiplayer",
                  "avg players", "avg viewed", "avg deck", "avg time (s)");
    out << line;
    std::int64_t total = 0;
    for (const GamesFinished &g : report.games) {
        // The widths are minimums, so a game name longer than 12 characters shifts its row to the
        // right instead of being cut to the column.
        std::snprintf(line, sizeof line, "%-12s  %6lld  %11lld  %11.1f  %12.1f  %11.1f  %12.1f\n", g.gameName.c_str(),
                      static_cast<long long>(g.games), static_cast<long long>(g.multiplayer), g.averagePlayers,
                      g.averageViewedCards, g.averageCardsNumber, g.averageGameTime);
        out << line;
        total += g.games;
    }
    out << "total: " << total << " game(s)\n";
    return out.str();
}

} // namespace services
