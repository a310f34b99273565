/*
 * Reads and writes typed preferences straight in the device's store, with no copy held here. A
 * setter reads the old value, writes, saves and then signals, so receivers already read the new
 * value. The boolean setters share SaveBool, and notifyKey picks the signal that belongs to the
 * key.
 */
#include "Settings/SettingsSave.h"

#include "engine/core/Device.h"

#include <QQmlEngine>

SettingsSave::SettingsSave(engine::Device &device) : m_device(device) {}

SettingsSave &SettingsSave::of(engine::Device &device)
{
    return device.service<SettingsSave>();
}

bool SettingsSave::GetBool(const QString &key) const
{
    if (!m_device.store().hasKey(key)) {
        return true;
    }
    return m_device.store().getInt(key, 1) == 1;
}

void SettingsSave::SaveBool(const QString &key, bool value)
{
    // Both facts are read before setInt, which creates the key and replaces the value.
    const bool before = GetBool(key);
    const bool hadKey = m_device.store().hasKey(key);
    m_device.store().setInt(key, value ? 1 : 0);
    Save();
    // The first write of a key signals even if nothing seems to change: storing true under an
    // absent key has before equal to value, but hadKey is false.
    if (!hadKey || before != value) {
        notifyKey(key);
    }
}

void SettingsSave::Save()
{
    m_device.store().save();
}

void SettingsSave::setUseOnlineStickers(bool on)
{
    SaveBool(kUseOnlineStickers, on);
}
void SettingsSave::setUseVibration(bool on)
{
    SaveBool(kUseVibration, on);
}
void SettingsSave::setUseSound(bool on)
{
    SaveBool(kUseSound, on);
}

float SettingsSave::soundVolume() const
{
    return static_cast<float>(m_device.store().getFloat(kSoundVolume, 1.0));
}

void SettingsSave::setSoundVolume(float volume)
{
    const float before = soundVolume();
    m_device.store().setFloat(kSoundVolume, volume);
    Save();
    if (before != volume) {
        emit soundVolumeChanged();
    }
}

QString SettingsSave::language() const
{
    return m_device.store().getString(kLanguage, kDefaultLanguage);
}

void SettingsSave::setLanguage(const QString &code)
{
    const QString before = language();
    m_device.store().setString(kLanguage, code);
    Save();
    if (before != code) {
        emit languageChanged();
    }
}

// A key other than these three is stored by SaveBool without a signal.
void SettingsSave::notifyKey(const QString &key)
{
    if (key == kUseOnlineStickers) {
        emit useOnlineStickersChanged();
    } else if (key == kUseVibration) {
        emit useVibrationChanged();
    } else if (key == kUseSound) {
        emit useSoundChanged();
    }
}
