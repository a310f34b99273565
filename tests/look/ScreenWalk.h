#pragma once

// One single-device session through every screen a player meets, with the
// dialogs and first-time tips on the way: the look tests check each stop.

#include "TestDevice.h"

#include "Data/GameOptionsData.h"
#include "FTUE/FTUEStep.h"
#include "Games/SimpleGameBase.h"
#include "Language/LanguagesMng.h"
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

#include <gtest/gtest.h>

#include <QByteArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace look {

// A hand-made fixture for trying a check on: the given items in a
// full-HD (1080 x 1920) scene shown in a 540 x 960 window, stepped once so
// it is laid out. Null when the QML does not load.
inline std::unique_ptr<QObject> openFixture(testing_support::TestDevice &dev, const char *items)
{
    dev->window()->resize(540, 960);
    const QByteArray qml = QByteArrayLiteral("import QtQuick\nItem {\n    width: 1080; height: 1920\n") + items +
                           QByteArrayLiteral("\n}\n");
    std::unique_ptr<QObject> root(dev.create(qml));
    if (root) {
        dev->step();
    }
    return root;
}

// A phone shape and language the look tests run at: the three 9:16 sizes
// of a small, a mid and a full-HD phone, and a tall 19.5:9 phone.
struct Shape {
    QSize size;
    QString language;
};

inline std::vector<Shape> everyShape()
{
    std::vector<Shape> shapes;
    for (const QString &language : {QStringLiteral("PRT"), QStringLiteral("ENG")}) {
        for (const QSize &size : {QSize(360, 640), QSize(540, 960), QSize(1080, 1920), QSize(540, 1170)}) {
            shapes.push_back(Shape{size, language});
        }
    }
    return shapes;
}

// "PRT_360x640": one ctest entry per shape, so they run side by side.
inline std::string shapeName(const testing::TestParamInfo<Shape> &info)
{
    return QStringLiteral("%1_%2x%3")
        .arg(info.param.language)
        .arg(info.param.size.width())
        .arg(info.param.size.height())
        .toStdString();
}

inline void PrintTo(const Shape &shape, std::ostream *os)
{
    *os << qPrintable(shape.language) << " " << shape.size.width() << "x" << shape.size.height();
}

// A stop of the walk: its name and the item on top that takes the player's
// attention (an open dialog or tip; null for the screen itself). Text under
// a modal layer is not meant to be read and is left out.
struct Stop {
    QString name;
    QQuickItem *modal = nullptr;
};

inline FTUEStep *shownStep(testing_support::TestDevice &dev)
{
    if (!dev.scene()) {
        ADD_FAILURE() << "no scene is loaded";
        return nullptr;
    }
    for (FTUEStep *s : dev.scene()->findChildren<FTUEStep *>()) {
        if (s->item() && s->item()->isVisible()) {
            return s;
        }
    }
    return nullptr;
}

inline Dialog *openDialog(testing_support::TestDevice &dev)
{
    DialogManager *host = DialogManager::instance(&dev.device());
    Dialog *d = host ? host->showingDialog() : nullptr;
    return d && !d->hiding() ? d : nullptr;
}

