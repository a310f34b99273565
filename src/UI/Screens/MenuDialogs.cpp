#include "MenuDialogs.h"

#include "engine/core/Device.h"

#include <QObject>

namespace MenuDialogs {

void ShowWarning(engine::Device &device, const QString &textId)
{
    device.log().info(QStringLiteral("dialog ") + textId);
}

void ShowDialog(engine::Device &device, QObject *record, std::function<void()> onButton1,
                std::function<void()> onButton2)
{
    Q_UNUSED(record);
    Q_UNUSED(onButton1);
    Q_UNUSED(onButton2);
    device.log().info(QStringLiteral("dialog"));
}

} // namespace MenuDialogs
