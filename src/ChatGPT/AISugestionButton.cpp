/*
 * Hands its suggestion text to the AI creation screen when pressed, as if it had been typed there.
 */
#include "ChatGPT/AISugestionButton.h"

#include "ChatGPT/GPTCategoryCreation.h"

#include "engine/core/Device.h"

void AISugestionButton::Setup(const QString &sugestion, GPTCategoryCreation *gptCategoryCreation)
{
    m_text = sugestion;
    m_creation = gptCategoryCreation;
    m_pressable = !(device() && device()->platform().isWeb());
    emit setupChanged();
}

void AISugestionButton::Press()
{
    // The QPointer is null before Setup() and after the screen is destroyed; a press then does
    // nothing.
    if (m_pressable && m_creation) {
        m_creation->EndEditCategoryInputField(m_text);
    }
}
