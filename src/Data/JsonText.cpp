/*
 * Writes JSON strings and string arrays directly as bytes. Each writer goes through appendString,
 * which adds the quotes and escapes, so callers pass raw text and add only the punctuation between
 * values.
 */
#include "Data/JsonText.h"

namespace JsonText {

void appendString(QByteArray &out, const QString &s)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    const QByteArray utf8 = s.toUtf8();
    for (const char ch : utf8) {
        // As a signed char, a UTF-8 byte of 0x80 or above would be negative and would pass the
        // control character test below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.append(hex[c >> 4]);
                out.append(hex[c & 0xF]);
            } else {
                out.append(static_cast<char>(c));
            }
        }
    }
    out.append('"');
}

QByteArray quoted(const QString &s)
{
    QByteArray out;
    appendString(out, s);
    return out;
}

QByteArray stringArray(const QStringList &items)
{
    QByteArray out("[");
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out.append(',');
        }
        appendString(out, items[i]);
    }
    out.append(']');
    return out;
}

} // namespace JsonText
