#pragma once

#include "engine/core/Device.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace engine {
class Device;
}

// The player's preferences, typed, over the device's key-value store. Every
// setter writes through and flushes the store at once, so a preference
// survives the app being killed right after it was changed. Booleans are
// stored as the integers 1 and 0 and read as true only for exactly 1; an
// absent key reads as its default.
class SettingsSave : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool useOnlineStickers READ useOnlineStickers WRITE setUseOnlineStickers NOTIFY useOnlineStickersChanged)
    Q_PROPERTY(bool useVibration READ useVibration WRITE setUseVibration NOTIFY useVibrationChanged)
    Q_PROPERTY(bool useSound READ useSound WRITE setUseSound NOTIFY useSoundChanged)
    Q_PROPERTY(float soundVolume READ soundVolume WRITE setSoundVolume NOTIFY soundVolumeChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)

public:
    static inline const QString kUseOnlineStickers = QStringLiteral("USE_ONLINE_STICKERS");
    static inline const QString kUseVibration = QStringLiteral("USE_VIBRATION");
    static inline const QString kUseSound = QStringLiteral("USE_SOUND");
    static inline const QString kSoundVolume = QStringLiteral("SOUND_VOLUME");
    static inline const QString kLanguage = QStringLiteral("LANGUAGE");
    static inline const QString kDefaultLanguage = QStringLiteral("PRT");

    explicit SettingsSave(engine::Device &device);
    static SettingsSave *create(QQmlEngine *qml, QJSEngine *)
    {
        return engine::Device::qmlSingleton<SettingsSave>(qml);
    }
    static SettingsSave &of(engine::Device &device);

    bool useOnlineStickers() const { return GetBool(kUseOnlineStickers); }
    void setUseOnlineStickers(bool on);
    bool useVibration() const { return GetBool(kUseVibration); }
    void setUseVibration(bool on);
    bool useSound() const { return GetBool(kUseSound); }
    void setUseSound(bool on);
    float soundVolume() const;
    void setSoundVolume(float volume);
    QString language() const;
    void setLanguage(const QString &code);

    // Any key read as a bool by the same rule (absent: true; true only for 1).
    Q_INVOKABLE bool GetBool(const QString &key) const;
    // Writes 1 or 0 under the key and flushes.
    Q_INVOKABLE void SaveBool(const QString &key, bool value);
    Q_INVOKABLE void Save();

signals:
    void useOnlineStickersChanged();
    void useVibrationChanged();
    void useSoundChanged();
    void soundVolumeChanged();
    void languageChanged();

private:
    void notifyKey(const QString &key);

    engine::Device &m_device;
};
