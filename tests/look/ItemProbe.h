#pragma once

// Reading what a screen shows from its item tree, for the look tests.

#include <QQuickItem>
#include <QRectF>
#include <QString>

#include <algorithm>

namespace look {

inline bool isA(const QObject *o, const char *className)
{
    for (const QMetaObject *m = o->metaObject(); m; m = m->superClass()) {
        if (qstrcmp(m->className(), className) == 0) {
            return true;
        }
    }
    return false;
}

inline bool isText(const QObject *o)
{
    return isA(o, "QQuickText");
}

// An item named "decoration" holds ornament drawn with glyphs (a card's
// pattern), not text to read; one named "preparedFace" is the next card's
// face, drawn ahead only into its snapshot and not on screen. The look tests
// leave both out.
inline bool isDecoration(const QQuickItem *item)
{
    return item->objectName() == QLatin1String("decoration") || item->objectName() == QLatin1String("preparedFace");
}

// A text of pictographs only (emoji, with their joiners and variation
// selectors): drawn from colour glyphs, which carry their own colours.
inline bool isPictographs(const QString &text)
{
    bool any = false;
    for (const char32_t c : text.toUcs4()) {
        if (c == 0x200D || c == 0xFE0F || c == 0xFE0E || c == 0x20E3 || c == U' ') {
            continue;
        }
        const bool pictograph = (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) ||
                                (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0x1F1E6 && c <= 0x1F1FF);
        if (!pictograph) {
            return false;
        }
        any = true;
    }
    return any;
}

inline qreal effectiveOpacity(const QQuickItem *item)
{
    qreal o = 1;
    for (; item; item = item->parentItem()) {
        o *= item->opacity();
    }
    return o;
}

// Where the glyphs are drawn inside a text item, in its own units.
inline QRectF glyphBox(const QQuickItem *text)
{
    const qreal cw = std::min(text->property("contentWidth").toReal(), text->width());
    const qreal ch = std::min(text->property("contentHeight").toReal(), text->height());
    const int h = text->property("effectiveHorizontalAlignment").toInt();
    const int v = text->property("verticalAlignment").toInt();
    const qreal x = (h & Qt::AlignRight) ? text->width() - cw : (h & Qt::AlignHCenter) ? (text->width() - cw) / 2 : 0;
    const qreal y = (v & Qt::AlignBottom)    ? text->height() - ch
                    : (v & Qt::AlignVCenter) ? (text->height() - ch) / 2
                                             : 0;
    return QRectF(x, y, cw, ch);
}

// The whole drawn text (not limited to the item), in its own units: what
// a clip would cut.
inline QRectF drawnTextBox(const QQuickItem *text)
{
    const qreal cw = text->property("contentWidth").toReal();
    const qreal ch = text->property("contentHeight").toReal();
    const int h = text->property("effectiveHorizontalAlignment").toInt();
    const int v = text->property("verticalAlignment").toInt();
    const qreal x = (h & Qt::AlignRight) ? text->width() - cw : (h & Qt::AlignHCenter) ? (text->width() - cw) / 2 : 0;
    const qreal y = (v & Qt::AlignBottom)    ? text->height() - ch
                    : (v & Qt::AlignVCenter) ? (text->height() - ch) / 2
                                             : 0;
    return QRectF(x, y, cw, ch);
}

inline QString describe(const QQuickItem *item)
{
    if (!item->objectName().isEmpty()) {
        return item->objectName();
    }
    return QStringLiteral("\"%1\"").arg(item->property("text").toString().trimmed().left(32));
}

} // namespace look
