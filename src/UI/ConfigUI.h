#pragma once

#include "Language/TextTarget.h"
#include "engine/core/Component.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The settings screen's logic: shows the stored preferences on its controls
// and stores what the player changes. Placed in qml/components/ConfigUI.qml.
//
// In QML the type is ConfigUILogic (ConfigUI is the screen itself).
//
// Controls are set by Refresh() without running the handlers (whatever the
// QML binds them to), so opening the screen never writes a setting or plays
// a sound. The language switch is on for Portuguese; its choice is stored
// under "LANGUAGE", so the app starts in it next time.
class ConfigUI : public engine::Component {
    Q_OBJECT
    QML_NAMED_ELEMENT(ConfigUILogic)
    Q_PROPERTY(QQuickItem *onlineStickerToggle MEMBER onlineStickerToggle NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *vibrationToggle MEMBER vibrationToggle NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *soundToggle MEMBER soundToggle NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *soundSlider MEMBER soundSlider NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *languageToggle MEMBER languageToggle NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *versionText MEMBER versionText NOTIFY configChanged)

public:
    explicit ConfigUI(QObject *parent = nullptr);

    QPointer<QQuickItem> onlineStickerToggle;
    QPointer<QQuickItem> vibrationToggle;
    QPointer<QQuickItem> soundToggle;
    QPointer<QQuickItem> soundSlider;
    QPointer<QQuickItem> languageToggle;
    QPointer<QQuickItem> versionText;

    // Sets every control from the stored values (switches: `checked`,
    // slider: `value`) and the version label.
    Q_INVOKABLE void Refresh();

    Q_INVOKABLE void ToggleOnlineStickers(bool on);
    Q_INVOKABLE void ToggleVibration(bool on);
    Q_INVOKABLE void ToggleSound(bool on);
    Q_INVOKABLE void SlideSound(float value);
    Q_INVOKABLE void LanguageToggle(bool on);
    Q_INVOKABLE void CallWebPage(const QString &url);

    // Handler calls that changed something (ignored ones during Refresh
    // are not counted).
    int handledCount() const { return m_handled; }

signals:
    void configChanged();

protected:
    void onEnable() override;

private:
    // The controls' values, resolved once (switches: `checked`, slider:
    // `value`).
    void bindControls();
    bool m_bound = false;
    engine::ItemProperty<bool> m_stickersChecked;
    engine::ItemProperty<bool> m_vibrationChecked;
    engine::ItemProperty<bool> m_soundChecked;
    engine::ItemProperty<bool> m_languageChecked;
    engine::ItemProperty<qreal> m_soundValue;
    TextTarget m_versionText;
    bool ignoring();
    void toggleSound(bool on);

    bool m_refreshing = false;
    int m_handled = 0;
};
