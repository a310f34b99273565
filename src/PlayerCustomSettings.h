#pragma once

#include <QObject>
#include <QVariantMap>

#include <functional>

namespace engine {
class Device;
}

// The local player's room properties on one device, kept until overwritten;
// the joining flow publishes the whole table as the player's properties.
class PlayerCustomSettings : public QObject {
    Q_OBJECT

public:
    enum SettingName { Guest = 0, Points = 1 };
    Q_ENUM(SettingName)

    explicit PlayerCustomSettings(engine::Device &) {}
    static PlayerCustomSettings &of(engine::Device &device);

    // The property key of a setting: the member's name ("Guest", "Points").
    static QString keyOf(SettingName name);

    // Replaces or adds the entry; does not publish.
    void SetSetting(SettingName settingName, const QVariant &value);
    // Replaces or adds the entry in another player's own table and publishes
    // that table for that player at once (publish is the room's "set this
    // player's properties").
    static void SetOtherPlayerSetting(QVariantMap &playerProperties, SettingName settingName, const QVariant &value,
                                      const std::function<void(const QVariantMap &)> &publish);

    // The same for a player of the room this device is in: that player's
    // table as the room knows it, with the entry replaced, published through
    // the room (the service decides who may write another's table). False
    // outside a room or when the player is not in it.
    static bool SetOtherPlayerSetting(engine::Device &device, int actorNumber, SettingName settingName,
                                      const QVariant &value);

    const QVariantMap &hash() const { return m_hash; }

private:
    QVariantMap m_hash;
};
