#pragma once

#include "engine/core/Component.h"

#include <QtQml/qqmlregistration.h>

// Keeps its object across scene changes by moving it to the device's
// background layer, behind every scene.
class Background : public engine::Component {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit Background(QObject *parent = nullptr) : engine::Component(parent) {}

protected:
    void start() override;
};
