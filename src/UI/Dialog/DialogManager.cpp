/*
 * Builds dialogs from QML templates on a canvas item and hands them their texts, sign, colours and
 * button callbacks. ShowDialog and ShowLoadingDialog first hide the open message dialog, then
 * instantiate a template, look for the expected component among the new root's children and set it
 * up; a root without it is logged and destroyed. The overloads for QML only convert their
 * arguments, wrapping script functions as plain callbacks, and forward to the C++ ones.
 * m_showingDialog tracks just the message dialog, while a loading dialog is handed back to the
 * caller.
 */
#include "UI/Dialog/DialogManager.h"

#include "UI/Dialog/Dialog.h"
#include "UI/Dialog/LoadingDialog.h"

#include "Language/LanguagesMng.h"
#include "Managers/AudioManager.h"

#include "engine/core/Device.h"

#include <QQmlEngine>
#include <QQuickItem>

namespace {
// Sign colours of the look: warning amber, error red, rewarded video
// violet, adults-only pink, success green, the brand's own pink.
const QColor kSignColors[DialogTypesNs::kCount] = {
    QColor(0xFF, 0xB0, 0x20), QColor(0xFF, 0x4D, 0x4F), QColor(0x7B, 0x5C, 0xFF),
    QColor(0xFF, 0x2E, 0x88), QColor(0x2E, 0xCC, 0x71), QColor(0xFF, 0x5E, 0x62),
};

template <class T>
T *componentOn(QObject *root)
{
    if (!root) {
        return nullptr;
    }
    // Looks at direct children only and takes the first match, so a component nested deeper in a
    // template is not found.
    for (QObject *child : root->children()) {
        if (auto *c = qobject_cast<T *>(child)) {
            return c;
        }
    }
    return nullptr;
}
} // namespace

DialogManager::DialogManager(QObject *parent) : engine::Component(parent) {}

void DialogManager::awake()
{
    if (!claim(this, this)) {
        return;
    }
    if (!dialogCanvas) {
        dialogCanvas = item();
    }
}

void DialogManager::onDestroy()
{
    release(this);
}

QUrl DialogManager::signSprite(DialogTypes type) const
{
    const int i = static_cast<int>(type);
    // The list may be shorter than the enum: with three entries, Success (4) falls through to the
    // packaged "Icons/Dialog/Success".
    if (i >= 0 && i < dialogSignSprites.size() && !dialogSignSprites.at(i).toString().isEmpty()) {
        return dialogSignSprites.at(i).toUrl();
    }
    return QUrl(device()->resources().url(QStringLiteral("Icons/Dialog/") + DialogTypesNs::typeName(type)));
}

QColor DialogManager::signColor(DialogTypes type) const
{
    const int i = static_cast<int>(type);
    if (i >= 0 && i < dialogSignColors.size()) {
        const QColor c = dialogSignColors.at(i).value<QColor>();
        // An entry that gives no valid colour counts as unset and falls through to the built-in
        // table.
        if (c.isValid()) {
            return c;
        }
    }
    // A value outside the enum gets entry 0, the warning amber, so the table is not read out of
    // bounds.
    return i >= 0 && i < DialogTypesNs::kCount ? kSignColors[i] : kSignColors[0];
}

QObject *DialogManager::instantiate(QQmlComponent *component, const char *fallback)
{
    // The canvas is a QPointer: if its item has been destroyed, new dialogs go onto the host's own
    // item.
    QQuickItem *parent = dialogCanvas ? dialogCanvas.data() : item();
    if (component) {
        return device()->create(component, parent);
    }
    return device()->create(QUrl(QString::fromLatin1(fallback)), parent);
}

void DialogManager::ShowDialog(const DialogUI_SC &dialogUI, Action onButton1Press, Action onButton2Press)
{
    // Closes whatever m_showingDialog points to, so it has to run before the assignment below;
    // after it, the new dialog would be the one closed.
    HideOpenDialog();
    QObject *root = instantiate(dialogTemplate, "qrc:/Game/qml/components/dialogs/DialogBox.qml");
    auto *dialog = componentOn<Dialog>(root);
    if (!dialog) {
        device()->log().error(QStringLiteral("DialogManager: the dialog template has no Dialog"));
        if (root) {
            device()->destroyObject(root);
        }
        return;
    }
    LanguagesMng &lang = LanguagesMng::of(*device());
    auto text = [&](const QString &idOrText) { return dialogUI.pureTexts ? idOrText : lang.GetText(idOrText); };
    dialog->Setup(text(dialogUI.textID), signSprite(dialogUI.type), signColor(dialogUI.type), dialogDelay,
                  std::move(onButton1Press), text(dialogUI.button1TextID), std::move(onButton2Press),
                  text(dialogUI.button2TextID), dialogUI.button1CustomMaterial, dialogUI.button2CustomMaterial);
    // Nothing here resets this pointer: the QPointer turns null when the dialog is destroyed, and
    // until then IsShowingDialog() stays true.
    m_showingDialog = dialog;
    if (dialogUI.type == DialogTypes::Error || dialogUI.type == DialogTypes::Warning) {
        if (AudioManager *audio = AudioManager::self(device())) {
            audio->PlayAudio(AudioManager::Error);
        }
    }
}

DialogManager::Action DialogManager::wrap(const QJSValue &fn)
{
    // Null or undefined from QML becomes an empty Action, the same as leaving the argument out in
    // C++.
    if (!fn.isCallable()) {
        return {};
    }
    return [fn]() mutable { fn.call(); };
}

void DialogManager::ShowDialog(DialogRecord *dialogUI, const QJSValue &onButton1Press, const QJSValue &onButton2Press)
{
    // A null record opens the default one: type Warning with empty text ids.
    ShowDialog(dialogUI ? dialogUI->record() : DialogUI_SC{}, wrap(onButton1Press), wrap(onButton2Press));
}

LoadingDialog *DialogManager::ShowLoadingDialog(double maxLoading, double loadingTime, double maxTime, Action onMaxTime)
{
    HideOpenDialog();
    QObject *root = instantiate(loadingDialogTemplate, "qrc:/Game/qml/components/dialogs/LoadingDialogBox.qml");
    auto *loading = componentOn<LoadingDialog>(root);
    if (!loading) {
        device()->log().error(QStringLiteral("DialogManager: the loading dialog template has no LoadingDialog"));
        if (root) {
            device()->destroyObject(root);
        }
        return nullptr;
    }
    // Setup comes before Show because Show starts the routine that works with these values. The
    // dialog is not stored in m_showingDialog, so a later HideOpenDialog leaves it alone.
    loading->Setup(maxLoading, loadingTime, maxTime, std::move(onMaxTime));
    loading->Show();
    return loading;
}

LoadingDialog *DialogManager::ShowLoadingDialog(double maxLoading, double loadingTime, double maxTime,
                                                const QJSValue &onMaxTime)
{
    return ShowLoadingDialog(maxLoading, loadingTime, maxTime, wrap(onMaxTime));
}

void DialogManager::HideOpenDialog()
{
    if (m_showingDialog) {
        m_showingDialog->Hide(true);
    }
}

DialogManager *DialogService::instance() const
{
    return DialogManager::instance(&m_device);
}
