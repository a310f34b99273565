#include "UI/ConfigUI.h"

#include "Language/LanguagesMng.h"
#include "Managers/AudioManager.h"
#include "Settings/SettingsSave.h"

#include "engine/core/Device.h"

#include <QQuickItem>

namespace {
const QString kPortuguese = QStringLiteral("PRT");
const QString kEnglish = QStringLiteral("ENG");
} // namespace

ConfigUI::ConfigUI(QObject *parent) : engine::Component(parent) {}

void ConfigUI::onEnable()
{
    Refresh();
}

void ConfigUI::Refresh()
{
    if (!device()) {
        return;
    }
    const SettingsSave &s = SettingsSave::of(*device());
    m_refreshing = true;
    auto setChecked = [](QQuickItem *toggle, bool on) {
        if (toggle) {
            toggle->setProperty("checked", on);
        }
    };
    setChecked(onlineStickerToggle, s.useOnlineStickers());
    setChecked(vibrationToggle, s.useVibration());
    setChecked(soundToggle, s.useSound());
    if (soundSlider) {
        soundSlider->setProperty("value", s.soundVolume());
    }
    setChecked(languageToggle, LanguagesMng::of(*device()).loadedLanguage() == kPortuguese);
    if (versionText) {
        versionText->setProperty("text", QStringLiteral("v") + engine::Platform::appVersion());
    }
    m_refreshing = false;
}

bool ConfigUI::ignoring()
{
    if (m_refreshing || !device()) {
        return true;
    }
    ++m_handled;
    return false;
}

void ConfigUI::toggleSound(bool on)
{
    if (AudioManager *audio = AudioManager::self(device())) {
        audio->PlayAudio(on ? AudioManager::ToggleOn : AudioManager::ToggleOff);
    }
}

void ConfigUI::ToggleOnlineStickers(bool on)
{
    if (ignoring()) {
        return;
    }
    SettingsSave::of(*device()).setUseOnlineStickers(on);
    toggleSound(on);
}

void ConfigUI::ToggleVibration(bool on)
{
    if (ignoring()) {
        return;
    }
    SettingsSave::of(*device()).setUseVibration(on);
    toggleSound(on);
}

void ConfigUI::ToggleSound(bool on)
{
    if (ignoring()) {
        return;
    }
    // Stored first, so turning sound on is heard and turning it off is not.
    SettingsSave::of(*device()).setUseSound(on);
    toggleSound(on);
}

void ConfigUI::SlideSound(float value)
{
    if (ignoring()) {
        return;
    }
    SettingsSave::of(*device()).setSoundVolume(value);
}

void ConfigUI::LanguageToggle(bool on)
{
    if (ignoring()) {
        return;
    }
    const QString &code = on ? kPortuguese : kEnglish;
    SettingsSave::of(*device()).setLanguage(code);
    LanguagesMng::of(*device()).ChangeLanguage(code);
    toggleSound(on);
}

void ConfigUI::CallWebPage(const QString &url)
{
    if (ignoring() || url.isEmpty()) {
        return;
    }
    if (AudioManager *audio = AudioManager::self(device())) {
        audio->PlayAudio(AudioManager::Click);
    }
    device()->platform().openUrl(url);
}
