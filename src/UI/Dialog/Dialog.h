#pragma once

#include "Language/TextTarget.h"
#include "UI/Dialog/DialogMotion.h"
#include "engine/core/Component.h"

#include <QColor>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#ifndef Q_MOC_RUN
#include <functional>
#endif

// One ordinary dialog: a box (`card`) over a backdrop (`panel`), a message,
// a sign and up to two option buttons. Placed on the root item of a dialog
// template (qml/components/dialogs/DialogBox.qml).
//
// Every option button closes its dialog when pressed, after running the
// caller's action. For a short while after opening (interactionDelay) no
// button of the dialog can be pressed, so a tap meant for the screen behind
// cannot answer a dialog that just appeared. A dialog without buttons is
// closed by a tap on its backdrop.
class Dialog : public engine::Component {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double showHideAnimationDuration MEMBER showHideAnimationDuration NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *card MEMBER card NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *textUI MEMBER textUI NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *sign MEMBER sign NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *panel MEMBER panel NOTIFY configChanged)
    Q_PROPERTY(double interactionDelay MEMBER interactionDelay NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *option1 MEMBER option1 NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *option2 MEMBER option2 NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *option1TextUI MEMBER option1TextUI NOTIFY configChanged)
    Q_PROPERTY(QQuickItem *option2TextUI MEMBER option2TextUI NOTIFY configChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
    Q_PROPERTY(bool hiding READ hiding NOTIFY hidingChanged)

public:
    using Action = std::function<void()>;
    static constexpr double kBackdropOpacity = dialogmotion::kBackdropOpacity;
    static constexpr double kRemoveDelay = dialogmotion::kRemoveDelay;

    explicit Dialog(QObject *parent = nullptr);

    double showHideAnimationDuration = 0.3;
    QPointer<QQuickItem> card;
    QPointer<QQuickItem> textUI;
    QPointer<QQuickItem> sign;
    QPointer<QQuickItem> panel;
    double interactionDelay = 0.0;
    QPointer<QQuickItem> option1;
    QPointer<QQuickItem> option2;
    QPointer<QQuickItem> option1TextUI;
    QPointer<QQuickItem> option2TextUI;
    // Run when the dialog starts to hide.
    Action onHide;

    // Full form: fills the dialog and shows it.
    void Setup(const QString &displayedText, const QUrl &signSprite, const QColor &spriteColor, double delay,
               Action onButton1Press, const QString &option1Text, Action onButton2Press, const QString &option2Text,
               const QVariant &customButton1Material = {}, const QVariant &customButton2Material = {});
    // One button, which closes the dialog.
    void Setup(const QString &displayedText, const QUrl &signSprite, const QColor &spriteColor, double delay,
               const QString &optionText);
    // Two buttons: the first runs its action, the second only closes.
    void Setup(const QString &displayedText, const QUrl &signSprite, const QColor &spriteColor, double delay,
               Action onButton1Press, const QString &option1Text, const QString &option2Text);

    // Replaces the message as written (no line-break conversion).
    Q_INVOKABLE void SetText(const QString &text);
    Q_INVOKABLE void Show();
    Q_INVOKABLE void Hide(bool destroy = true);

    // What a press of option 1 or 2 does (the template's buttons call it;
    // tests press through it too): nothing while locked or hidden.
    Q_INVOKABLE void PressOption(int option);
    // A tap on the backdrop: closes a dialog that shows no button.
    Q_INVOKABLE void BackdropTapped();

    bool locked() const { return m_locked; }
    bool hiding() const { return m_hiding; }
    int visibleButtonCount() const;
    QString message() const;

signals:
    void configChanged();
    void lockedChanged();
    void hidingChanged();
    void hidden();

private:
    // The authored items' properties the dialog fills, resolved once.
    struct ButtonLook {
        engine::ItemProperty<QColor> colorStart;
        engine::ItemProperty<QColor> colorEnd;
    };
    void bindItems();
    void applyMaterial(ButtonLook &look, const QVariant &material);
    bool m_bound = false;
    TextTarget m_text;
    TextTarget m_option1Text;
    TextTarget m_option2Text;
    engine::ItemProperty<QUrl> m_signSource;
    engine::ItemProperty<QColor> m_signColor;
    ButtonLook m_option1Look;
    ButtonLook m_option2Look;
    void lockButtons();
    void setLocked(bool locked);

    Action m_action1;
    Action m_action2;
    bool m_locked = false;
    bool m_hiding = false;
    engine::TimerHandle m_unlock;
    engine::TimerHandle m_remove;
};
