// One card dealt by the host of a 10-device room (the host and 9 guests, all
// full game devices in this process) over a real roomserver on loopback: the
// time from the deal until every guest shows the card, including the frames
// the devices step meanwhile, and what the server handles per card (messages
// in and frames out, from its /metrics).
//
//   build/bench/bench_room_card [--benchmark_min_time=...]
// Reports median_ms, p99_ms, msgs_in_per_card and frames_out_per_card.

#include "tests/support/TestDevice.h"

#include "Connection/RoomConnection.h"
#include "Data/GameOptionsData.h"
#include "Games/SimpleGameBase.h"
#include "Managers/SceneHost.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using testing_support::TestDevice;

// Starts a roomserver process, joins ten in-process devices to one room and times how long a dealt
// card takes to show on all of them. Everything but the server runs on this one thread, so network
// events and frames advance only while until() is looping. Setup runs in a fixed order: server,
// connections, room, game choice, scene, first card. The server's counters are read before and
// after the timed deals, and their difference is divided by the number of cards.
struct Server {
    QProcess process;
    int port = 0;
    bool start()
    {
        process.setProgram(QStringLiteral(ROOM_BENCH_BUILD_DIR "/bin/roomserver"));
        // Port 0 lets the system pick a free port, so the real one has to be read from the
        // server's output.
        process.setArguments({"--port", "0", "--app", "bench-app"});
        process.start();
        if (!process.waitForStarted(5000)) {
            return false;
        }
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            process.waitForReadyRead(100);
            // Output can arrive in pieces, so it is collected until the whole line is there,
            // newline included.
            out += process.readAllStandardOutput();
            const int at = out.indexOf("listening on ");
            const int eol = out.indexOf('\n', at);
            if (at >= 0 && eol > at) {
                const QByteArray addr = out.mid(at + 13, eol - at - 13);
                port = addr.mid(addr.lastIndexOf(':') + 1).toInt();
                return port > 0;
            }
        }
        return false;
    }
    // One counter of /metrics.
    double metric(const QByteArray &name)
    {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        if (!s.waitForConnected(2000)) {
            return -1;
        }
        s.write("GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray body;
        // Reads until the server closes the connection or sends nothing for 2 seconds.
        while (s.waitForReadyRead(2000)) {
            body += s.readAll();
        }
        body += s.readAll();
        for (const QByteArray &line : body.split('\n')) {
            // The space after the name keeps out longer counter names that begin the same way. A
            // missing counter or a failed connection gives -1.
            if (line.startsWith(name + ' ')) {
                return line.mid(name.size() + 1).toDouble();
            }
        }
        return -1;
    }
    ~Server()
    {
        // Asks the process to end and kills it if it is still running after 3 seconds. This also
        // runs on the early returns of the benchmark.
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
};

// Steps every device in turn until done() holds, and returns false once more than ms milliseconds
// have passed. The condition is tested first, so one that already holds costs no frame.
bool until(std::vector<std::unique_ptr<TestDevice>> &devs, const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents();
        for (auto &d : devs) {
            d->device().step();
        }
    }
    return true;
}

void BM_OneCardToTenDevices(benchmark::State &state)
{
    testing_support::TestApp::ensure();
    // Declared before the devices, so it is destroyed after them and the server outlives their
    // connections.
    Server server;
    if (!server.start()) {
        state.SkipWithError("roomserver did not start");
        return;
    }
    const QString url = QStringLiteral("ws://127.0.0.1:%1/").arg(server.port);
    std::vector<std::unique_ptr<TestDevice>> devs;
    for (int i = 0; i < 10; ++i) {
        devs.push_back(std::make_unique<TestDevice>(QStringLiteral("d%1").arg(i), 100 + i));
        TestDevice &d = *devs.back();
        d->log().setEcho(false);
        d->platform().setScreenSize(QSize(1080, 1920));
        auto &c = RoomConnection::of(d.device());
        c.setServerUrlOverride(url);
        c.setAppIdOverride(QStringLiteral("bench-app"));
        c.client().setNickname("p" + std::to_string(i));
        c.client().connect(c.connectSettings(QStringLiteral("1")));
        if (!until(devs, [&c] { return c.isConnected(); })) {
            state.SkipWithError("no connection");
            return;
        }
        // Device 0 creates the room, and the wait below ends only when it is inside, so the guests
        // find a room to join.
        i == 0 ? c.client().createRoom("bench") : c.client().joinRoom("bench");
        if (!until(devs, [&c] { return c.inRoom(); })) {
            state.SkipWithError("not in the room");
            return;
        }
        d->service<GameOptionsData>().setSinglePlayer(false);
    }
    // The game and category are set on the host alone, before any device loads the scene.
    auto &options = devs[0]->device().service<GameOptionsData>();
    options.setCurrentGame(QStringLiteral("NHIEGame"));
    options.selectCategory(QStringLiteral("friends"));
    for (auto &d : devs) {
        d->loadScene(4);
    }
    auto game = [&](int i) { return devs[i]->find<SimpleGameBase>(QStringLiteral("game")); };
    // Compares each guest's question with the host's current one. An empty host text counts as not
    // shown, otherwise ten blank devices would pass before the first card.
    auto allShow = [&] {
        const QString text = game(0)->currentQuestionText();
        for (int i = 1; i < 10; ++i) {
            if (game(i)->currentQuestionText() != text) {
                return false;
            }
        }
        return !text.isEmpty();
    };
    if (!until(devs, allShow, 10000)) {
        state.SkipWithError("the first card did not arrive");
        return;
    }
    // Settle the card turn so the host may deal again.
    until(devs, [&] { return !game(0)->animating(); });

    std::vector<double> ms;
    // Read after the first card has settled, so traffic from connecting, joining and the first
    // deal is left out of the per-card figures.
    const double inBefore = server.metric("roomserver_messages_in_total");
    const double outBefore = server.metric("roomserver_frames_out_total");
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        game(0)->CallNextQuestion();
        if (!until(devs, allShow)) {
            state.SkipWithError("a card did not arrive");
            return;
        }
        const double elapsed = static_cast<double>(t.nsecsElapsed()) / 1e6;
        // Manual time is given in seconds: 2,500,000 ns is 2.5 ms in the list and 0.0025 here.
        state.SetIterationTime(elapsed / 1000.0);
        ms.push_back(elapsed);
        state.PauseTiming();
        // Lets the host's card turn finish before the next deal. The elapsed time is already
        // taken, so these frames do not count.
        until(devs, [&] { return !game(0)->animating(); });
        state.ResumeTiming();
    }
    const double cards = static_cast<double>(ms.size());
    const double inAfter = server.metric("roomserver_messages_in_total");
    const double outAfter = server.metric("roomserver_frames_out_total");
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        // Works on the sorted times. With 200 cards the index is 198, the second slowest, and the
        // median is entry 100.
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, static_cast<std::size_t>(ms.size() * 0.99))];
        // Heartbeats of the quiet time between cards are in these too.
        state.counters["msgs_in_per_card"] = (inAfter - inBefore) / cards;
        state.counters["frames_out_per_card"] = (outAfter - outBefore) / cards;
    }
    for (auto &d : devs) {
        RoomConnection::of(d->device()).disconnect();
    }
}
// The fixed count gives the percentiles 200 samples and spares the repeated trial runs, each of
// which would start a server and ten devices again.
BENCHMARK(BM_OneCardToTenDevices)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
