#pragma once

#include "engine/core/Component.h"

#include <QtQml/qqmlregistration.h>

// The home screen's two ways in: a game on this device alone, or a room.
class MainScreenController : public engine::Component {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit MainScreenController(QObject *parent = nullptr);

    Q_INVOKABLE void EnterSinglePlayer();
    // The room stays undecided (singlePlayer untouched) until a room is
    // created or entered.
    Q_INVOKABLE void EnterMultiplayerCreationRoom();
};
