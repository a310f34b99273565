/*
 * Fills a reusable dialog box, shows it, and turns button presses into the caller's actions. The
 * Setup() overloads end in the full form, which binds the items, writes the content, locks the
 * buttons for a delay and calls Show(). PressOption() runs the chosen action and then hides the
 * dialog, while BackdropTapped() hides one without visible buttons. The m_locked and m_hiding
 * flags gate both kinds of tap, and the m_remove timer links Hide() with a later Show().
 */
#include "UI/Dialog/Dialog.h"

#include "UI/Dialog/ButtonHook.h"

#include "Managers/AudioManager.h"

#include "engine/core/Device.h"

#include <QQuickItem>

Dialog::Dialog(QObject *parent) : engine::Component(parent) {}

void Dialog::bindItems()
{
    // Binding happens once, on the first Setup() or SetText(), so the template's items must be
    // assigned before that.
    if (m_bound) {
        return;
    }
    m_bound = true;
    const QString owner = QStringLiteral("Dialog");
    m_text.bind(textUI, log(), owner);
    m_option1Text.bind(option1TextUI, log(), owner);
    m_option2Text.bind(option2TextUI, log(), owner);
    if (sign) {
        m_signSource.bind(sign, "source", log(), owner);
        m_signColor.bind(sign, "color", log(), owner);
    }
    for (auto [button, look] : {std::pair{option1.data(), &m_option1Look}, std::pair{option2.data(), &m_option2Look}}) {
        if (button) {
            look->colorStart.bindIfPresent(button, "colorStart", log(), owner);
            look->colorEnd.bindIfPresent(button, "colorEnd", log(), owner);
        }
    }
}

void Dialog::Setup(const QString &displayedText, const QUrl &signSprite, const QColor &spriteColor, double delay,
                   Action onButton1Press, const QString &option1Text, Action onButton2Press, const QString &option2Text,
                   const QVariant &customButton1Material, const QVariant &customButton2Material)
{
    bindItems();
    m_text.setConverted(displayedText);
    // Must come before lockButtons(), which reads interactionDelay to time the unlock.
    interactionDelay = delay;
    m_signSource.set(signSprite);
    m_signColor.set(spriteColor);
    lockButtons();

    // An empty label hides its button, and PressOption() refuses a hidden button, so an action
    // passed with an empty label does not run through it.
    if (option1) {
        option1->setVisible(!option1Text.isEmpty());
    }
    if (option2) {
        option2->setVisible(!option2Text.isEmpty());
    }
    m_option1Text.set(option1Text);
    m_option2Text.set(option2Text);
    m_action1 = std::move(onButton1Press);
    m_action2 = std::move(onButton2Press);
    applyMaterial(m_option1Look, customButton1Material);
    applyMaterial(m_option2Look, customButton2Material);
    Show();
}

void Dialog::Setup(const QString &displayedText, const QUrl &signSprite, const QColor &spriteColor, double delay,
                   const QString &optionText)
{
    // The empty second label hides button 2, and the empty first action leaves button 1 with
    // nothing to do but close the dialog.
    Setup(displayedText, signSprite, spriteColor, delay, Action{}, optionText, Action{}, QString());
}

void Dialog::Setup(const QString &displayedText, const QUrl &signSprite, const QColor &spriteColor, double delay,
                   Action onButton1Press, const QString &option1Text, const QString &option2Text)
{
    Setup(displayedText, signSprite, spriteColor, delay, std::move(onButton1Press), option1Text, Action{}, option2Text);
}

// Recolors a button's gradient from a map or a single color. An invalid or null value leaves the
// current look alone.
void Dialog::applyMaterial(ButtonLook &look, const QVariant &material)
{
    if (!material.isValid() || material.isNull()) {
        return;
    }
    // A map may carry just one of the two keys, and the other end then keeps its color. A string
    // such as "red" is kept out of this branch and read below as one color for both ends.
    if (material.canConvert<QVariantMap>() && material.typeId() != QMetaType::QString) {
        const QVariantMap m = material.toMap();
        if (m.contains(QStringLiteral("colorStart"))) {
            look.colorStart.set(m.value(QStringLiteral("colorStart")).value<QColor>());
        }
        if (m.contains(QStringLiteral("colorEnd"))) {
            look.colorEnd.set(m.value(QStringLiteral("colorEnd")).value<QColor>());
        }
        return;
    }
    const QColor c = material.value<QColor>();
    if (c.isValid()) {
        look.colorStart.set(c);
        look.colorEnd.set(c);
    }
}

void Dialog::lockButtons()
{
    // The buttons bind their interactive state to `locked`.
    setLocked(true);
    // A timer left from an earlier Setup() would unlock too early. With a delay of 1, a second
    // Setup() at 0.6 unlocks at 1.6, not at 1.
    scheduler().stopTimer(m_unlock);
    m_unlock = after(interactionDelay, [this] { setLocked(false); });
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
    bindItems();
    m_text.set(text);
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
    dialogmotion::show(*this, panel, card, showHideAnimationDuration);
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
    // The callback clears m_hiding just for a dialog that is kept, so it can take presses when
    // shown again. One to be destroyed stays marked as hiding and refuses them to the end.
    dialogmotion::hide(*this, panel, card, showHideAnimationDuration, m_remove, destroy, [this, destroy] {
        emit hidden();
        if (!destroy) {
            m_hiding = false;
            emit hidingChanged();
        }
    });
}

void Dialog::PressOption(int option)
{
    // Any number other than 1 or 2 gives a null button and is ignored below.
    QQuickItem *button = option == 1 ? option1.data() : option == 2 ? option2.data() : nullptr;
    if (m_locked || m_hiding || !button || !button->isVisible()) {
        return;
    }
    if (AudioManager *audio = AudioManager::self(device())) {
        audio->PlayAudio(AudioManager::Click);
    }
    // A copy is run, so the callable stays alive even if the action calls Setup() and replaces the
    // stored one.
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

// Counts by isVisible(), which in Qt Quick is also false when a parent is hidden, so buttons in a
// hidden box count as zero.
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
    // Read back from the label, so it gives the text after the conversion done by Setup().
    return m_text.get();
}
