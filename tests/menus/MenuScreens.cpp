// Walks one single-device session through the menu screens in both
// languages and writes a PNG of each step: menu_screens OUT_DIR [WxH].

#include "TestDevice.h"

#include "Data/GameOptionsData.h"
#include "Language/LanguagesMng.h"
#include "Managers/SceneHost.h"
#include "UI/CategoryChooseButton.h"
#include "UI/CategoryInfo.h"
#include "UI/GameChooseButton.h"
#include "UI/Screens/ChooseGameUI.h"
#include "UI/Screens/GameCategoryManager.h"
#include "UI/Screens/MainScreenController.h"
#include "UI/Screens/MenuDialogs.h"

#include <QDir>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char **argv)
{
    testing_support::TestApp::ensure();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("menu_screens");
    const QStringList wh = (argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("540x960")).split('x');
    QDir().mkpath(out);
    for (const QString &lang : {QStringLiteral("PRT"), QStringLiteral("ENG")}) {
        testing_support::TestDevice dev(QStringLiteral("shots"));
        dev->window()->resize(wh.value(0).toInt(), wh.value(1).toInt());
        LanguagesMng::of(dev.device()).ChangeLanguage(lang);
        int n = 0;
        auto shot = [&](const char *name) {
            dev->advance(1.0);
            const QString file = QStringLiteral("%1/%2_%3_%4.png").arg(out, lang).arg(n++).arg(QLatin1String(name));
            if (!dev->capture(file)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            }
        };
        dev.loadScene(0);
        shot("home");
        dev.find<MainScreenController>("mainScreenController")->EnterMultiplayerCreationRoom();
        shot("multiplayer");
        dev.loadScene(0);
        dev.find<MainScreenController>("mainScreenController")->EnterSinglePlayer();
        shot("games");
        dev.find<ChooseGameUI>("chooseGameUI")->button(0)->Press();
        shot("categories");
        auto *manager = dev.find<GameCategoryManager>("gameCategoryManager");
        manager->button(0)->ActivateCategory();
        manager->button(2)->ActivateCategory();
        shot("picked");
        manager->button(1)->PressInfo();
        shot("info");
        manager->infoCard->HideInfoButton();
        manager->buttonFor("spicy")->ActivateCategory();
        manager->CallPlay();
        shot("adults");
        MenuDialogs::Showing(dev.device())->Press(2);
        manager->buttonFor("ai")->ActivateCategory();
        shot("ai");
        manager->CloseAICreationScreen();
        dev->step();
        GameOptionsData &options = dev->service<GameOptionsData>();
        options.setCurrentGame("MLTGame");
        dev.loadScene(3);
        shot("categories_mlt");
    }
    return 0;
}
