// Renders the AI category screens in both languages to PNGs, against the
// fake server (not a test): ai_screens OUT_DIR [WxH].

#include "AiTestSupport.h"

#include "ChatGPT/GPTCategoryCreation.h"
#include "Data/GameOptionsData.h"
#include "Games/SimpleGameBase.h"
#include "Language/LanguagesMng.h"
#include "Managers/GameManager.h"
#include "UI/Dialog/Dialog.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/Screens/GameCategoryManager.h"

#include <QDir>
#include <QQuickWindow>

#include <cstdio>

using namespace ai_test;
using Reply = FakeChatServer::Reply;

// Walks the whole AI category flow once per language on a new device and a new fake server, saving
// a numbered picture at each stage. The script given to the server decides what each stage shows:
// held replies freeze the loading screens, error replies bring up the dialogs, and a confirmed
// theme leads on into the game. Stages build on each other, so the theme confirmed in the category
// scene is what the later play scene uses. A picture that cannot be written is only reported on
// stderr, while a missing category screen ends the run with exit code 1.
int main(int argc, char **argv)
{
    testing_support::TestApp::ensure();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("ai_screens");
    // "540x960" splits into 540 and 960. A part that is missing or not a number becomes 0 in the
    // resize below, without an error.
    const QStringList wh = (argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("540x960")).split('x');
    QDir().mkpath(out);
    for (const QString &lang : {QStringLiteral("PRT"), QStringLiteral("ENG")}) {
        FakeChatServer server;
        server.listen();
        testing_support::TestDevice dev(QStringLiteral("aishots"));
        useFake(dev, server);
        dev->window()->resize(wh.value(0).toInt(), wh.value(1).toInt());
        LanguagesMng::of(dev.device()).ChangeLanguage(lang);
        // No tutorials in the way.
        for (const char *k : {"FTUE_CATEGORIES", "FTUE_NHIE", "FTUE_GAME", "FTUE_MLT"}) {
            dev->store().setInt(QString::fromLatin1(k), 1);
        }
        // Numbers the pictures in the order they are taken, starting again for each language, so
        // the first one is PRT_00_ai_screen.png. A failed capture uses up its number too.
        int n = 0;
        auto shot = [&](const char *name, double settle = 1.0) {
            dev->advance(settle);
            const QString file =
                QStringLiteral("%1/%2_%3_%4.png").arg(out, lang).arg(n++, 2, 10, QChar('0')).arg(QLatin1String(name));
            if (!dev->capture(file)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            }
        };
        // Waits 0.6 s on both sides of the press so that the dialog can come up and go away.
        // Without a showing dialog it presses nothing and the run carries on.
        auto answer = [&](int option) {
            dev->advance(0.6);
            DialogManager *host = DialogManager::instance(&dev.device());
            if (Dialog *d = host ? host->showingDialog() : nullptr) {
                d->PressOption(option);
            }
            dev->advance(0.6);
        };
        GameOptionsData &options = dev->service<GameOptionsData>();
        options.setSinglePlayer(true);
        options.setCurrentGame(QStringLiteral("NHIEGame"));
        dev.loadScene(3, 2);
        auto *manager = dev.find<GameCategoryManager>("gameCategoryManager");
        auto *creation = dev.find<GPTCategoryCreation>("gptCategoryCreation");
        if (!manager || !creation) {
            std::fprintf(stderr, "no category screen\n");
            return 1;
        }
        manager->buttonFor("ai")->ActivateCategory();
        shot("ai_screen");

        // Loading: both replies held, then the description first.
        server.script({Reply::held(), Reply::held()});
        creation->EndEditCategoryInputField(lang == "PRT" ? QStringLiteral("Praia") : QStringLiteral("Beach"));
        // Both requests have to be held before one is picked for release, because their order of
        // arrival is not fixed.
        runUntil(dev, [&] { return server.heldCount() == 2; });
        shot("ai_loading_1", 0.8);
        // The description (500 tokens) first.
        server.release(server.heldBody(0).value("max_tokens").toInt() == 500 ? 0 : 1);
        runUntil(dev, [&] { return !creation->waitingFullCategoryResponse(); });
        shot("ai_loading_2", 0.8);
        // A released reply leaves the held list, so the one that remains is now at index 0,
        // whichever was let go first.
        server.release(0);
        runUntil(dev, [&] { return !creation->generating(); });
        shot("ai_info_panel");

        // A failed attempt, and no network.
        server.script({Reply::error(500), Reply::error(500), Reply::error(500), Reply::error(500), Reply::error(500),
                       Reply::error(500)});
        creation->EndEditCategoryInputField(lang == "PRT" ? QStringLiteral("Faculdade") : QStringLiteral("College"));
        // A failed attempt stays in its generating state until its own time limit, so the usual 5
        // s of runUntil would give up before the error dialog is there.
        runUntil(
            dev, [&] { return !creation->generating(); }, 30000);
        shot("ai_create_error");
        answer(1);
        dev->platform().setNetworkReachable(false);
        creation->EndEditCategoryInputField(QStringLiteral("Vizinhos"));
        shot("ai_no_connection");
        answer(1);
        dev->platform().setNetworkReachable(std::nullopt);

        // A good one, confirmed.
        creation->EndEditCategoryInputField(lang == "PRT" ? QStringLiteral("Praia") : QStringLiteral("Beach"));
        runUntil(dev, [&] { return !creation->generating(); });
        creation->FinalizeCategoryCreation();
        shot("ai_category_selected");

        // The game: an AI card, then the failure dialogs.
        manager->CallPlay();
        dev->advance(2.0);
        auto *game = dev.find<SimpleGameBase>("game");
        if (game) {
            game->CallNextQuestion();
            runUntil(dev, [&] { return game->viewedCards() == 1; });
            shot("ai_card");
        }

        // An AI-only game whose pool is empty and whose server refuses:
        // the wait, then the way out; then with another category, the
        // choice to go on without AI.
        for (const bool withOthers : {false, true}) {
            // Each request takes one reply from the script, so a long row of refusals keeps the
            // game from getting a good answer when it asks again.
            for (int i = 0; i < 200; ++i) {
                server.script(Reply::error(401));
            }
            options.clearSelectedCategories();
            if (withOthers) {
                options.selectCategory(QStringLiteral("friends"));
            }
            options.selectCategory(QStringLiteral("ai"));
            // Leaving through the first dialog opened the category screen, which clears the theme.
            options.setAiCategoryName(lang == "PRT" ? QStringLiteral("Praia") : QStringLiteral("Beach"));
            if (GameManager *hub = GameManager::self(&dev.device())) {
                // The empty list leaves the game no starting AI questions, so it has to ask the
                // server. The conversation so far is passed on as it stands.
                hub->SetAICategory({}, *hub->aiChatMessages);
            }
            dev.loadScene(4, 2);
            // The scene was loaded anew, so the pointer from the previous one must not be used any
            // more.
            game = dev.find<SimpleGameBase>("game");
            runUntil(dev, [&] { return server.scriptLeft() < 200; });
            // Deal until the AI entry is up, then ask for it.
            for (int i = 0; game && i < 400; ++i) {
                // Read before the deal, since dealing moves on to the next entry. An index past
                // the end gives an empty name, which does not count as AI.
                const bool aiNext = game->cardsCategories().value(game->questionIndex()) == QStringLiteral("ai");
                game->CallNextQuestion();
                // At most 120 frames, so an animation that does not finish cannot hang the run.
                for (int f = 0; f < 120 && game->animating(); ++f) {
                    dev->step();
                }
                if (aiNext) {
                    break;
                }
            }
            if (!withOthers) {
                shot("ai_wait_more_questions", 1.5);
            }
            // Moves the device's own clock on by 20 s, long enough for the wait to end in its
            // failure dialog.
            dev->advance(20.0);
            shot(withOthers ? "ai_error_remove" : "ai_error_exit");
            answer(1);
        }
        std::fflush(stdout);
    }
    return 0;
}
