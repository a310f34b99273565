// Walks one single-device session through every screen in both languages
// and writes a PNG of each step: the first-time tips as a new player meets
// them, the dialogs, and the screens themselves: menu_screens OUT_DIR [WxH].

#include "TestDevice.h"

#include "Data/GameOptionsData.h"
#include "FTUE/FTUEStep.h"
#include "Games/SimpleGameBase.h"
#include "Language/LanguagesMng.h"
#include "Managers/SceneHost.h"
#include "UI/BackButton.h"
#include "UI/CategoryChooseButton.h"
#include "UI/CategoryInfo.h"
#include "UI/Dialog/Dialog.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/GameChooseButton.h"
#include "UI/SceneCaller.h"
#include "UI/Screens/ChooseGameUI.h"
#include "UI/Screens/GameCategoryManager.h"
#include "UI/Screens/MainScreenController.h"

#include <QDir>
#include <QQuickWindow>

#include <cstdio>

namespace {

// The tutorial step showing now, if any.
FTUEStep *shownStep(testing_support::TestDevice &dev)
{
    // Searches the whole object tree below the scene and takes the first step whose item is
    // visible; a step without an item is passed over.
    for (FTUEStep *s : dev.scene()->findChildren<FTUEStep *>()) {
        if (s->item() && s->item()->isVisible()) {
            return s;
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    testing_support::TestApp::ensure();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("menu_screens");
    const QStringList wh = (argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("540x960")).split('x');
    QDir().mkpath(out);
    for (const QString &lang : {QStringLiteral("PRT"), QStringLiteral("ENG")}) {
        // Each language gets its own device, destroyed at the end of the pass; the lambdas below
        // refer to it and live no longer.
        testing_support::TestDevice dev(QStringLiteral("shots"));
        dev->window()->resize(wh.value(0).toInt(), wh.value(1).toInt());
        LanguagesMng::of(dev.device()).ChangeLanguage(lang);
        int n = 0;
        auto capture = [&](const char *name) {
            // The counter restarts for each language and is padded to two digits so files sort in
            // walk order: capture "games" with n at 2 in ENG gives ENG_02_games.png. It advances
            // even when the write fails, which is reported without ending the walk.
            const QString file =
                QStringLiteral("%1/%2_%3_%4.png").arg(out, lang).arg(n++, 2, 10, QChar('0')).arg(QLatin1String(name));
            if (!dev->capture(file)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            }
        };
        auto shot = [&](const char *name) {
            // Lets a second of device time pass so that transitions can play out before the
            // picture.
            dev->advance(1.0);
            capture(name);
        };
        // Shoots every step of the screen's tutorial, tapping through it.
        auto tutorial = [&](const char *name) {
            dev->advance(1.2);
            int i = 0;
            while (FTUEStep *s = shownStep(dev)) {
                // The temporary byte array lives until the end of this full statement, so the
                // pointer stays valid throughout capture().
                capture(QStringLiteral("%1_tip%2").arg(QLatin1String(name)).arg(++i).toLatin1().constData());
                s->CallNextStep();
                dev->advance(0.9);
                // Stops after the seventh tip, so a step that never goes away cannot loop forever.
                if (i > 6) {
                    break;
                }
            }
        };
        auto answer = [&](int option) {
            dev->advance(0.6); // past the buttons' lock
            DialogManager *host = DialogManager::instance(&dev.device());
            // With no dialog showing, answer() only lets 1.2 seconds pass, so it can be called
            // whether or not one appeared.
            if (Dialog *d = host ? host->showingDialog() : nullptr) {
                if (option == 0) {
                    d->BackdropTapped();
                } else {
                    d->PressOption(option);
                }
            }
            dev->advance(0.6);
        };
        auto back = [&](const char *name) {
            if (auto *b = dev.find<BackButton>("backButton")) {
                b->CallBackButton();
                // Taken before answer(1), while whatever the back button brought up is still on
                // the screen.
                shot(name);
                answer(1);
            }
        };

        dev.loadScene(0);
        tutorial("home");
        shot("home");
        dev.find<MainScreenController>("mainScreenController")->EnterMultiplayerCreationRoom();
        shot("multiplayer");
        // The multiplayer button has left the home scene, so it is loaded again before the
        // controller is looked up.
        dev.loadScene(0);
        dev.find<MainScreenController>("mainScreenController")->EnterSinglePlayer();
        tutorial("games");
        shot("games");
        dev.find<ChooseGameUI>("chooseGameUI")->button(0)->Press();
        tutorial("categories");
        shot("categories");
        auto *manager = dev.find<GameCategoryManager>("gameCategoryManager");
        manager->button(0)->ActivateCategory();
        // Buttons 0 and 2 are picked, leaving button 1 for the info card.
        manager->button(2)->ActivateCategory();
        shot("picked");
        // The tip that a pick brings takes no tap: the next tap (on the
        // info control) goes on to the screen and ends it.
        if (FTUEStep *s = shownStep(dev)) {
            s->CallNextStep();
            dev->advance(0.5);
        }
        manager->button(1)->PressInfo();
        shot("info");
        manager->infoCard->HideInfoButton();
        manager->buttonFor("spicy")->ActivateCategory();
        manager->CallPlay();
        shot("adults");
        // The same manager pointer is used right after this, so the answer has to leave the
        // category scene loaded.
        answer(2);
        manager->buttonFor("ai")->ActivateCategory();
        shot("ai");
        manager->CloseAICreationScreen();
        dev->step();
        GameOptionsData &options = dev->service<GameOptionsData>();
        // Single-player is off just for the shot of the refused scene change and goes back on
        // before CallPlay().
        options.setSinglePlayer(false);
        // Asks for scene 3 while already on it; manager is used again below, so this call must not
        // rebuild the scene.
        SceneCaller::ChangeScene(dev.device(), 3, false);
        shot("categories_only_master");
        answer(0);
        options.setSinglePlayer(true);
        manager->CallPlay();
        answer(1);
        tutorial("nhie");
        auto *game = dev.find<SimpleGameBase>("game");
        if (game) {
            game->CallNextQuestion();
            shot("nhie_card");
        }
        back("nhie_back_dialog");
        // Chosen before the load, so that scene 3 comes up for this game.
        options.setCurrentGame("MLTGame");
        dev.loadScene(3);
        shot("categories_mlt");
        // The scene was loaded anew, so the earlier manager pointer must not be used any more.
        manager = dev.find<GameCategoryManager>("gameCategoryManager");
        manager->button(0)->ActivateCategory();
        manager->CallPlay();
        tutorial("mlt");
        // Looked up again for the second game; if none is found, the card shot is skipped and the
        // walk goes on.
        if ((game = dev.find<SimpleGameBase>("game"))) {
            game->CallNextQuestion();
            shot("mlt_card");
        }
        back("mlt_back_dialog");
    }
    return 0;
}
