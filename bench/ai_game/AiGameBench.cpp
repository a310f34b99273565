// What one AI game costs against the fake chat-completion server: an AI
// category created on the category screen, then 30 AI cards dealt on one
// device. Counters per game: requests sent, prompt and reply tokens (the
// fake's estimate, four characters a token), tokens per card. The argument
// is how many conversation messages a refill sends after the system prompt
// (6, the game's setting, against 1000, i.e. the whole conversation) and
// the number of cards.
//
//   bench_ai_game --benchmark_repetitions=5

#include "AiTestSupport.h"

#include "ChatGPT/GPTCategoryCreation.h"
#include "Data/GameOptionsData.h"
#include "Games/Card.h"
#include "Games/SimpleGameBase.h"
#include "UI/Screens/GameCategoryManager.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kCards = 30;

struct GameCost {
    int requests = 0;
    int promptTokens = 0;
    int completionTokens = 0;
    bool ok = false;
};

GameCost playOne(int sentMessages, int cards, const char *record)
{
    GameCost cost;
    FakeChatServer server;
    if (!server.listen()) {
        return cost;
    }
    testing_support::TestDevice dev(QStringLiteral("aibench"), 11);
    ai_test::useFake(dev, server);
    dev->service<AiService>().poolSentMessages = sentMessages;
    for (const char *k : {"FTUE_CATEGORIES", "FTUE_NHIE", "FTUE_MLT", "FTUE_GAME"}) {
        dev->store().setInt(QString::fromLatin1(k), 1);
    }
    auto &options = dev->service<GameOptionsData>();
    options.setSinglePlayer(true);
    options.setCurrentGame(QString::fromLatin1(record));
    dev.loadScene(3, 2);
    auto *manager = dev.find<GameCategoryManager>("gameCategoryManager");
    auto *creation = dev.find<GPTCategoryCreation>("gptCategoryCreation");
    if (!manager || !creation) {
        return cost;
    }
    manager->buttonFor(QStringLiteral("ai"))->ActivateCategory();
    dev->step();
    creation->EndEditCategoryInputField(QStringLiteral("praia"));
    ai_test::runUntil(dev, [&] { return !creation->generating(); });
    creation->FinalizeCategoryCreation();
    manager->CallPlay();
    ai_test::runUntil(dev, [&] { return dev.find<SimpleGameBase>("game") != nullptr; });
    auto *game = dev.find<SimpleGameBase>("game");
    if (!game) {
        return cost;
    }
    if (auto *card = dev.find<Card>("cardLogic")) {
        card->setProperty("animationIntroTime", 0.02f);
    }
    while (game->viewedCards() < cards) {
        const int before = game->viewedCards();
        game->CallNextQuestion();
        if (!ai_test::runUntil(
                dev, [&] { return game->viewedCards() > before && !game->animating(); }, 10000)) {
            return cost;
        }
    }
    cost.requests = server.requestCount();
    cost.promptTokens = server.totalPromptTokens();
    cost.completionTokens = server.totalCompletionTokens();
    cost.ok = server.violations().isEmpty();
    return cost;
}

void BM_AiGame(benchmark::State &state, const char *record)
{
    GameCost last;
    for (auto _ : state) {
        last = playOne(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), record);
        if (!last.ok) {
            state.SkipWithError("the game did not complete");
            return;
        }
    }
    state.counters["requests"] = last.requests;
    state.counters["prompt_tokens"] = last.promptTokens;
    state.counters["reply_tokens"] = last.completionTokens;
    state.counters["tokens_per_card"] = double(last.promptTokens + last.completionTokens) / double(state.range(1));
}

// {messages sent after the prompt, cards}: the 30-card game, and a long one
// where the whole conversation grows.
BENCHMARK_CAPTURE(BM_AiGame, NHIE, "NHIEGame")
    ->Args({6, kCards})
    ->Args({1000, kCards})
    ->Args({6, 120})
    ->Args({1000, 120})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AiGame, MLT, "MLTGame")
    ->Args({6, kCards})
    ->Args({1000, kCards})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    testing_support::TestApp::ensure();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
