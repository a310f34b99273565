#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace services {

// One analytics event as the store keeps it: its name, when it happened
// (milliseconds since the epoch, UTC) and its parameters as a compact JSON
// array of {name, type, value} objects.
struct StoredEvent {
    std::string name;
    std::int64_t timeMs = 0;
    std::string paramsJson;
};

struct BatchInput {
    std::string device;
    std::string batchId;
    std::vector<StoredEvent> events;
};

struct BatchResult {
    bool duplicate = false; // the batch id was seen before: nothing stored
    int stored = 0;
};

struct PushMessage {
    std::int64_t id = 0;
    std::string sender;
    std::string title;
    std::string body;
    std::int64_t createdMs = 0;
};

struct DeviceIdentity {
    std::string device; // random, anonymous
    std::string token;  // the credential; the store keeps only its digest
};

// Events of one name on one UTC day.
struct DayCount {
    std::string day; // YYYY-MM-DD
    std::string name;
    std::int64_t events = 0;
};

// The "GameFinished" events of one game.
struct GamesFinished {
    std::string gameName;
    std::int64_t games = 0;
    std::int64_t multiplayer = 0;
    double averagePlayers = 0.0;
    double averageViewedCards = 0.0;
    double averageCardsNumber = 0.0;
    double averageGameTime = 0.0; // seconds
};

struct Report {
    std::string sinceDay;
    std::vector<DayCount> perDay;     // by day, then name
    std::vector<GamesFinished> games; // by game name
    std::int64_t devices = 0;         // devices that sent events in the period
};

// The services' data in one SQLite file (WAL journal): anonymous devices and
// their credentials, analytics batches and events, push registrations and
// messages. Thread-safe; writes go through one connection, reads through a
// second one so a long read never waits for a write.
class ServiceStore {
public:
    static constexpr int kSchemaVersion = 2;

    // Opens or creates the database and migrates it up to `schemaVersion`
    // (tests stop at an older version to check the migration). Null with a
    // message when the file cannot be used, or when it is newer than this
    // server.
    static std::unique_ptr<ServiceStore> open(const std::string &path, std::string &error,
                                              int schemaVersion = kSchemaVersion);
    ~ServiceStore();
    ServiceStore(const ServiceStore &) = delete;
    ServiceStore &operator=(const ServiceStore &) = delete;

    int schemaVersion();
    std::string journalMode();

    // A new anonymous device with a fresh credential.
    DeviceIdentity createDevice(std::int64_t nowMs);
    // The device a credential belongs to.
    std::optional<std::string> deviceForToken(const std::string &token);

    // Stores the events of one batch once: a batch id the device already sent
    // is recognised and nothing is stored again.
    BatchResult storeBatch(const std::string &device, const std::string &batchId,
                           const std::vector<StoredEvent> &events, std::int64_t nowMs);
    // Several batches in one transaction (one commit for all), each stored
    // once as above; the results come in the order of the batches.
    std::vector<BatchResult> storeBatches(const std::vector<BatchInput> &batches, std::int64_t nowMs);
    std::int64_t eventCount();

    // Push: registering gives the device a registration credential (a new one
    // each time; the old one stops working) and the id of the newest message,
    // so it receives only what is sent from now on.
    struct Registration {
        std::string token;
        std::int64_t cursor = 0;
    };
    std::optional<Registration> registerPush(const std::string &device, std::int64_t nowMs);
    std::optional<std::string> deviceForRegistration(const std::string &registrationToken);
    // A message to every registered device (no target) or to one device.
    std::int64_t addPushMessage(const std::string &sender, const std::string &title, const std::string &body,
                                const std::optional<std::string> &targetDevice, std::int64_t nowMs);
    // Messages for the device newer than `afterId`, oldest first.
    std::vector<PushMessage> messagesFor(const std::string &device, std::int64_t afterId, int limit);
    std::int64_t lastMessageId();

    // Events per name per day and the games-finished summary, from the UTC
    // day of `sinceMs` on.
    Report report(std::int64_t sinceMs);

    struct Connection; // one SQLite connection (ServiceStore.cpp)

private:
    ServiceStore() = default;
    bool migrate(int target, std::string &error);

    std::mutex m_writeMutex;
    std::unique_ptr<Connection> m_write;
    std::mutex m_readMutex;
    std::unique_ptr<Connection> m_read;

    std::mutex m_cacheMutex;
    std::unordered_map<std::string, std::string> m_tokenCache; // digest -> device
};

// The UTC day (YYYY-MM-DD) of a time in milliseconds since the epoch.
std::string utcDay(std::int64_t ms);
// Formats the report as the operator reads it.
std::string formatReport(const Report &report);

} // namespace services
