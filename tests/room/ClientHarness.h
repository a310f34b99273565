/*
 * Runs client tests against either an in-memory hub or a real roomserver child process, so the
 * same test steps can serve both. A World sets up one of the two and creates Devices, whose client
 * callbacks turn into short text lines that tests search. Work a client posts waits in its
 * Device's queue until something drains it, so tests wait through waitFor, settle or elapse
 * instead of sleeping. The connect, create and join helpers issue a request and then pump until
 * its effect shows.
 */
#pragma once

// Devices for client tests: each has its own between-frames queue that the
// test drains, a client, and a log of everything the client reported.
// Environments: the in-memory hub (clock stepped by hand) and the real
// roomserver started as a child process on loopback.

#include "core/FrameQueue.h"
#include "room/RoomHub.h"
#include "room/WebSocketRoomClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace roomtest {

using namespace engine::room;

// The application is made on the first call and kept until the process exits. QCoreApplication
// keeps references to argc and argv, so these are static too and not locals of one call.
inline QCoreApplication &qtApp()
{
    static int argc = 1;
    static char name[] = "room_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Gives the text form that the event lines are made of, so changing it changes the strings that
// tests compare.
inline std::string describe(const Value &v)
{
    return std::visit(
        [](const auto &x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "null";
            } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, float>) {
                // A stream prints 1.5f as "1.5", where std::to_string would give "1.500000". A
                // float 2 and an integer 2 both come out as "2", so event lines do not tell the
                // two types apart.
                std::ostringstream s;
                s << x;
                return s.str();
            } else if constexpr (std::is_same_v<T, bool>) {
                return x ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return x;
            } else if constexpr (std::is_same_v<T, PlayerRef>) {
                return "player" + std::to_string(x.actor);
            } else {
                // What remains is a list of strings. Every item is followed by a semicolon, so "a"
                // and "b" give "[a;b;]" and an empty list gives "[]".
                std::string s = "[";
                for (const auto &item : x) {
                    s += item + ";";
                }
                return s + "]";
            }
        },
        v);
}

// One player's client together with the record of what it reported. The callbacks capture this, so
// a Device must stay at its address; World keeps each one behind a unique_ptr for that.
struct Device {
    explicit Device(std::unique_ptr<RoomClientBase> c) : client(std::move(c))
    {
        auto &cb = client->callbacks;
        cb.connectedToMaster = [this] { log("connected"); };
        // The line holds the cause but not the message, so tests compare against the cause name
        // alone.
        cb.disconnected = [this](DisconnectCause cause, const std::string &) {
            log(std::string("disconnected:") + causeName(cause));
        };
        cb.joinedRoom = [this] { log("joined"); };
        cb.leftRoom = [this] { log("leftRoom"); };
        cb.createRoomFailed = [this](std::int32_t code, const std::string &msg) {
            log("createFailed:" + std::to_string(code) + ":" + msg);
        };
        cb.joinRoomFailed = [this](std::int32_t code, const std::string &msg) {
            log("joinFailed:" + std::to_string(code) + ":" + msg);
        };
        cb.playerEntered = [this](const RoomPlayer &p) {
            log("entered:" + std::to_string(p.actor) + ":" + p.nickname);
        };
        cb.playerLeft = [this](const RoomPlayer &p) { log("left:" + std::to_string(p.actor)); };
        cb.masterClientSwitched = [this](const RoomPlayer &p) { log("master:" + std::to_string(p.actor)); };
        // One line covers the whole change, with the pairs in the order Properties yields them:
        // player 2 with score 5 gives "props:2:score=5".
        cb.playerPropertiesChanged = [this](const RoomPlayer &p, const Properties &changed) {
            std::string s = "props:" + std::to_string(p.actor);
            for (const auto &[k, v] : changed) {
                s += ":" + k + "=" + describe(v);
            }
            log(s);
        };
        // The first number is the player whose properties changed, the second the player who
        // changed them.
        cb.playerPropertiesChangedBy = [this](const RoomPlayer &p, const Properties &, const RoomPlayer &sender) {
            log("propsBy:" + std::to_string(p.actor) + ":" + std::to_string(sender.actor));
        };
        cb.deliveryGap = [this](const DeliveryGap &gap) {
            // For example, two missed incoming events, one undelivered and the seat kept give
            // "gap:2:1:seatKept".
            log("gap:" + std::to_string(gap.missedIncoming) + ":" + std::to_string(gap.undelivered) + ":" +
                (gap.seatLost ? "seatLost" : "seatKept"));
        };
        cb.error = [this](std::int32_t code, const std::string &) { log("error:" + std::to_string(code)); };
        // Remote calls for view 1 are logged with their sender and arguments, so a call "Deal"
        // from player 2 with 5 and true gives "call:Deal:from2:5:true".
        client->registerView(1, [this](const RemoteCall &call) {
            std::string s = "call:" + call.method + ":from" + std::to_string(call.sender.actor);
            for (const auto &a : call.args) {
                s += ":" + describe(a);
            }
            log(s);
        });
    }

