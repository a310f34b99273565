/*
 * Turns a hex code or a colour name into a colour, with nullopt for whatever it cannot read, so
 * callers can tell bad input from a real colour or supply a fallback.
 */
#include "Utils/ColorFromHTML.h"

namespace {
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}
} // namespace

std::optional<QColor> ColorFromHTML::GetColorFromHTML(const QString &htmlColor)
{
    const QString text = htmlColor.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (text.startsWith(QLatin1Char('#'))) {
        const int n = text.size() - 1;
        if (n != 3 && n != 4 && n != 6 && n != 8) {
            return std::nullopt;
        }
        int digits[8] = {};
        for (int i = 0; i < n; ++i) {
            digits[i] = hexDigit(text[i + 1]);
            if (digits[i] < 0) {
                return std::nullopt;
            }
        }
        // Red, green, blue, alpha; alpha stays 255 when the code has only 3 or 6 digits. Alpha
        // comes last here, whereas Qt's own parser reads eight digits with alpha first.
        int ch[4] = {0, 0, 0, 255};
        if (n <= 4) {
            // A short digit stands for itself doubled: f is 15 * 17 = 255, the same as ff.
            for (int i = 0; i < n; ++i) ch[i] = digits[i] * 17;
        } else {
            for (int i = 0; i < n / 2; ++i) ch[i] = digits[2 * i] * 16 + digits[2 * i + 1];
        }
        return QColor(ch[0], ch[1], ch[2], ch[3]);
    }
    // Only ASCII letters pass, so a name with a space or digit is rejected before Qt sees it.
    for (QChar c : text) {
        if (!c.isLetter() || c.unicode() > 127) {
            return std::nullopt;
        }
    }
    const QString name = text.toLower();
    if (!QColor::isValidColorName(name)) {
        return std::nullopt;
    }
    return QColor::fromString(name);
}

QColor ColorFromHTML::GetColorFromHTMLOr(const QString &htmlColor, const QColor &fallback)
{
    return GetColorFromHTML(htmlColor).value_or(fallback);
}
