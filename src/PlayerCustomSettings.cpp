/*
 * Keeps the local player's settings in a table and changes single entries in the tables of others.
 * Both ways take their key from keyOf, so they write the same names. The overload with a device
 * finds the player in the room, then leaves the change to the other overload and publishes through
 * a callback.
 */
#include "PlayerCustomSettings.h"

#include "Connection/RoomConnection.h"
#include "engine/core/Device.h"

#include <QMetaEnum>

PlayerCustomSettings &PlayerCustomSettings::of(engine::Device &device)
{
    return device.service<PlayerCustomSettings>();
}

QString PlayerCustomSettings::keyOf(SettingName name)
{
    // The key is the enum member's own name, so renaming a member changes the key that is
    // published.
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

bool PlayerCustomSettings::SetOtherPlayerSetting(engine::Device &device, int actorNumber, SettingName settingName,
                                                 const QVariant &value)
{
    RoomConnection *room = RoomConnection::find(&device);
    const auto player = room ? room->player(actorNumber) : std::nullopt;
    // No room and no such player both end as an empty optional.
    if (!player) {
        return false;
    }
    QVariantMap properties = RoomConnection::toVariantMap(player->properties);
    bool published = false;
    // The callback runs before this call returns, so it can capture the locals by reference and
    // set published in time.
    SetOtherPlayerSetting(properties, settingName, value,
                          [&](const QVariantMap &table) { published = room->setPlayerProperties(actorNumber, table); });
    return published;
}
