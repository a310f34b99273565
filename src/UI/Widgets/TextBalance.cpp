#include "UI/Widgets/TextBalance.h"

#include <QTextLayout>
#include <QTextOption>

#include <limits>

namespace {

// Half a pixel more than the narrowest fitting width: rounding in the item's
// own layout never pushes a word to a further line.
constexpr qreal kSlack = 0.5;

} // namespace

TextBalance::TextBalance(QObject *parent) : QObject(parent)
{
    connect(this, &TextBalance::inputChanged, this, &TextBalance::update);
}

void TextBalance::setText(const QString &text)
{
    if (text != m_text) {
        m_text = text;
        emit inputChanged();
    }
}

void TextBalance::setFont(const QFont &font)
{
    if (font != m_font) {
        m_font = font;
        emit inputChanged();
    }
}

void TextBalance::setAvailableWidth(qreal width)
{
    if (width != m_available) {
        m_available = width;
        emit inputChanged();
    }
}

void TextBalance::setMaximumLines(int lines)
{
    if (lines != m_maximumLines) {
        m_maximumLines = lines;
        emit inputChanged();
    }
}

int TextBalance::linesAt(const QString &text, const QFont &font, qreal width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
        // A word wider than the line sticks out of it: that width does not
        // hold the text on any number of lines.
        if (line.naturalTextWidth() > width) {
            lines = std::numeric_limits<int>::max();
            break;
        }
    }
    layout.endLayout();
    return lines;
}

void TextBalance::update()
{
    const qreal full = m_available;
    int lines = 0;
    qreal best = full;
    if (full > 0 && !m_text.trimmed().isEmpty()) {
        lines = linesAt(m_text, m_font, full);
        if (lines == std::numeric_limits<int>::max()) {
            lines = 0; // a word wider than the whole width: nothing to balance
        } else if (lines > 1 && (m_maximumLines <= 0 || lines <= m_maximumLines)) {
            // The line count only grows as the width shrinks: search for the
            // narrowest width that keeps it.
            qreal lo = full / lines;
            qreal hi = full;
            while (hi - lo > 0.5) {
                const qreal mid = (lo + hi) / 2;
                if (linesAt(m_text, m_font, mid) > lines) {
                    lo = mid;
                } else {
                    hi = mid;
                }
            }
            best = std::min(full, hi + kSlack);
        }
    }
    if (best != m_lineWidth || lines != m_lines) {
        m_lineWidth = best;
        m_lines = lines;
        emit balanced();
    }
}
