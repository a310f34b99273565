/*
 * Fills the container with buttons made from the template, one for each game of the options'
 * catalogue, and keeps weak pointers to them for lookup by index. In a multiplayer session it also
 * disables input for a web guest and shows the waiting text to players who are not the host.
 */
#include "UI/Screens/ChooseGameUI.h"

#include "Data/GameOptionsData.h"
#include "Managers/GameManager.h"
#include "UI/GameChooseButton.h"

#include "engine/core/Device.h"

ChooseGameUI::ChooseGameUI(QObject *parent) : engine::Component(parent) {}

GameChooseButton *ChooseGameUI::button(int index) const
{
    // Null for an index out of range and for a button that has since been deleted.
    return index >= 0 && index < m_buttons.size() ? m_buttons[index].data() : nullptr;
}

void ChooseGameUI::start()
{
    engine::Device &dev = *device();
    auto &options = dev.service<GameOptionsData>();
    GameManager *hub = GameManager::self(&dev);

    if (!options.singlePlayer() && hub && hub->LocalPlayerIsGuest() && graphicRaycaster) {
        graphicRaycaster->setEnabled(false);
    }

    if (!gameUIPrefab || !gameUIContent) {
        dev.log().error(QStringLiteral("ChooseGameUI: no button template or container"));
    } else {
        for (const GameData &game : options.games()) {
            QObject *created = dev.create(gameUIPrefab, gameUIContent);
            auto *root = qobject_cast<QQuickItem *>(created);
            GameChooseButton *b = root ? engine::Component::findInTree<GameChooseButton>(root) : nullptr;
            if (!b) {
                dev.log().error(QStringLiteral("ChooseGameUI: the template has no GameChooseButton"));
                // Removes the useless item from the container and goes on with the next game, so a
                // button's index need not equal its game's.
                dev.destroyObject(created);
                continue;
            }
            b->Setup(game, options);
            m_buttons.append(b);
        }
        emit buttonsChanged();
    }

    if (waitForMasterText) {
        // Without a hub the device does not count as host.
        const bool host = hub && hub->IsMasterClient();
        waitForMasterText->setVisible(!host && !options.singlePlayer());
    }
}
