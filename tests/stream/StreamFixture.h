#pragma once

// A game scene on a device that plays in a room through a recording room
// link, with the session's Twitch flag and channel set as the session hub
// leaves them; and a chat message as the chat client hands it over.

#include "Data/GameOptionsData.h"
#include "Games/Card.h"
#include "Games/SimpleGameBase.h"
#include "Games/StreamChat.h"
#include "Managers/GameManager.h"
#include "tests/support/FakeRoom.h"
#include "tests/support/TestDevice.h"

#include <QVariantList>

#include <string>
#include <vector>

namespace stream_test {

inline constexpr int kNhieScene = 4;
inline constexpr int kMltScene = 5;

using testing_support::FakeRoom;
using testing_support::roomPlayer;

struct SceneSetup {
    const char *game = "NHIEGame";
    int scene = kNhieScene;
    bool twitch = true;
    QString channel = QStringLiteral("canal_da_ana");
    bool singlePlayer = false;
    // The chat server the host's chat client goes to (plain TCP on
    // loopback); it retries quickly after a loss.
    quint16 chatPort = 0;
};

inline void pointChatAt(testing_support::TestDevice &dev, quint16 port)
{
    engine::twitch::ChatClientSettings &s = dev->service<StreamChatSettings>().client;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.useTls = false;
    s.reconnectDelayMs = [](int) { return 30; };
}

// Opens the game scene in the room (the room handed over before the first
// frame starts the game) and lets the first card settle.
template <class G>
G *openScene(testing_support::TestDevice &dev, RoomLink *room, const SceneSetup &setup)
{
    dev->platform().setScreenSize(QSize(1080, 1920));
    pointChatAt(dev, setup.chatPort);
    auto &options = dev->service<GameOptionsData>();
    options.setSinglePlayer(setup.singlePlayer);
    if (!options.setCurrentGame(QString::fromLatin1(setup.game))) {
        return nullptr;
    }
    options.clearSelectedCategories();
    options.selectCategory(QStringLiteral("friends"));
    options.setTwitchChannelName(setup.channel);
    dev->store().setString(QStringLiteral("FTUE_NHIE"), QStringLiteral("viewed"));
    dev->store().setString(QStringLiteral("FTUE_MLT"), QStringLiteral("viewed"));
    if (!dev.loadScene(setup.scene, 0)) {
        return nullptr;
    }
    auto *game = dev.find<G>(QStringLiteral("game"));
    GameManager *hub = GameManager::self(&dev.device());
    if (!game || !hub) {
        return nullptr;
    }
    hub->setTwitchChatEnabled(setup.twitch);
    if (auto *card = dev.find<Card>(QStringLiteral("cardLogic"))) {
        card->setProperty("animationIntroTime", 0.05f);
    }
    if (room) {
        game->setRoom(room);
    }
    dev->step();
    for (int i = 0; i < 300 && game->animating(); ++i) {
        dev->step();
    }
    return game;
}

inline engine::twitch::ChatMessage chat(const std::string &login, const std::string &text)
{
    engine::twitch::ChatMessage m;
    m.login = login;
    m.channel = "canal_da_ana";
    m.text = text;
    return m;
}

} // namespace stream_test
