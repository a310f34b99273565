#include "PlayerCustomSettings.h"

#include "engine/core/Device.h"

#include <QMetaEnum>

PlayerCustomSettings &PlayerCustomSettings::of(engine::Device &device)
{
    return device.service<PlayerCustomSettings>();
}

QString PlayerCustomSettings::keyOf(SettingName name)
{
    return QString::fromLatin1(QMetaEnum::fromType<SettingName>().valueToKey(name));
}

void PlayerCustomSettings::SetSetting(SettingName settingName, const QVariant &value)
{
    m_hash.insert(keyOf(settingName), value);
}

void PlayerCustomSettings::SetOtherPlayerSetting(QVariantMap &playerProperties, SettingName settingName,
                                                 const QVariant &value,
                                                 const std::function<void(const QVariantMap &)> &publish)
{
    playerProperties.insert(keyOf(settingName), value);
    if (publish) {
        publish(playerProperties);
    }
}
