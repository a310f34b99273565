#pragma once

#include "Data/Scene.h"
#include "UI/Dialog/DialogUI_SC.h"
#include "engine/core/Component.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The back action of a screen (the on-screen back control and the system
// back key both call CallBackButton).
class BackButton : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SceneNs::Scene sceneToGo MEMBER sceneToGo NOTIFY configChanged)
    Q_PROPERTY(bool masterButton MEMBER masterButton NOTIFY configChanged)
    Q_PROPERTY(DialogRecord *leaveRoomDialog MEMBER leaveRoomDialog NOTIFY configChanged)

public:
    explicit BackButton(QObject *parent = nullptr);

    Scene sceneToGo = Scene::Home;
    // The back action may move the whole room when pressed on the host.
    bool masterButton = false;
    // The confirmation asked before leaving (an authored dialog record): its
    // first button stays, its second leaves.
    QPointer<DialogRecord> leaveRoomDialog;

    Q_INVOKABLE void CallBackButton();
    // Asks to leave through the device's dialog host; the second button of
    // the dialog leaves.
    Q_INVOKABLE void LeaveRoom();
    // The leave action itself: home, and out of the room when in one.
    static void Leave(engine::Device &device);

signals:
    void configChanged();
};
