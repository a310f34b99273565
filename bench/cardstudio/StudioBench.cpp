// The card studio with a 10,000-card file: time from opening the file to the
// first frame that shows the list (read, parse, list model, rows made and
// rendered), median of 15 loads; then frames while the list scrolls by 40
// pixels a frame (one step of the device and one render of the window
// each), median and 99th percentile over 600 frames, and how many rows the
// list holds meanwhile. Offscreen window, software scene graph.
#include "Data/SimpleCardsData.h"
#include "Studio.h"
#include "StudioWindow.h"
#include "TestDevice.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

void BM_OpenAndScroll10k(benchmark::State &state)
{
    QTemporaryDir tmp;
    SimpleCardsData data;
    data.subCategories = {QStringLiteral("party"), QStringLiteral("travel")};
    for (int i = 0; i < 10000; ++i) {
        data.cards.append(
            SimpleCard{QStringLiteral("Never have I ever done thing number %1 at a party with friends.").arg(i),
                       {QStringLiteral("laugh")},
                       {i % 2 ? QStringLiteral("party") : QStringLiteral("travel")}});
    }
    const QString file = tmp.filePath(QStringLiteral("big.json"));
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(data.toJson());
    f.close();

    testing_support::TestDevice dev("bench-studio", 1);
    Studio studio(dev.device());
    StudioWindow window(dev.device(), studio);
    if (!window.create(QSize(1400, 900))) {
        state.SkipWithError("no window");
        return;
    }
    (void)window.window()->grabWindow();
    auto *list = window.window()->findChild<QQuickItem *>(QStringLiteral("cardList"));
    if (!list) {
        state.SkipWithError("no list");
        return;
    }

    std::vector<double> loads;
    std::vector<double> frames;
    int rows = 0;
    for (auto _ : state) {
        for (int i = 0; i < 15; ++i) {
            const auto t0 = Clock::now();
            studio.cards()->loadFile(file);
            dev->step(1.0 / 60.0);
            const QImage shot = window.window()->grabWindow();
            loads.push_back(ms(t0, Clock::now()));
            benchmark::DoNotOptimize(shot.constBits());
        }
        for (int i = 0; i < 600; ++i) {
            const auto t0 = Clock::now();
            list->setProperty("contentY", 40.0 * i);
            dev->step(1.0 / 60.0);
            const QImage shot = window.window()->grabWindow();
            frames.push_back(ms(t0, Clock::now()));
            benchmark::DoNotOptimize(shot.constBits());
            if (auto *content = list->property("contentItem").value<QQuickItem *>()) {
                rows = std::max(rows, static_cast<int>(content->childItems().size()));
            }
        }
    }
    state.counters["open_median_ms"] = percentile(loads, 0.5);
    state.counters["open_max_ms"] = percentile(loads, 1.0);
    state.counters["scroll_frame_median_ms"] = percentile(frames, 0.5);
    state.counters["scroll_frame_p99_ms"] = percentile(frames, 0.99);
    state.counters["rows_made_max"] = rows;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    testing_support::TestApp::ensure();
    benchmark::RegisterBenchmark("BM_OpenAndScroll10k", BM_OpenAndScroll10k)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
