#pragma once

#include "engine/core/Component.h"

#include <QtQml/qqmlregistration.h>

// A spinner: turns its object by `speed` degrees per second of game time
// (positive = clockwise on screen).
class Rotate : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double speed MEMBER speed NOTIFY configChanged)

public:
    explicit Rotate(QObject *parent = nullptr) : engine::Component(parent) { setWantsUpdate(true); }

    double speed = 180.0;

signals:
    void configChanged();

protected:
    void update() override;
};
