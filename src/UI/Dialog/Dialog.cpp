#include "UI/Dialog/Dialog.h"

#include "UI/Dialog/ButtonHook.h"

#include "Language/TextMeshProID.h"
#include "Managers/AudioManager.h"

#include "engine/core/Device.h"

#include <QQuickItem>

Dialog::Dialog(QObject *parent) : engine::Component(parent) {}

void Dialog::Setup(const QString &displayedText, const QUrl &signSprite, const QColor &spriteColor, double delay,
                   Action onButton1Press, const QString &option1Text, Action onButton2Press, const QString &option2Text,
                   const QVariant &customButton1Material, const QVariant &customButton2Material)
{
    if (textUI) {
        textUI->setProperty("text", TextMeshProID::convertForItem(displayedText, textUI));
    }
    interactionDelay = delay;
    if (sign) {
        sign->setProperty("source", signSprite);
        sign->setProperty("color", spriteColor);
    }
    lockButtons();

    if (option1) {
        option1->setVisible(!option1Text.isEmpty());
    }
    if (option2) {
        option2->setVisible(!option2Text.isEmpty());
    }
    if (option1TextUI) {
        option1TextUI->setProperty("text", option1Text);
    }
    if (option2TextUI) {
        option2TextUI->setProperty("text", option2Text);
    }
    m_action1 = std::move(onButton1Press);
    m_action2 = std::move(onButton2Press);
    applyMaterial(option1, customButton1Material);
    applyMaterial(option2, customButton2Material);
    Show();
}

void Dialog::Setup(const QString &displayedText, const QUrl &signSprite, const QColor &spriteColor, double delay,
                   const QString &optionText)
{
    Setup(displayedText, signSprite, spriteColor, delay, Action{}, optionText, Action{}, QString());
}

void Dialog::Setup(const QString &displayedText, const QUrl &signSprite, const QColor &spriteColor, double delay,
                   Action onButton1Press, const QString &option1Text, const QString &option2Text)
{
    Setup(displayedText, signSprite, spriteColor, delay, std::move(onButton1Press), option1Text, Action{}, option2Text);
}

void Dialog::applyMaterial(QQuickItem *button, const QVariant &material)
{
    if (!button || !material.isValid() || material.isNull()) {
        return;
    }
    if (material.canConvert<QVariantMap>() && material.typeId() != QMetaType::QString) {
        const QVariantMap m = material.toMap();
        if (m.contains(QStringLiteral("colorStart"))) {
            button->setProperty("colorStart", m.value(QStringLiteral("colorStart")));
        }
        if (m.contains(QStringLiteral("colorEnd"))) {
            button->setProperty("colorEnd", m.value(QStringLiteral("colorEnd")));
        }
        return;
    }
    const QColor c = material.value<QColor>();
    if (c.isValid()) {
        button->setProperty("colorStart", c);
        button->setProperty("colorEnd", c);
    }
}

void Dialog::lockButtons()
{
    for (QQuickItem *b : dialogbuttons::buttonsUnder(item())) {
        dialogbuttons::setPressable(b, false);
    }
    setLocked(true);
    scheduler().stopTimer(m_unlock);
    m_unlock = after(interactionDelay, [this] {
        for (QQuickItem *b : dialogbuttons::buttonsUnder(item())) {
            dialogbuttons::setPressable(b, true);
        }
        setLocked(false);
    });
}

void Dialog::setLocked(bool locked)
{
    if (m_locked != locked) {
        m_locked = locked;
        emit lockedChanged();
    }
}

void Dialog::SetText(const QString &text)
{
    if (textUI) {
        textUI->setProperty("text", text);
    }
}

void Dialog::Show()
{
    // Shown again while hiding (a reused dialog): the pending removal would
    // take the dialog away again, so it is dropped.
    if (m_remove) {
        scheduler().stopTimer(m_remove);
        m_remove = {};
    }
    if (m_hiding) {
        m_hiding = false;
        emit hidingChanged();
    }
    if (panel) {
        panel->setOpacity(0.0);
        tweenOpacity(panel, kBackdropOpacity, showHideAnimationDuration);
    }
    if (card) {
        card->setScale(0.0);
        tweenScale(card, 1.0, showHideAnimationDuration);
    }
}

void Dialog::Hide(bool destroy)
{
    if (onHide) {
        onHide();
    }
    if (!m_hiding) {
        m_hiding = true;
        emit hidingChanged();
    }
    if (panel) {
        tweenOpacity(panel, 0.0, showHideAnimationDuration);
    }
    if (card) {
        tweenScale(card, 0.0, showHideAnimationDuration);
    }
    // A repeated hide does not postpone the removal the first one set.
    if (m_remove) {
        return;
    }
    m_remove = after(showHideAnimationDuration + kRemoveDelay, [this, destroy] {
        m_remove = {};
        emit hidden();
        if (destroy) {
            device()->destroyObject(item() ? static_cast<QObject *>(item()) : this);
        } else if (item()) {
            m_hiding = false;
            emit hidingChanged();
            item()->setVisible(false);
        }
    });
}

void Dialog::PressOption(int option)
{
    QQuickItem *button = option == 1 ? option1.data() : option == 2 ? option2.data() : nullptr;
    if (m_locked || m_hiding || !button || !button->isVisible()) {
        return;
    }
    if (AudioManager *audio = AudioManager::self(device())) {
        audio->PlayAudio(AudioManager::Click);
    }
    const Action action = option == 1 ? m_action1 : m_action2;
    if (action) {
        action();
    }
    Hide(true);
}

void Dialog::BackdropTapped()
{
    if (m_locked || m_hiding || visibleButtonCount() > 0) {
        return;
    }
    Hide(true);
}

int Dialog::visibleButtonCount() const
{
    int n = 0;
    for (const QQuickItem *b : {option1.data(), option2.data()}) {
        if (b && b->isVisible()) {
            ++n;
        }
    }
    return n;
}

QString Dialog::message() const
{
    return textUI ? textUI->property("text").toString() : QString();
}
