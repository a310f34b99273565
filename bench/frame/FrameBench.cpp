// One frame of a busy device: 10,000 active components with per-frame
// updates and 10,000 running tweens.
#include "TestDevice.h"

#include "engine/core/Component.h"

#include <benchmark/benchmark.h>

#include <QQuickItem>

namespace {

// Measures the device's step while many components and tweens are live at once. Each Spinner asks
// for updates and does one addition in them, so the time is mostly the cost of visiting components
// and advancing tweens. All items hang under one root in the scene layer, the vector owns the
// spinners, and the tweens hold plain item pointers, so the items must outlive the tweens.
class Spinner : public engine::Component {
public:
    Spinner() { setWantsUpdate(true); }
    double angle = 0;

protected:
    void update() override { angle += 1.0; }
};

void BM_FrameWithComponentsAndTweens(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    testing_support::TestDevice dev("bench");
    auto *root = new QQuickItem(dev->sceneLayer());
    root->setParentItem(dev->sceneLayer());
    std::vector<std::unique_ptr<Spinner>> spinners;
    std::vector<QQuickItem *> items;
    spinners.reserve(n);
    for (int i = 0; i < n; ++i) {
        auto *item = new QQuickItem(root);
        item->setParentItem(root);
        items.push_back(item);
        auto s = std::make_unique<Spinner>();
        s->attach(item, &dev.device());
        spinners.push_back(std::move(s));
    }
    // Long tweens so they keep running through the measurement.
    for (int i = 0; i < n; ++i) {
        QQuickItem *item = items[static_cast<std::size_t>(i)];
        spinners[static_cast<std::size_t>(i)]->tween<double>([item]() { return item->x(); },
                                                             [item](const double &v) { item->setX(v); }, 1000.0, 1e9);
    }
    // Takes one step before the loop, so that work done only on the first frame stays out of the
    // measurement.
    dev->step();
    for (auto _ : state) {
        dev->step(1.0 / 60.0);
    }
    // Both counts are read before the spinners are cleared, to show how much was really live
    // during the timed steps.
    state.counters["components"] = static_cast<double>(dev->activeComponentCount());
    state.counters["tweens"] = static_cast<double>(dev->scheduler().tweenCount());
    spinners.clear();
}
BENCHMARK(BM_FrameWithComponentsAndTweens)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The application must exist before a benchmark creates Quick items, which is why this main is
    // written out instead of using BENCHMARK_MAIN.
    testing_support::TestApp::ensure();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
