/*
 * Offers one game's look and press action to QML as read-only properties that share a single
 * change signal. The values come from the last Setup call; before it the button is grey, half
 * transparent and does nothing. Press relies on the same state.
 */
#pragma once

#include "Data/GameData.h"
#include "engine/core/Component.h"

#include <QColor>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class GameOptionsData;

// One game on the game-choice screen. The item it sits on binds its look to
// the properties below; the button's press calls Press().
class GameChooseButton : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor tint READ tint NOTIFY setupChanged)
    Q_PROPERTY(double alpha READ alpha NOTIFY setupChanged)
    Q_PROPERTY(bool interactable READ interactable NOTIFY setupChanged)
    Q_PROPERTY(QString nameTextId READ nameTextId NOTIFY setupChanged)
    Q_PROPERTY(QString descriptionTextId READ descriptionTextId NOTIFY setupChanged)
    Q_PROPERTY(QUrl iconUrl READ iconUrl NOTIFY setupChanged)
    Q_PROPERTY(QString recordName READ recordName NOTIFY setupChanged)
    Q_PROPERTY(bool hasPressAction READ hasPressAction NOTIFY setupChanged)

public:
    explicit GameChooseButton(QObject *parent = nullptr);

    static QColor inactiveTint() { return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f); }

    void Setup(const GameData &gameData, GameOptionsData &currentGameOptions);

    // The button's press: does nothing unless Setup attached the action.
    Q_INVOKABLE void Press();

    QColor tint() const { return m_tint; }
    double alpha() const { return m_alpha; }
    bool interactable() const { return m_interactable; }
    QString nameTextId() const { return m_game.nameTextId; }
    QString descriptionTextId() const { return m_game.descriptionTextId; }
    QUrl iconUrl() const { return m_iconUrl; }
    QString recordName() const { return m_game.recordName; }
    bool hasPressAction() const { return m_hasAction; }

signals:
    void setupChanged();

private:
    // Copied in Setup, so later changes to the caller's data need another Setup to show.
    GameData m_game;
    // Not owned: it turns null when the options object is destroyed, and Press then returns early.
    QPointer<GameOptionsData> m_options;
    QColor m_tint = inactiveTint();
    double m_alpha = 0.5;
    // Follows the game's active flag alone.
    bool m_interactable = false;
    // Needs the right to drive the screens as well, so an active game on a device that is not the
    // master client is interactable yet has no action.
    bool m_hasAction = false;
    QUrl m_iconUrl;
};