    void log(std::string e) { events.push_back(std::move(e)); }
    // Compares whole lines, while count and matching compare beginnings: saw("left") does not find
    // "left:2", but count("left:") does.
    bool saw(const std::string &e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
    std::size_t count(const std::string &prefix) const
    {
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(), [&](const std::string &e) { return e.rfind(prefix, 0) == 0; }));
    }
    std::vector<std::string> matching(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const auto &e : events) {
            if (e.rfind(prefix, 0) == 0) {
                out.push_back(e);
            }
        }
        return out;
    }

    // Declared before client and so destroyed after it, which keeps the queue there for as long as
    // the client may post to it.
    engine::FrameQueue queue;
    std::unique_ptr<RoomClientBase> client;
    // Lines are kept in order and this header does not clear them, so a test that waits for
    // something to happen a second time has to compare counts or clear the list first.
    std::vector<std::string> events;
};

// Pumps sockets and the devices' queues until pred holds or time is up;
// whether it held.
inline bool pumpDevicesUntil(const std::vector<std::unique_ptr<Device>> &devices, const std::function<bool()> &pred,
                             int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    // The loop body runs before the clock is looked at, so even a timeout of 0 gets one full pass.
    // Sockets go first, since what they receive ends up in the queues drained next.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (const auto &d : devices) {
            d->queue.drain();
        }
        if (pred()) {
            return true;
        }
    } while (t.elapsed() < timeoutMs);
    return pred();
}

// The roomserver executable as a child of the test.
class ServerProcess {
public:
    // wrapper: a program (and its arguments) the server is started under, e.g. prlimit.
    bool start(QStringList extraArgs = {}, QStringList wrapper = {})
    {
        const char *build = std::getenv("GAME_BUILD_DIR");
#ifdef ROOM_TEST_BUILD_DIR
        // An empty variable counts the same as an unset one here, and the directory fixed at
        // configure time takes over.
        if (!build || !*build) {
            build = ROOM_TEST_BUILD_DIR; // the build this test was configured in
        }
#endif
        if (!build) {
            ADD_FAILURE() << "GAME_BUILD_DIR is not set";
            return false;
        }
        // Port 0 makes the system choose, so several servers can run side by side; the real port
        // is read from the output below.
        QStringList args{"--port", "0", "--app", "test-app", "--idle-timeout-ms", "1500"};
        args += extraArgs;
        const QString server = QString(build) + "/bin/roomserver";
        if (wrapper.isEmpty()) {
            m_process.setProgram(server);
            m_process.setArguments(args);
        } else {
            // takeFirst removes the program from the list, so what is left are the wrapper's own
            // arguments. The server's path and its arguments follow them, which makes the wrapper
            // launch the server.
            m_process.setProgram(wrapper.takeFirst());
            m_process.setArguments(wrapper + QStringList{server} + args);
        }
        m_process.start();
        if (!m_process.waitForStarted(5000)) {
            ADD_FAILURE() << "roomserver did not start: " << m_process.errorString().toStdString();
            return false;
        }
        QElapsedTimer t;
        t.start();
        // Output is collected over several reads, because the line with the address may arrive in
        // pieces.
        QByteArray out;
        while (t.elapsed() < 5000) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
            const int at = out.indexOf("listening on ");
            const int eol = out.indexOf('\n', at);
            // Waits for the line's end as well as its start; otherwise a port cut off in
            // mid-number could be taken as complete.
            if (at >= 0 && eol > at) {
                const QByteArray addr = out.mid(at + 13, eol - at - 13);
                m_port = addr.mid(addr.lastIndexOf(':') + 1).toInt();
                return m_port > 0;
            }
        }
        ADD_FAILURE() << "roomserver printed no port: " << out.toStdString()
                      << m_process.readAllStandardError().toStdString();
        return false;
    }

    void terminate()
    {
        // Asks the process to stop and returns at once; waitStopped does the waiting, and exitCode
        // has meaning after that.
        m_process.terminate();
    }
    bool waitStopped(int ms = 5000)
    {
        return m_process.waitForFinished(ms);
    }
    bool running() const
    {
        return m_process.state() != QProcess::NotRunning;
    }
    int exitCode() const
    {
        return m_process.exitCode();
    }
    qint64 pid() const
    {
        return m_process.processId();
    }
    int port() const
    {
        return m_port;
    }
    // What the server wrote to stderr since the last call.
    QByteArray takeStandardError()
    {
        return m_process.readAllStandardError();
    }
    // Everything on stdout past the startup lines.
    QByteArray takeStandardOutput()
    {
        return m_process.readAllStandardOutput();
    }
    std::string url() const
    {
        // Holds a usable address once start() has returned true; until then the port is 0.
        return "ws://127.0.0.1:" + std::to_string(m_port) + "/";
    }

    // Kills a server that is still running, so a test that fails halfway leaves no process behind.
    // The wait is limited to 3 seconds.
    ~ServerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

private:
    QProcess m_process;
    int m_port = 0;
};

enum class EnvKind { Hub, Server };

inline const char *envName(EnvKind k)
{
    return k == EnvKind::Hub ? "Hub" : "Server";
}

