/*
 * Declares a component with one flag per platform, settable from QML and read by start(), so a
 * flag changed afterwards has no effect on its own.
 */
#pragma once

#include "engine/core/Component.h"

#include <QtQml/qqmlregistration.h>

// Hides its object on the chosen platforms.
class Disabler : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool iosDisable MEMBER iosDisable NOTIFY configChanged)
    Q_PROPERTY(bool androidDisable MEMBER androidDisable NOTIFY configChanged)
    Q_PROPERTY(bool webGL MEMBER webGL NOTIFY configChanged)

public:
    explicit Disabler(QObject *parent = nullptr) : engine::Component(parent) {}

    // With all flags false nothing is hidden.
    bool iosDisable = false;
    bool androidDisable = false;
    bool webGL = false;

signals:
    void configChanged();

protected:
    void start() override;
};
