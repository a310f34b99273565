#pragma once

#include "engine/core/Component.h"

#include <QList>
#include <QPointer>
#include <QQmlComponent>
#include <QtQml/qqmlregistration.h>

class GameChooseButton;

// The game-choice screen: one button per game of the catalogue, built each
// time the screen opens.
class ChooseGameUI : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlComponent *gameUIPrefab MEMBER gameUIPrefab NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *gameUIContent MEMBER gameUIContent NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *waitForMasterText MEMBER waitForMasterText NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *graphicRaycaster MEMBER graphicRaycaster NOTIFY configChanged)
    Q_PROPERTY(int buttonCount READ buttonCount NOTIFY buttonsChanged)

public:
    explicit ChooseGameUI(QObject *parent = nullptr);

    QQmlComponent *gameUIPrefab = nullptr;
    QQuickItem *gameUIContent = nullptr;
    QQuickItem *waitForMasterText = nullptr;
    // Switched off on a web guest, whose screen takes no touch.
    QQuickItem *graphicRaycaster = nullptr;

    int buttonCount() const { return static_cast<int>(m_buttons.size()); }
    Q_INVOKABLE GameChooseButton *button(int index) const;

signals:
    void configChanged();
    void buttonsChanged();

protected:
    void start() override;

private:
    QList<QPointer<GameChooseButton>> m_buttons;
};
