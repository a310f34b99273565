#include "Language/TextID.h"

#include "Language/LanguagesMng.h"

#include "engine/core/Device.h"

TextID::TextID(QObject *parent) : engine::Component(parent) {}

void TextID::setTextId(const QString &id)
{
    if (m_id == id) {
        return;
    }
    m_id = id;
    emit textIdChanged();
    // A live label follows its id at once; an inactive one catches up when
    // it is enabled again, as it does for a language switch.
    if (isActiveAndEnabled()) {
        ChangeTxt();
    }
}

void TextID::ChangeTxt()
{
    if (!myTxt) {
        myTxt = item();
    }
    if (!myTxt || !device()) {
        return;
    }
    if (m_target.bind(myTxt, log(), QStringLiteral("TextID"))) {
        m_target.set(LanguagesMng::of(*device()).GetText(QStringView(m_id)));
    }
}

void TextID::SetAndUpdate(const QString &textId)
{
    setTextId(textId);
    ChangeTxt();
}

void TextID::start()
{
    if (!myTxt) {
        myTxt = item();
    }
    if (setOnStart) {
        ChangeTxt();
    }
}

void TextID::onEnable()
{
    unsubscribe();
    m_sub = connect(&LanguagesMng::of(*device()), &LanguagesMng::onChangedLanguage, this, &TextID::ChangeTxt);
    ChangeTxt();
}

void TextID::onDisable()
{
    unsubscribe();
}
void TextID::onDestroy()
{
    unsubscribe();
}

void TextID::unsubscribe()
{
    if (m_sub) {
        disconnect(m_sub);
        m_sub = {};
    }
}
