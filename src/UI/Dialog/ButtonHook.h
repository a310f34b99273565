#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QQuickItem;

// Runs a C++ action whenever a QML button (any item with a clicked()
// signal) is clicked; lives as a child of the button and goes with it.
class ButtonHook : public QObject {
    Q_OBJECT

public:
    // Returns the hook, or null (and connects nothing) when the object has
    // no clicked() signal.
    static ButtonHook *attach(QObject *button, std::function<void()> action);
    static bool hasClicked(const QObject *object);

public slots:
    void fire();

private:
    ButtonHook(QObject *button, std::function<void()> action);
    std::function<void()> m_action;
};

namespace dialogbuttons {
// Every item under root (root included) that is a button.
QList<QQuickItem *> buttonsUnder(QQuickItem *root);
} // namespace dialogbuttons
