// Time from a dealt card's sticker starting to load to the sticker shown at
// full opacity, on the real NHIE scene, over 100 cards: first with an empty
// cache before every card (each sticker downloaded from the room server on
// loopback, checked and decoded), then with every sticker cached on disk.
// Frames are stepped as fast as they can be (game time 1/60 s per frame), so
// the figures are the device's own work plus the loopback round trip.
// Also reported: the cache's memory (its index) and disk use, and how much
// the process grew over the 200 cards.
//
//   bench_stickers                 (needs build/bin/roomserver)
#include "../../tests/stickers/RoomServerProcess.h"
#include "Data/GIFSManager.h"
#include "Data/GameOptionsData.h"
#include "Games/SimpleGameBase.h"
#include "Stickers/Sticker.h"
#include "Stickers/StickerCache.h"
#include "Stickers/StickerStore.h"
#include "TestDevice.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toLong() * 4;
}

struct Pass {
    std::vector<double> ms;
    std::vector<double> frames;
    int errors = 0;
};

void BM_StickerOnCard(benchmark::State &state)
{
    if (qEnvironmentVariable("GAME_BUILD_DIR").isEmpty()) qputenv("GAME_BUILD_DIR", STICKER_BENCH_BUILD_DIR);
    RoomServerProcess server;
    QString why;
    if (!server.start(QStringLiteral(GAME_SOURCE_DIR "/resources/packaged/Stickers"), &why)) {
        state.SkipWithError(qPrintable(why));
        return;
    }
    testing_support::TestDevice dev("bench-stickers", 9);
    dev->store().setString(QStringLiteral("FTUE_NHIE"), QStringLiteral("viewed"));
    QQuickWindow window;
    window.resize(540, 960);
    dev->attachWindow(&window, false);
    auto &store = dev->service<StickerStore>();
    store.setBaseUrl(QUrl(server.stickersBase()));
    auto &options = dev->service<GameOptionsData>();
    options.setSinglePlayer(true);
    options.setCurrentGame(QStringLiteral("NHIEGame"));
    for (const char *c : {"friends", "party", "love", "travel", "embarrassing"}) {
        options.selectCategory(QString::fromLatin1(c));
    }
    dev.loadScene(4, 5);
    auto *game = dev->findObject<SimpleGameBase>(QStringLiteral("game"));
    auto *sticker = dev->findObject<Sticker>(QStringLiteral("cardStickerLogic"));
    if (!game || !sticker) {
        state.SkipWithError("no game scene");
        return;
    }

    Clock::time_point started;
    std::uint64_t startFrame = 0;
    bool loading = false;
    bool done = false;
    QObject::connect(sticker, &Sticker::loadingActiveChanged, [&]() {
        if (sticker->loadingActive() && !loading) {
            loading = true;
            started = Clock::now();
            startFrame = dev->frameCount();
        }
    });
    QObject::connect(sticker, &Sticker::shown, [&]() { done = loading; });

    auto run = [&](bool clearCache) {
        Pass pass;
        for (int card = 0; card < 100; ++card) {
            if (clearCache) store.cache().clear();
            loading = false;
            done = false;
            game->CallNextQuestion();
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (!done && Clock::now() < deadline) {
                dev->step(1.0 / 60.0);
                QCoreApplication::processEvents();
            }
            if (!done) {
                ++pass.errors;
                continue;
            }
            pass.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
            pass.frames.push_back(static_cast<double>(dev->frameCount() - startFrame));
            pass.errors += sticker->showingError();
            // Let the card rest a moment, as a player reads it.
            dev->advance(0.3);
        }
        return pass;
    };

    for (auto _ : state) {
        const long rssBefore = residentKb();
        const Pass first = run(true);
        // Every sticker of the catalogue on disk before the cached pass.
        int waiting = 0;
        for (const GIFData &g : dev->service<GIFSManager>().allGifs().gifsList) {
            ++waiting;
            store.fetch(g.url, [&](const StickerStore::Result &) { --waiting; });
        }
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (waiting > 0 && Clock::now() < deadline) {
            dev->step(1.0 / 60.0);
            QCoreApplication::processEvents();
        }
        const int downloadsBefore = store.requestsStarted();
        const Pass cached = run(false);
        state.counters["first_median_ms"] = median(first.ms);
        state.counters["cached_median_ms"] = median(cached.ms);
        state.counters["first_over_cached"] = median(first.ms) / std::max(1e-6, median(cached.ms));
        // Frames stepped until the cached sticker shows (a download spans
        // many frames here, since frames cost almost nothing without drawing).
        state.counters["cached_median_frames"] = median(cached.frames);
        state.counters["cards"] = static_cast<double>(first.ms.size() + cached.ms.size());
        state.counters["errors"] = first.errors + cached.errors;
        state.counters["downloads_cached_pass"] = store.requestsStarted() - downloadsBefore;
        state.counters["cache_files"] = static_cast<double>(store.cache().count());
        state.counters["cache_disk_kb"] = static_cast<double>(store.cache().totalBytes()) / 1024.0;
        state.counters["cache_index_bytes"] = static_cast<double>(store.cache().indexMemoryBytes());
        state.counters["rss_growth_kb"] = static_cast<double>(residentKb() - rssBefore);
    }
}

} // namespace

int main(int argc, char **argv)
{
    testing_support::TestApp::ensure();
    benchmark::RegisterBenchmark("BM_StickerOnCard", BM_StickerOnCard)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
