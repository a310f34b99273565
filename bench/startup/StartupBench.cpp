// Wall time of a whole app process from its start to its first rendered
// frame of the home screen, offscreen: the app's --screenshot mode loads the
// home scene, renders it, writes the PNG and quits. Each iteration is one
// fresh process on a fresh data folder (a first launch).
//
//   build/bench/startup_bench --benchmark_repetitions=15 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

void AppStartToHomeFrame(benchmark::State &state)
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    int run = 0;
    for (auto _ : state) {
        const QString data = dir.filePath(QStringLiteral("data%1").arg(run));
        const QString shot = dir.filePath(QStringLiteral("home%1.png").arg(run));
        ++run;
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        app.start(QStringLiteral(GAME_APP_PATH),
                  {QStringLiteral("--scene"), QStringLiteral("0"), QStringLiteral("--screenshot"), shot,
                   QStringLiteral("--data-dir"), data});
        if (!app.waitForFinished(30000) || app.exitCode() != 0) {
            state.SkipWithError("the app did not render its home screen");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}

BENCHMARK(AppStartToHomeFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
