#pragma once

#include "engine/core/Component.h"

#include <QtQml/qqmlregistration.h>

// Link buttons: each opens its own address in the device's browser.
class SocialMediaUI : public engine::Component {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit SocialMediaUI(QObject *parent = nullptr) : engine::Component(parent) {}

    Q_INVOKABLE void CallWebPage(const QString &url);
};
