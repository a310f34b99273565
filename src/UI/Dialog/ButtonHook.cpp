/*
 * Connects C++ actions to QML buttons, which are recognised by their signal rather than their
 * type, and finds such buttons in an item tree.
 */
#include "UI/Dialog/ButtonHook.h"

#include <QQuickItem>

ButtonHook::ButtonHook(QObject *button, std::function<void()> action) : QObject(button), m_action(std::move(action)) {}

bool ButtonHook::hasClicked(const QObject *object)
{
    // The signature must match exactly: a MouseArea's clicked signal carries a mouse event, so it
    // does not count.
    return object && object->metaObject()->indexOfSignal("clicked()") >= 0;
}

ButtonHook *ButtonHook::attach(QObject *button, std::function<void()> action)
{
    if (!hasClicked(button)) {
        return nullptr;
    }
    auto *hook = new ButtonHook(button, std::move(action));
    // The button's class is unknown at compile time, so the connection is made by signature
    // string.
    QObject::connect(button, SIGNAL(clicked()), hook, SLOT(fire()));
    return hook;
}

void ButtonHook::fire()
{
    if (m_action) {
        // The action may destroy the button (and this hook with it).
        auto action = m_action;
        action();
    }
}

namespace dialogbuttons {

// Walks depth first, listing a parent before its children, and also looks inside buttons. The item
// must not be null; buttonsUnder() checks the root.
static void collect(QQuickItem *item, QList<QQuickItem *> &out)
{
    if (ButtonHook::hasClicked(item)) {
        out.append(item);
    }
    for (QQuickItem *child : item->childItems()) {
        collect(child, out);
    }
}

QList<QQuickItem *> buttonsUnder(QQuickItem *root)
{
    QList<QQuickItem *> out;
    if (root) {
        collect(root, out);
    }
    return out;
}

} // namespace dialogbuttons
