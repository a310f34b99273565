/*
 * Writes the table text of an id into an item, with line breaks converted to suit the item's
 * format. ChangeTxt is the common path: it binds the target through findText, looks the id up and
 * hands the text to TextTarget. Language switches reach it through a connection held between
 * onEnable and onDisable or onDestroy, while start calls it only if setOnStart is set.
 */
#include "Language/TextMeshProID.h"

#include "Language/LanguagesMng.h"

#include "engine/core/Device.h"

TextMeshProID::TextMeshProID(QObject *parent) : engine::Component(parent) {}

void TextMeshProID::setTextId(const QString &id)
{
    if (m_id == id) {
        return;
    }
    m_id = id;
    emit textIdChanged();
    // A live label that has already been filled follows its id at once.
    // Before its first activation, setOnStart decides; while inactive it
    // waits for the next switch or SetAndUpdate, as for a language switch.
    if (isActiveAndEnabled() && isStarted()) {
        ChangeTxt();
    }
}

QString TextMeshProID::convertLineBreaks(const QString &text, bool rich)
{
    return TextTarget::convertLineBreaks(text, rich);
}

void TextMeshProID::findText()
{
    if (!myTxt) {
        myTxt = item();
    }
    // Cheap to repeat, as the target resolves its properties again only for a different item.
    m_target.bind(myTxt, log(), QStringLiteral("TextMeshProID"));
}

QString TextMeshProID::convertForItem(const QString &text, const QQuickItem *textItem)
{
    // A throwaway target reads the item's format without touching a label; the const_cast only
    // satisfies bind, and nothing is written to the item.
    TextTarget target;
    target.bind(const_cast<QQuickItem *>(textItem), nullptr, QStringLiteral("TextMeshProID"));
    return convertLineBreaks(text, target.rich(text));
}

void TextMeshProID::ChangeTxt()
{
    findText();
    if (!m_target.isValid() || !device()) {
        return;
    }
    const QString &text = LanguagesMng::of(*device()).GetText(QStringView(m_id));
    // An unknown id also gives an empty text, which clears the label instead of leaving the
    // previous words.
    if (text.isEmpty()) {
        m_target.set(QString());
        return;
    }
    m_target.setConverted(text);
}

void TextMeshProID::SetAndUpdate(const QString &textId)
{
    setTextId(textId);
    ChangeTxt();
}

void TextMeshProID::ForceSetText(const QString &text)
{
    findText();
    m_target.set(text);
}

QString TextMeshProID::GetCurrentText() const
{
    return m_target.get();
}

void TextMeshProID::awake()
{
    // Binding this early lets GetCurrentText read the item before any text has been written.
    findText();
}

void TextMeshProID::start()
{
    if (setOnStart) {
        ChangeTxt();
    }
}

void TextMeshProID::onEnable()
{
    unsubscribe();
    m_sub = connect(&LanguagesMng::of(*device()), &LanguagesMng::onChangedLanguage, this, &TextMeshProID::ChangeTxt);
}

void TextMeshProID::onDisable()
{
    unsubscribe();
}
void TextMeshProID::onDestroy()
{
    unsubscribe();
}

void TextMeshProID::unsubscribe()
{
    if (m_sub) {
        disconnect(m_sub);
        m_sub = {};
    }
}
