#pragma once

#include "engine/core/Component.h"

#include <QPointer>
#include <QQmlComponent>
#include <QtQml/qqmlregistration.h>

// Makes sure the device's one persistent background exists: every scene
// carries it (through PersistentSingletons), the first one creates the
// background in the device's background layer and later scenes find it
// there, so every screen draws on the same backdrop.
class SharedBackground : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlComponent *background MEMBER background NOTIFY configChanged)

public:
    explicit SharedBackground(QObject *parent = nullptr) : engine::Component(parent) {}

    // Template of the background; its root carries a `Background` component.
    QPointer<QQmlComponent> background;

    // The background living in the device's background layer, or null.
    static QQuickItem *existing(engine::Device &device);

signals:
    void configChanged();

protected:
    void awake() override;
};
