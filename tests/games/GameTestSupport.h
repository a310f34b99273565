#pragma once

#include "Data/GameOptionsData.h"
#include "Games/Card.h"
#include "Games/SimpleGameBase.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace games_test {

inline constexpr int kNhieScene = 4;
inline constexpr int kMltScene = 5;

// A device on a 1080 x 1920 screen with a single-device session of the
// given game and categories chosen, as the menus leave it.
inline void chooseSession(testing_support::TestDevice &dev, const QString &recordName, const QStringList &categories)
{
    dev->platform().setScreenSize(QSize(1080, 1920));
    auto &options = dev->service<GameOptionsData>();
    options.setSinglePlayer(true);
    ASSERT_TRUE(options.setCurrentGame(recordName)) << recordName.toStdString();
    options.clearSelectedCategories();
    for (const QString &c : categories) {
        ASSERT_TRUE(options.selectCategory(c)) << c.toStdString();
    }
}

// Steps frames until the game is no longer changing cards (at most 5 s of
// game time).
inline void settle(testing_support::TestDevice &dev, SimpleGameBase *game)
{
    for (int i = 0; i < 300 && game->animating(); ++i) {
        dev->step();
    }
}

} // namespace games_test
