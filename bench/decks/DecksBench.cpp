// Deck loading and dealing cost. A full dealing pass over a category should
// grow linearly with its size: compare FullPass/100000 with FullPass/10000
// (a ratio near 10 is linear).

#include "Data/GameData.h"
#include "Data/SimpleCardsData.h"
#include "FileLoader/GameFileLoader.h"

#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Writes generated card files into a temporary directory and times the real loader on them, first
// loading whole categories and then dealing one category to its end. The fixture makes that
// directory the packaged root, so card files must be written before LoadCardCategories is called.
// Resources, store, random source and log are shared by reference with each loader, so the fixture
// has to outlive it. Both benchmarks check a count after the work, so a run that loads or deals
// wrongly ends in an error instead of a time.
struct Fixture {
    QTemporaryDir dir;
    engine::Resources resources;
    // Declared before the store, which takes its address: members are built in this order and
    // destroyed in reverse.
    engine::Log log{QStringLiteral("bench")};
    engine::KeyValueStore store{QString(), &log};
    engine::Random random{42};
    GameData game;

    Fixture()
    {
        log.setEcho(false);
        game.gameName = QStringLiteral("BG");
        QDir().mkpath(dir.filePath(game.gameName));
        resources.setPackagedRoots({dir.path()});
    }

    CategoryData writeCategory(const QString &key, int cards)
    {
        SimpleCardsData data;
        data.cards.reserve(cards);
        for (int i = 0; i < cards; ++i) {
            data.cards.append(
                SimpleCard{QStringLiteral("Eu nunca fiz a coisa número %1 da categoria %2.").arg(i).arg(key),
                           {QStringLiteral("laugh")},
                           {QStringLiteral("sub")}});
        }
        // For key "cat3" the path is BG/cat3_PRT.json under the temporary directory. The local
        // QFile closes when the method returns, which flushes the text before a loader reads it.
        QFile f(dir.filePath(game.gameName + QLatin1Char('/') + key + QStringLiteral("_PRT.json")));
        if (!f.open(QIODevice::WriteOnly)) {
            qFatal("cannot write a card file");
        }
        f.write(data.toJson());
        CategoryData c;
        c.categoryName = key;
        c.nameTextId = key.toUpper();
        c.color = QColor(200, 30, 60);
        return c;
    }
};

void BM_LoadCardCategories(benchmark::State &state)
{
    Fixture fx;
    QList<CategoryData> categories;
    for (int i = 0; i < 10; ++i) {
        categories.append(fx.writeCategory(QStringLiteral("cat%1").arg(i), 1000));
    }
    GameFileLoader loader(fx.resources, fx.store, fx.random, fx.log);
    for (auto _ : state) {
        // Drops what the previous iteration loaded, so the order again covers just 10 categories
        // of 1000 cards, the 10000 checked below.
        loader.ClearFilesData();
        const QStringList order = loader.LoadCardCategories(fx.game, categories);
        benchmark::DoNotOptimize(order.size());
        if (order.size() != 10000) {
            state.SkipWithError("wrong order length");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_LoadCardCategories)->Unit(benchmark::kMillisecond);

// Deals every card of one category once (the memory and its stored text
// grow to N entries), then writes the memory into the store.
void BM_FullPass(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Fixture fx;
    const CategoryData category = fx.writeCategory(QStringLiteral("big"), n);
    for (auto _ : state) {
        state.PauseTiming();
        // Emptying the store and building a new loader, both untimed, keep one pass's remembered
        // cards from reaching the next.
        fx.store.deleteAll();
        auto loader = std::make_unique<GameFileLoader>(fx.resources, fx.store, fx.random, fx.log);
        loader->LoadCardCategories(fx.game, category);
        state.ResumeTiming();

        for (int i = 0; i < n; ++i) {
            benchmark::DoNotOptimize(loader->GetRandomCard(fx.game, category.categoryName));
        }
        loader->SaveAllCardHashes();

        state.PauseTiming();
        // n deals must leave n remembered hashes; any other count fails the run. The loader is
        // then destroyed while the clock is still paused.
        if (loader->questionHashes(category.categoryName).size() != n) {
            state.SkipWithError("a card repeated within the pass");
        }
        loader.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FullPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
