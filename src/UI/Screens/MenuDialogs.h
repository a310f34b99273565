#pragma once

#include <QString>

#include <functional>

class QObject;

namespace engine {
class Device;
}

// The menus' way into the dialog host.
namespace MenuDialogs {

// A warning with only a message (a text id) and no buttons.
void ShowWarning(engine::Device &device, const QString &textId);
// An authored dialog record with the actions of its two buttons.
void ShowDialog(engine::Device &device, QObject *record, std::function<void()> onButton1,
                std::function<void()> onButton2);

} // namespace MenuDialogs
