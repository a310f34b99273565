/*
 * Attaches an action to either button through ButtonHook; an unset button is skipped, so the
 * buttons must be assigned before the setters are called.
 */
#include "UI/Dialog/DialogYesNo.h"

#include "UI/Dialog/ButtonHook.h"

DialogYesNo::DialogYesNo(QObject *parent) : engine::Component(parent) {}

void DialogYesNo::SetYesButton(std::function<void()> onCalled)
{
    if (onCalled && yesButton) {
        ButtonHook::attach(yesButton, std::move(onCalled));
    }
}

void DialogYesNo::SetNoButton(std::function<void()> onCalled)
{
    if (onCalled && noButton) {
        ButtonHook::attach(noButton, std::move(onCalled));
    }
}