// One test world: where devices connect and how time passes.
class World {
public:
    // A server that does not start throws nothing here; the test learns of it from ready(), which
    // for the hub is true from the start.
    explicit World(EnvKind kind, QStringList serverArgs = {}) : m_kind(kind)
    {
        qtApp();
        if (kind == EnvKind::Hub) {
            roomservice::Config config;
            config.applications = {"test-app"};
            m_hub = std::make_unique<RoomHub>(config);
        } else {
            m_started = m_server.start(serverArgs);
        }
    }

    bool ready() const { return m_kind == EnvKind::Hub || m_started; }
    EnvKind kind() const { return m_kind; }
    // Null in a Server world, where the rooms live in the child process.
    RoomHub *hub() { return m_hub.get(); }
    ServerProcess &server() { return m_server; }

    ConnectSettings settings(const std::string &app = "test-app") const
    {
        ConnectSettings s;
        // A hub client is handed the hub itself, so its address stays empty.
        s.serverUrl = m_kind == EnvKind::Server ? m_server.url() : "";
        s.appId = app;
        s.gameVersion = "1.0";
        return s;
    }

    Device &device(const std::string &nickname)
    {
        std::unique_ptr<RoomClientBase> client;
        auto queue = std::make_unique<engine::FrameQueue>();
        // The slot is reserved before the client exists, because the poster needs its index and
        // the Device cannot be built without the client. The poster looks the Device up at each
        // call, so nothing may be posted until the slot is filled. The returned reference stays
        // valid when more devices are added, since the vector moves just the pointers.
        m_devices.push_back(nullptr);
        const std::size_t index = m_devices.size() - 1;
        auto poster = [this, index](engine::FrameQueue::Task task) { m_devices[index]->queue.post(std::move(task)); };
        if (m_kind == EnvKind::Hub) {
            client = std::make_unique<HubRoomClient>(*m_hub, poster);
        } else {
            client = std::make_unique<WebSocketRoomClient>(poster);
        }
        m_devices[index] = std::make_unique<Device>(std::move(client));
        m_devices[index]->client->setNickname(nickname);
        return *m_devices[index];
    }

    // Pumps sockets and every device's queue until pred holds or time is up.
    bool waitFor(const std::function<bool()> &pred, int timeoutMs = 5000)
    {
        return pumpDevicesUntil(m_devices, pred, timeoutMs);
    }

    // Lets events settle: pumps until nothing arrives for a short while (the
    // hub delivers synchronously, so one drain pass suffices there).
    void settle()
    {
        if (m_kind == EnvKind::Hub) {
            // Draining one device can queue work on another that this round has already passed;
            // the further rounds pick that up.
            for (int i = 0; i < 4; ++i) {
                for (auto &d : m_devices) {
                    d->queue.drain();
                }
            }
            return;
        }
        std::size_t seen = totalEvents();
        QElapsedTimer quiet;
        quiet.start();
        // Every new logged event starts the 150 ms again, so this returns after a full quiet
        // stretch and not at a fixed time.
        while (quiet.elapsed() < 150) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            for (auto &d : m_devices) {
                d->queue.drain();
            }
            if (totalEvents() != seen) {
                seen = totalEvents();
                quiet.restart();
            }
        }
    }

    // Lets the service's clock run: stepped on the hub, real on the server.
    void elapse(int ms)
    {
        if (m_kind == EnvKind::Hub) {
            // The hub's clock moves only when told to. The settle after it delivers what the step
            // set off.
            m_hub->advance(ms);
            settle();
        } else {
            QElapsedTimer t;
            t.start();
            // Sockets and queues keep being served while real time passes, so clients stay
            // responsive. The limit lies a second past ms so that the condition, not the limit,
            // ends the wait.
            waitFor([&] { return t.elapsed() >= ms; }, ms + 1000);
        }
    }

    bool connect(Device &d, const ConnectSettings &s)
    {
        d.client->connect(s);
        return waitFor([&] { return d.saw("connected"); });
    }
    bool connect(Device &d) { return connect(d, settings()); }

    bool create(Device &d, const std::string &room, RoomOptions options = {})
    {
        // A false from createRoom means the request was not accepted, so there is nothing to wait
        // for. True just means it is under way, and inRoom() tells when it is done.
        if (!connect(d) || !d.client->createRoom(room, options)) {
            return false;
        }
        return waitFor([&] { return d.client->inRoom(); });
    }

    bool join(Device &d, const std::string &room)
    {
        if (!connect(d) || !d.client->joinRoom(room)) {
            return false;
        }
        return waitFor([&] { return d.client->inRoom(); });
    }

    std::size_t totalEvents() const
    {
        std::size_t n = 0;
        for (const auto &d : m_devices) {
            n += d->events.size();
        }
        return n;
    }

private:
    EnvKind m_kind;
    std::unique_ptr<RoomHub> m_hub;
    ServerProcess m_server;
    bool m_started = false;
    // Declared last and so destroyed first: the clients go while the hub and the server they talk
    // to still exist.
    std::vector<std::unique_ptr<Device>> m_devices;
};

} // namespace roomtest
