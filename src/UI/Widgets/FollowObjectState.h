#pragma once

#include "engine/core/Component.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

// Shows its object while the target shows; removes it when the target is gone.
class FollowObjectState : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit FollowObjectState(QObject *parent = nullptr) : engine::Component(parent) { setWantsUpdate(true); }

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *t);

signals:
    void targetChanged();

protected:
    void update() override;

private:
    QPointer<QQuickItem> m_target;
    bool m_hadTarget = false;
};