// Walks the session in the given language, calling visit at every stop
// once the screen has settled.
inline void walkScreens(testing_support::TestDevice &dev, const QString &language,
                        const std::function<void(const Stop &)> &visit)
{
    LanguagesMng::of(dev.device()).ChangeLanguage(language);
    auto stop = [&](const QString &name, QQuickItem *panel = nullptr) {
        dev->advance(1.0);
        QQuickItem *modal = panel;
        if (Dialog *d = modal ? nullptr : openDialog(dev)) {
            modal = d->item();
        } else if (FTUEStep *s = modal ? nullptr : shownStep(dev)) {
            modal = s->item();
        }
        visit(Stop{name, modal});
        // A tip that showed during the stop (one waits for a pick) takes no
        // tap: the walk's next action is a tap on the screen, which ends it.
        if (FTUEStep *s = panel ? nullptr : shownStep(dev); s && s->passThrough) {
            dev->advance(0.5);
            s->CallNextStep();
            dev->advance(0.5);
        }
    };
    auto tips = [&](const QString &screen) {
        dev->advance(1.2);
        for (int i = 1; i <= 8; ++i) {
            FTUEStep *s = shownStep(dev);
            if (!s) {
                break;
            }
            dev->advance(1.0); // the tip settles and takes taps
            visit(Stop{QStringLiteral("%1 tip %2").arg(screen).arg(i), s->item()});
            s->CallNextStep();
            dev->advance(0.9);
        }
        stop(screen);
    };
    auto answer = [&](int option) {
        dev->advance(0.6); // past the buttons' lock
        if (Dialog *d = openDialog(dev)) {
            if (option == 0) {
                d->BackdropTapped();
            } else {
                d->PressOption(option);
            }
        }
        dev->advance(0.6);
    };
    auto game = [&](const QString &name) {
        tips(name);
        if (auto *g = dev.find<SimpleGameBase>("game")) {
            g->CallNextQuestion();
            stop(name + QStringLiteral(" card"));
        }
        if (auto *b = dev.find<BackButton>("backButton")) {
            b->CallBackButton();
            stop(name + QStringLiteral(" back dialog"));
            answer(1);
        }
    };

    dev.loadScene(0);
    tips(QStringLiteral("home"));
    // The settings screen over the home screen, opened as a player does.
    if (QObject *open = dev.find(QStringLiteral("settingsControl"))) {
        QMetaObject::invokeMethod(open, "clicked");
        if (auto *settings = dev.find<QQuickItem>(QStringLiteral("configUI"))) {
            stop(QStringLiteral("settings"), settings);
            QMetaObject::invokeMethod(settings, "close");
            dev->advance(0.6);
        }
    }
    dev.find<MainScreenController>("mainScreenController")->EnterMultiplayerCreationRoom();
    stop(QStringLiteral("multiplayer"));
    dev.loadScene(0);
    dev.find<MainScreenController>("mainScreenController")->EnterSinglePlayer();
    tips(QStringLiteral("games"));
    dev.find<ChooseGameUI>("chooseGameUI")->button(0)->Press();
    tips(QStringLiteral("categories"));
    auto *manager = dev.find<GameCategoryManager>("gameCategoryManager");
    manager->button(0)->ActivateCategory();
    manager->button(2)->ActivateCategory();
    stop(QStringLiteral("categories picked"));
    // The end of the list, where the last rows sit above the play control.
    if (auto *list = dev.find<QQuickItem>("categoryScroller")) {
        list->setProperty("contentY", std::max(0.0, list->property("contentHeight").toReal() - list->height()));
        stop(QStringLiteral("categories scrolled"));
        list->setProperty("contentY", 0);
    }
    manager->button(1)->PressInfo();
    stop(QStringLiteral("category info"), manager->infoCard ? manager->infoCard->item() : nullptr);
    manager->infoCard->HideInfoButton();
    if (CategoryChooseButton *ai = manager->buttonFor("ai")) {
        ai->ActivateCategory(); // with no theme yet: opens the AI screen
        stop(QStringLiteral("ai category"));
        manager->CloseAICreationScreen();
    }
    manager->buttonFor("spicy")->ActivateCategory();
    manager->CallPlay();
    stop(QStringLiteral("adults dialog"));
    answer(2);
    GameOptionsData &options = dev->service<GameOptionsData>();
    options.setSinglePlayer(false);
    SceneCaller::ChangeScene(dev.device(), 3, false);
    stop(QStringLiteral("host only dialog"));
    answer(0);
    options.setSinglePlayer(true);
    manager->CallPlay();
    answer(1);
    game(QStringLiteral("nhie"));
    options.setCurrentGame("MLTGame");
    dev.loadScene(3);
    stop(QStringLiteral("mlt categories"));
    manager = dev.find<GameCategoryManager>("gameCategoryManager");
    manager->button(0)->ActivateCategory();
    manager->CallPlay();
    game(QStringLiteral("mlt"));
}

} // namespace look
