#pragma once

#include "engine/core/Component.h"

#include <QPointer>
#include <QQmlComponent>
#include <QtQml/qqmlregistration.h>

// Placed in scenes to make sure a persistent singleton exists on this
// device: creates `singleton` in the persistent layer when there is none yet
// and gives its network view the singleton's fixed identity.
class CreateSingletonOnAwake : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlComponent *singleton MEMBER singleton NOTIFY singletonChanged)
    Q_PROPERTY(SingletonType type MEMBER type NOTIFY typeChanged)

public:
    // ServicesMng: the services host (analytics start-up and the services
    // beside it); AdsMng: the advertising component. Neither has a network
    // view.
    enum SingletonType { GameMng = 0, UltraMng = 1, ServicesMng = 2, AdsMng = 3 };
    Q_ENUM(SingletonType)

    using engine::Component::Component;

    QQmlComponent *singleton = nullptr;
    SingletonType type = GameMng;

    // Registry keys of the two singletons.
    static QString keyFor(SingletonType type);

signals:
    void singletonChanged();
    void typeChanged();

protected:
    void awake() override;
};
