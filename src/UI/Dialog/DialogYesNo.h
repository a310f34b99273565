#pragma once

#include "engine/core/Component.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#ifndef Q_MOC_RUN
#include <functional>
#endif

// A pair of yes/no buttons on a screen; code adds what each one does.
//
//   Item { PillButton { id: yes } PillButton { id: no }
//          DialogYesNo { yesButton: yes; noButton: no } }
class DialogYesNo : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *yesButton MEMBER yesButton NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *noButton MEMBER noButton NOTIFY configChanged)

public:
    explicit DialogYesNo(QObject *parent = nullptr);

    QPointer<QQuickItem> yesButton;
    QPointer<QQuickItem> noButton;

    // Adds the action to the button's press; an absent action adds nothing.
    void SetYesButton(std::function<void()> onCalled);
    void SetNoButton(std::function<void()> onCalled);

signals:
    void configChanged();
};
