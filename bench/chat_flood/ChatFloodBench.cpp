// A chat flood into a running NHIE scene on the host: the local chat server,
// on a thread of its own, sends PRIVMSG lines at a steady rate over loopback
// to the host's chat client while the host's frames run at 60 per second in
// real time. Reports the host's frame times (the game step, no rendering)
// without and with the flood, the main thread's cost per chat message, and
// checks that the counts are exact.
//
//   chatflood                         10,000 lines/s for 30 s
//   BENCH_RATE=20000 BENCH_SECONDS=5 chatflood
//
// The main thread's cost per message is measured twice: from the frames
// (flood frames' time over the idle median, per message) and from a burst
// (the frames stop for one second, then one frame handles what queued).

#include "Games/NHIE.h"
#include "LocalChatServer.h"
#include "stream/StreamFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace stream_test;
using Clock = std::chrono::steady_clock;

namespace {

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

struct Stats {
    double median, p99, max;
};
Stats stats(const std::vector<double> &v)
{
    return {percentile(v, 0.5), percentile(v, 0.99), v.empty() ? 0.0 : *std::max_element(v.begin(), v.end())};
}

int envInt(const char *name, int fallback)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : v.toInt();
}

// Line i of the flood, and what it should count: every chatter is new except
// each tenth line, a second message of the chatter before, which counts only
// when that chatter's first message was no command.
struct Expected {
    std::atomic<int> have{0}, never{0};
};
fakechat::ChatLine line(int i, Expected &e)
{
    static const char *texts[] = {"#euja", "#eununca", "#EUJA", "#hype", "#euja ", "#EuNunca"};
    if (i % 10 == 9) {
        const int before = (i - 1) % 6;
        if (before == 3 || before == 4) {
            ++e.never;
        }
        return {QStringLiteral("u%1").arg(i - 1), QStringLiteral("#eununca")};
    }
    const int k = i % 6;
    if (k == 0 || k == 2) {
        ++e.have;
    } else if (k == 1 || k == 5) {
        ++e.never;
    }
    return {QStringLiteral("u%1").arg(i), QString::fromLatin1(texts[k])};
}

// The chat server and its pacing, on the server's own thread.
class Flood : public QObject {
public:
    Flood(int rate, int total, Expected &expected) : m_rate(rate), m_total(total), m_expected(expected) {}
    void begin()
    {
        m_server = new fakechat::LocalChatServer(this);
        m_server->listen(QHostAddress::LocalHost, 0);
        port = m_server->port();
    }
    void go()
    {
        m_clock.start();
        auto *t = new QTimer(this);
        t->setTimerType(Qt::PreciseTimer);
        connect(t, &QTimer::timeout, this, [this, t] {
            const qint64 due = std::min<qint64>(m_total, m_clock.nsecsElapsed() * m_rate / 1000000000LL);
            while (sent < due) {
                m_server->say(QStringLiteral("flood"), line(sent, m_expected));
                ++sent;
            }
            if (sent >= m_total) {
                t->stop();
            }
        });
        t->start(1);
    }
    int joined() const { return m_server->joinedCount(QStringLiteral("flood")); }

    std::atomic<int> port{0};
    std::atomic<qint64> sent{0};

private:
    int m_rate, m_total;
    Expected &m_expected;
    fakechat::LocalChatServer *m_server = nullptr;
    QElapsedTimer m_clock;
};

} // namespace

