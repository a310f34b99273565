/*
 * Moves preferences between the settings store and the controls of a settings screen, and tracks
 * whether that screen is open, closing or closed. Refresh() writes stored values to the controls
 * while m_refreshing is set; the handlers go the other way and first ask ignoring() whether to
 * act. Close() merely starts the exit, and sheetVisibilityChanged() completes it when the sheet
 * turns invisible.
 */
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

void ConfigUI::setSheet(QQuickItem *sheet)
{
    if (m_sheet == sheet) {
        return;
    }
    // The old sheet's watch is dropped first, or its visibility changes would still reach
    // sheetVisibilityChanged() and could end a close.
    QObject::disconnect(m_sheetWatch);
    m_sheet = sheet;
    if (sheet) {
        m_sheetWatch = connect(sheet, &QQuickItem::visibleChanged, this, &ConfigUI::sheetVisibilityChanged);
    }
    emit configChanged();
}

void ConfigUI::Open()
{
    // A call during the exit passes this test and clears m_closing, so the sheet's later hiding no
    // longer marks the screen as closed.
    if (m_open && !m_closing) {
        return;
    }
    m_open = true;
    m_closing = false;
    emit openChanged();
    Refresh();
}

void ConfigUI::Close()
{
    if (!m_open || m_closing) {
        return;
    }
    m_closing = true;
    emit openChanged();
    if (AudioManager *audio = device() ? AudioManager::self(device()) : nullptr) {
        audio->PlayAudio(AudioManager::Click);
    }
    // Each exit deactivates its own element when it ends; the sheet's is the
    // end of the screen.
    if (sheetAnimation) {
        sheetAnimation->Disable();
    }
    if (backdropAnimation) {
        backdropAnimation->Disable();
    }
    // With no exit animation to hide the sheet, it is hidden here; its visibility signal then
    // completes the close.
    if (!sheetAnimation && m_sheet) {
        m_sheet->setVisible(false);
    }
}

void ConfigUI::sheetVisibilityChanged()
{
    // The sheet hides when its exit ends (or the screen goes): the screen is
    // closed, and its parts stand ready for the next opening.
    if (!m_closing || !m_sheet || m_sheet->isVisible()) {
        return;
    }
    // Both flags are cleared before the signal and setVisible(), as these can change the sheet's
    // visibility and enter this method again; the m_closing test ends such a nested call.
    m_closing = false;
    m_open = false;
    emit openChanged();
    m_sheet->setVisible(true);
    if (backdrop) {
        backdrop->setVisible(true);
    }
}

void ConfigUI::bindControls()
{
    // Controls must be assigned before the first Refresh() that finds a device, because later
    // calls return here.
    if (m_bound) {
        return;
    }
    m_bound = true;
    const QString owner = QStringLiteral("ConfigUI");
    m_stickersChecked.bind(onlineStickerToggle, "checked", log(), owner);
    m_vibrationChecked.bind(vibrationToggle, "checked", log(), owner);
    m_soundChecked.bind(soundToggle, "checked", log(), owner);
    m_languageChecked.bind(languageToggle, "checked", log(), owner);
    m_soundValue.bind(soundSlider, "value", log(), owner);
    m_versionText.bind(versionText, log(), owner);
}

void ConfigUI::Refresh()
{
    if (!device()) {
        return;
    }
    const SettingsSave &s = SettingsSave::of(*device());
    // Setting a control can fire its QML handler, which calls back into this class. The flag has
    // to cover all the set() calls, or showing a stored value would store it again and play a
    // sound.
    m_refreshing = true;
    bindControls();
    m_stickersChecked.set(s.useOnlineStickers());
    m_vibrationChecked.set(s.useVibration());
    m_soundChecked.set(s.useSound());
    m_soundValue.set(s.soundVolume());
    // Any loaded language other than "PRT" shows the switch as off.
    m_languageChecked.set(LanguagesMng::of(*device()).loadedLanguage() == kPortuguese);
    // An app version of 1.2 is shown as "v1.2".
    m_versionText.set(QStringLiteral("v") + engine::Platform::appVersion());
    m_refreshing = false;
}

// Has a side effect: a call that is not ignored is counted, so a handler should ask once. A false
// result also guarantees a device, which the handlers then dereference without a check.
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
    // On gives "PRT" and off gives "ENG". The code is stored for the next start and also applied
    // to the running app.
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
