#pragma once

#include "Language/TextTarget.h"
#include "engine/core/Component.h"

#include "UI/Animation/SimpleAnimation.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The settings screen's logic: shows the stored preferences on its controls
// and stores what the player changes. Placed in qml/components/ConfigUI.qml.
//
// In QML the type is ConfigUILogic (ConfigUI is the screen itself).
//
// It also holds whether the screen is open: Open() shows it (the screen
// binds its visibility to isOpen, and the sheet and backdrop play their
// entrance); Close() plays the click and their exit animations, and the
// screen counts as closed once the sheet is gone, ready to open again.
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
    Q_PROPERTY(QQuickItem *sheet READ sheet WRITE setSheet NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *backdrop MEMBER backdrop NOTIFY configChanged)
    Q_PROPERTY(SimpleAnimation *sheetAnimation MEMBER sheetAnimation NOTIFY configChanged)
    Q_PROPERTY(SimpleAnimation *backdropAnimation MEMBER backdropAnimation NOTIFY configChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
    Q_PROPERTY(bool closing READ closing NOTIFY openChanged)

public:
    explicit ConfigUI(QObject *parent = nullptr);

    QPointer<QQuickItem> onlineStickerToggle;
    QPointer<QQuickItem> vibrationToggle;
    QPointer<QQuickItem> soundToggle;
    QPointer<QQuickItem> soundSlider;
    QPointer<QQuickItem> languageToggle;
    QPointer<QQuickItem> versionText;
    // The panel and the shade behind it, and their entrance and exit.
    QPointer<QQuickItem> backdrop;
    QPointer<SimpleAnimation> sheetAnimation;
    QPointer<SimpleAnimation> backdropAnimation;

    QQuickItem *sheet() const { return m_sheet; }
    void setSheet(QQuickItem *sheet);
    bool isOpen() const { return m_open; }
    bool closing() const { return m_closing; }

    // Opens the screen with the stored values shown (nothing when open).
    Q_INVOKABLE void Open();
    // Slides the screen away (nothing when closed or already closing).
    Q_INVOKABLE void Close();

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
    void openChanged();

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

    void sheetVisibilityChanged();

    bool m_refreshing = false;
    int m_handled = 0;
    QPointer<QQuickItem> m_sheet;
    QMetaObject::Connection m_sheetWatch;
    bool m_open = false;
    bool m_closing = false;
};