int main()
{
    testing_support::TestApp::ensure();
    const int rate = envInt("BENCH_RATE", 10000);
    const int seconds = envInt("BENCH_SECONDS", 30);
    const int total = rate * seconds;

    Expected expected;
    QThread serverThread;
    serverThread.start();
    Flood flood(rate, total, expected);
    flood.moveToThread(&serverThread);
    QMetaObject::invokeMethod(
        &flood, [&] { flood.begin(); }, Qt::BlockingQueuedConnection);

    testing_support::TestDevice dev(QStringLiteral("flood"), 1);
    FakeRoom room;
    SceneSetup setup;
    setup.channel = QStringLiteral("flood");
    setup.chatPort = static_cast<quint16>(flood.port.load());
    NHIE *game = openScene<NHIE>(dev, &room, setup);
    if (!game) {
        std::fprintf(stderr, "no game scene\n");
        return 1;
    }
    for (int i = 2; i <= 6; ++i) {
        game->AddPlayer(roomPlayer(i, "p" + std::to_string(i)), 0);
    }

    const auto frame = std::chrono::microseconds(16667);
    auto next = Clock::now();
    auto timedStep = [&] {
        const auto a = Clock::now();
        dev->step(1.0 / 60.0);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
        next += frame;
        std::this_thread::sleep_until(next);
        return ms;
    };
    // Joined, then one idle second as the baseline.
    while (game->streamChat()->status() != StreamChat::Status::Joined || flood.joined() != 1) {
        QCoreApplication::processEvents();
        timedStep();
    }
    std::vector<double> idle;
    for (int i = 0; i < 60; ++i) {
        idle.push_back(timedStep());
    }

    QMetaObject::invokeMethod(
        &flood, [&] { flood.go(); }, Qt::QueuedConnection);
    std::vector<double> busy;
    const auto start = Clock::now();
    quint64 burstMessages = 0;
    double burstMs = 0;
    bool burstDone = false;
    while (game->streamChat()->delivered() < static_cast<quint64>(total)) {
        if (!burstDone && Clock::now() - start > std::chrono::seconds(std::max(1, seconds / 2))) {
            // No frame for one second, then one frame takes all that queued.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const quint64 before = game->streamChat()->delivered();
            const auto a = Clock::now();
            dev->step(1.0 / 60.0);
            burstMs = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
            burstMessages = game->streamChat()->delivered() - before;
            next = Clock::now();
            burstDone = true;
            continue;
        }
        busy.push_back(timedStep());
        if (Clock::now() - start > std::chrono::seconds(seconds + 30)) {
            std::fprintf(stderr, "the flood did not arrive in time (%llu of %d)\n",
                         static_cast<unsigned long long>(game->streamChat()->delivered()), total);
            break;
        }
    }
    const double floodSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    dev->advance(1.05); // the next broadcast
    serverThread.quit();
    serverThread.wait();

    const Stats i = stats(idle);
    const Stats b = stats(busy);
    double busySum = 0;
    for (double ms : busy) {
        busySum += ms;
    }
    const quint64 delivered = game->streamChat()->delivered();
    const double perMsgFrames = (busySum - i.median * static_cast<double>(busy.size())) * 1000.0 /
                                static_cast<double>(delivered - burstMessages);
    const double perMsgBurst = burstMessages ? burstMs * 1000.0 / static_cast<double>(burstMessages) : 0.0;
    const auto broadcasts = room.sent(QStringLiteral("UpdateStreamAnswer"));
    const QVariantList last = broadcasts.empty() ? QVariantList{} : broadcasts.back().args;
    const bool exact = game->streamHave() == expected.have && game->streamNever() == expected.never &&
                       last == QVariantList{expected.have.load(), expected.never.load()};

    std::printf("chat flood: %d lines at %d/s (%.1f s), %llu delivered to the game\n", total, rate, floodSeconds,
                static_cast<unsigned long long>(delivered));
    std::printf("counts: have %d never %d, expected %d %d, last broadcast %s: %s\n", game->streamHave(),
                game->streamNever(), expected.have.load(), expected.never.load(),
                last.isEmpty() ? "none" : qPrintable(QStringLiteral("%1 %2").arg(last[0].toInt()).arg(last[1].toInt())),
                exact ? "exact" : "WRONG");
    std::printf("host frame (step) idle:  median %.3f ms  p99 %.3f ms  max %.3f ms  (%zu frames)\n", i.median, i.p99,
                i.max, idle.size());
    std::printf("host frame (step) flood: median %.3f ms  p99 %.3f ms  max %.3f ms  (%zu frames, %zu over 16 ms)\n",
                b.median, b.p99, b.max, busy.size(),
                static_cast<std::size_t>(std::count_if(busy.begin(), busy.end(), [](double ms) { return ms > 16.0; })));
    std::printf("main thread per message: %.3f us from the frames (%.0f msg/s headroom), %.3f us from a burst of %llu "
                "in one frame of %.2f ms (%.0f msg/s)\n",
                perMsgFrames, perMsgFrames > 0 ? 1e6 / perMsgFrames : 0.0, perMsgBurst,
                static_cast<unsigned long long>(burstMessages), burstMs, perMsgBurst > 0 ? 1e6 / perMsgBurst : 0.0);
    return exact && delivered == static_cast<quint64>(total) ? 0 : 1;
}
