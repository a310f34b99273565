#include "TextMeshProID.h"

#include "LanguagesMng.h"

#include "engine/core/Device.h"

#include <QTextDocument>

namespace {
// Text.textFormat values of Qt Quick's Text item.
constexpr int kPlainText = 0;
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

bool TextMeshProID::showsRichText(const QString &text) const
{
    if (!myTxt) {
        return false;
    }
    const QVariant format = myTxt->property("textFormat");
    if (!format.isValid()) {
        return false;
    }
    const int f = format.toInt();
    if (f == kRichText || f == kStyledText) {
        return true;
    }
    if (f == kAutoText) {
        return Qt::mightBeRichText(text);
    }
    Q_UNUSED(kPlainText);
    return false;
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
    const bool rich = showsRichText(text);
    myTxt->setProperty("text", convertLineBreaks(text, rich));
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

QString TextMeshProID::GetCurrentText() const { return myTxt ? myTxt->property("text").toString() : QString(); }

void TextMeshProID::awake() { findText(); }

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

void TextMeshProID::onDisable() { unsubscribe(); }
void TextMeshProID::onDestroy() { unsubscribe(); }

void TextMeshProID::unsubscribe()
{
    if (m_sub) {
        disconnect(m_sub);
        m_sub = {};
    }
}
