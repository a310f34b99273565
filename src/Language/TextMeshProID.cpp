#include "Language/TextMeshProID.h"

#include "Language/LanguagesMng.h"

#include "engine/core/Device.h"

#include <QTextDocument>

namespace {
// Text.textFormat values of Qt Quick's Text item.
constexpr int kRichText = 1;
constexpr int kAutoText = 2;
constexpr int kStyledText = 4;
} // namespace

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
    QString out = text;
    out.replace(QLatin1String("\\n"), rich ? QStringLiteral("<br>") : QStringLiteral("\n"));
    return out;
}

void TextMeshProID::findText()
{
    if (!myTxt) {
        myTxt = item();
    }
}

QString TextMeshProID::convertForItem(const QString &text, const QQuickItem *textItem)
{
    bool rich = false;
    const QVariant format = textItem ? textItem->property("textFormat") : QVariant();
    if (format.isValid()) {
        const int f = format.toInt();
        rich = f == kRichText || f == kStyledText || (f == kAutoText && Qt::mightBeRichText(text));
    }
    return convertLineBreaks(text, rich);
}

void TextMeshProID::ChangeTxt()
{
    findText();
    if (!myTxt || !device()) {
        return;
    }
    const QString &text = LanguagesMng::of(*device()).GetText(QStringView(m_id));
    if (text.isEmpty()) {
        myTxt->setProperty("text", QString());
        return;
    }
    myTxt->setProperty("text", convertForItem(text, myTxt));
}

void TextMeshProID::SetAndUpdate(const QString &textId)
{
    setTextId(textId);
    ChangeTxt();
}

void TextMeshProID::ForceSetText(const QString &text)
{
    findText();
    if (myTxt) {
        myTxt->setProperty("text", text);
    }
}

QString TextMeshProID::GetCurrentText() const
{
    return myTxt ? myTxt->property("text").toString() : QString();
}

void TextMeshProID::awake()
{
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
