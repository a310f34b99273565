// Frame time while the question card changes: the real NHIE scene on a
// 1080 x 1920 offscreen window, each frame stepped and rendered. A card
// change is the fly-out of the card on show and the turn of the next one.
#include "GameOptionsData.h"
#include "SimpleGameBase.h"
#include "TestDevice.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QQuickWindow>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

void BM_FrameWhileCardTurns(benchmark::State &state)
{
    testing_support::TestDevice dev("bench", 11);
    QQuickWindow window;
    window.resize(1080, 1920);
    dev->attachWindow(&window, false);
    auto &options = dev->service<GameOptionsData>();
    options.setSinglePlayer(true);
    options.setCurrentGame(QStringLiteral("NHIEGame"));
    options.selectCategory(QStringLiteral("friends"));
    options.selectCategory(QStringLiteral("party"));
    dev.loadScene(4, 5);
    auto *game = dev->findObject<SimpleGameBase>(QStringLiteral("game"));
    if (!game) {
        state.SkipWithError("no game in the scene");
        return;
    }
    game->CallNextQuestion();
    dev->advance(1.5);

    std::vector<double> frameMs;
    std::int64_t checksum = 0;
    for (auto _ : state) {
        if (!game->animating()) {
            state.PauseTiming();
            game->CallNextQuestion();
            state.ResumeTiming();
        }
        const auto t0 = std::chrono::steady_clock::now();
        dev->step(1.0 / 60.0);
        const QImage frame = window.grabWindow();
        const auto t1 = std::chrono::steady_clock::now();
        checksum += frame.pixel(540, 960);
        frameMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (qEnvironmentVariableIsSet("BENCH_TRACE") && frameMs.back() > 16) fprintf(stderr, "frame %zu %.1f ms anim %d out %d\n", frameMs.size(), frameMs.back(), game->animating(), game->card()->isOut());
    }
    benchmark::DoNotOptimize(checksum);
    if (!frameMs.empty()) {
        std::sort(frameMs.begin(), frameMs.end());
        state.counters["median_ms"] = frameMs[frameMs.size() / 2];
        state.counters["p99_ms"] = frameMs[std::min(frameMs.size() - 1, frameMs.size() * 99 / 100)];
        state.counters["max_ms"] = frameMs.back();
        state.counters["over16ms"] = static_cast<double>(
            std::count_if(frameMs.begin(), frameMs.end(), [](double ms) { return ms >= 16.0; }));
        state.counters["frames"] = static_cast<double>(frameMs.size());
        state.counters["cards"] = game->viewedCards();
    }
}
// About ten card changes (72 frames each at 60 fps).
BENCHMARK(BM_FrameWhileCardTurns)->Iterations(720)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    testing_support::TestApp::ensure();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
