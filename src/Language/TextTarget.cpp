/*
 * Resolves the text and format properties of an item and converts written line breaks to match
 * that format.
 */
#include "Language/TextTarget.h"

#include <QTextDocument>

namespace {
// Text.textFormat values of Qt Quick's Text item.
constexpr int kRichText = 1;
constexpr int kAutoText = 2;
constexpr int kStyledText = 4;
} // namespace

bool TextTarget::bind(QQuickItem *item, engine::Log *log, const QString &owner)
{
    // m_item starts null, so m_bound is what tells a first call with a null item from a repeated
    // one.
    if (m_bound && item == m_item) {
        return m_text.isValid();
    }
    m_bound = true;
    m_item = item;
    if (!item) {
        m_text = {};
        m_format = {};
        return false;
    }
    m_format.bindIfPresent(item, "textFormat", log, owner, false);
    return m_text.bind(item, "text", log, owner);
}

bool TextTarget::rich(const QString &text) const
{
    if (!m_format.isValid()) {
        return false;
    }
    const int f = m_format.get();
    // Auto format is judged on the text before conversion, so "A\nB" without tags gets a line
    // feed, while "<b>A</b>\nB" gets <br>.
    return f == kRichText || f == kStyledText || (f == kAutoText && Qt::mightBeRichText(text));
}

void TextTarget::setConverted(const QString &text) const
{
    set(convertLineBreaks(text, rich(text)));
}

QString TextTarget::convertLineBreaks(const QString &text, bool rich)
{
    QString out = text;
    out.replace(QLatin1String("\\n"), rich ? QStringLiteral("<br>") : QStringLiteral("\n"));
    return out;
}
