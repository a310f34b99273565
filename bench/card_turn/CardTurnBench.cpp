// Frame time while the question card changes: the real NHIE scene on a
// 1080 x 1920 offscreen window, each frame stepped and rendered. A card
// change is the fly-out of the card on show and the turn of the next one.
//
// One frame = one game step (tweens, bindings, polish) plus one render of
// the window into an image. One card change is played before the measured
// frames so one-time costs (glyph caches, first texture uploads, the first
// text layout of each font) are not counted as frame time.
//
//   bench_card_turn                      software scene graph (the default)
//   BENCH_FRAMES=60 bench_card_turn      fewer frames (e.g. under callgrind)
//   BENCH_BACKEND=rhi with QT_QPA_PLATFORM=xcb under
//       xvfb-run -a -s "-screen 0 1080x1920x24"
//                                        the default (GPU) backend; the window
//                                        is shown, so each frame is one render
//                                        of the live scene graph and a read
//                                        back (an unshown window would set up
//                                        and tear down the graphics context
//                                        on every grab)
//   BENCH_TRACE=1                        one line per frame over 16 ms
//                                        (BENCH_TRACE=N: over N ms), marking
//                                        the frames of a new face and those
//                                        in which the next face is prepared
//   BENCH_NO_PREPARE=1                   the next card's face is not drawn
//                                        ahead (each new face is drawn in its
//                                        first frame), for comparison
//
// Besides the frame times (median, p95, p99, max, count over 16 ms) it
// reports the frames in which the card took its new text (newface_*): the
// first frame each new face is laid out and drawn.
//   BENCH_SHOTS=DIR                      every 6th of the first 144 frames as
//                                        PNG (not for timing)
#include "Data/GameOptionsData.h"
#include "Games/SimpleGameBase.h"
#include "TestDevice.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

void BM_FrameWhileCardTurns(benchmark::State &state)
{
    testing_support::TestDevice dev("bench", 11);
    QQuickWindow window;
    window.resize(1080, 1920);
    dev->attachWindow(&window, false);
    const bool rhi = qgetenv("BENCH_BACKEND") == "rhi";
    if (rhi) {
        window.show();
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!window.isExposed() && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        if (!window.isExposed()) {
            state.SkipWithError("the window was never exposed");
            return;
        }
    }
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
    game->setPrepareNextCard(!qEnvironmentVariableIsSet("BENCH_NO_PREPARE"));
    // Warm-up: the first card and one full change, rendered frame by frame.
    game->CallNextQuestion();
    for (int i = 0; i < 90; ++i) {
        dev->step(1.0 / 60.0);
        (void)window.grabWindow();
    }
    game->CallNextQuestion();
    for (int i = 0; i < 90; ++i) {
        dev->step(1.0 / 60.0);
        (void)window.grabWindow();
    }

    std::vector<double> frameMs;
    std::vector<double> stepMs;
    std::vector<double> renderMs;
    // Frames in which the card took a new text: the new face is laid out and
    // drawn for the first time there.
    std::vector<double> newFaceMs;
    // New faces that had been drawn ahead.
    int preparedFaces = 0;
    QString shownText = game->card()->questionText();
    std::int64_t checksum = 0;
    const QString shotDir = qEnvironmentVariable("BENCH_SHOTS");
    const double traceMs =
        qEnvironmentVariableIntValue("BENCH_TRACE") > 1 ? qEnvironmentVariableIntValue("BENCH_TRACE") : 16.0;
    for (auto _ : state) {
        if (!game->animating()) {
            state.PauseTiming();
            game->CallNextQuestion();
            state.ResumeTiming();
        }
        const QString prepared = game->card()->preparedText();
        const auto t0 = Clock::now();
        dev->step(1.0 / 60.0);
        const auto t1 = Clock::now();
        const QImage frame = window.grabWindow();
        const auto t2 = Clock::now();
        checksum += frame.pixel(540, 960);
        if (!shotDir.isEmpty() && frameMs.size() % 6 == 0 && frameMs.size() <= 144) {
            frame.save(QStringLiteral("%1/frame%2.png").arg(shotDir).arg(frameMs.size(), 3, 10, QLatin1Char('0')));
        }
        frameMs.push_back(msBetween(t0, t2));
        const bool newFace = game->card()->questionText() != shownText;
        if (newFace) {
            shownText = game->card()->questionText();
            newFaceMs.push_back(frameMs.back());
            preparedFaces += shownText == prepared ? 1 : 0;
        }
        stepMs.push_back(msBetween(t0, t1));
        renderMs.push_back(msBetween(t1, t2));
        if (qEnvironmentVariableIsSet("BENCH_TRACE") && frameMs.back() >= traceMs) {
            std::fprintf(stderr, "frame %zu %.1f ms (step %.1f, render %.1f) anim %d out %d%s%s\n", frameMs.size(),
                         frameMs.back(), stepMs.back(), renderMs.back(), game->animating(), game->card()->isOut(),
                         newFace ? " new face" : "", game->card()->preparedText() != prepared ? " prepared" : "");
        }
    }
    benchmark::DoNotOptimize(checksum);
    if (frameMs.empty()) {
        return;
    }
    state.counters["median_ms"] = percentile(frameMs, 0.5);
    state.counters["p95_ms"] = percentile(frameMs, 0.95);
    state.counters["p99_ms"] = percentile(frameMs, 0.99);
    state.counters["newface_median_ms"] = percentile(newFaceMs, 0.5);
    state.counters["newface_max_ms"] = percentile(newFaceMs, 1.0);
    state.counters["newface_prepared"] = preparedFaces;
    state.counters["newface_count"] = static_cast<double>(newFaceMs.size());
    state.counters["max_ms"] = percentile(frameMs, 1.0);
    state.counters["over16ms"] =
        static_cast<double>(std::count_if(frameMs.begin(), frameMs.end(), [](double ms) { return ms >= 16.0; }));
    state.counters["step_median_ms"] = percentile(stepMs, 0.5);
    state.counters["render_median_ms"] = percentile(renderMs, 0.5);
    state.counters["render_max_ms"] = percentile(renderMs, 1.0);
    state.counters["frames"] = static_cast<double>(frameMs.size());
    state.counters["cards"] = game->viewedCards();
    const auto *ri = window.rendererInterface();
    state.SetLabel(ri && ri->graphicsApi() == QSGRendererInterface::Software ? "software" : "rhi");
}

} // namespace

int main(int argc, char **argv)
{
    // The software scene graph unless asked for the default backend.
    if (qgetenv("BENCH_BACKEND") != "rhi") {
        qputenv("QT_QUICK_BACKEND", "software");
    } else if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP")) {
        // Frames rendered on this thread, when grabbed, and nowhere else.
        qputenv("QSG_RENDER_LOOP", "basic");
    }
    testing_support::TestApp::ensure();
    // About ten card changes (72 frames each at 60 fps).
    const int frames =
        std::max(1, qEnvironmentVariableIntValue("BENCH_FRAMES") ? qEnvironmentVariableIntValue("BENCH_FRAMES") : 720);
    benchmark::RegisterBenchmark("BM_FrameWhileCardTurns", BM_FrameWhileCardTurns)
        ->Iterations(frames)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
