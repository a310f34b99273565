#pragma once

#include "engine/core/ItemProperty.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>

// The text of the item a label component fills (TextID, TextMeshProID, the
// dialogs' texts): its "text" property, resolved and checked once per item,
// and its text format when it has one, so that a line break written "\n"
// becomes <br> in rich text.
class TextTarget {
public:
    // Points at `item` (again only when it changed); false when it has no text.
    bool bind(QQuickItem *item, engine::Log *log, const QString &owner);
    bool isValid() const { return m_text.isValid(); }

    void set(const QString &text) const { m_text.set(text); }
    // The text with "\n" made a line break of the item's format.
    void setConverted(const QString &text) const;
    QString get() const { return m_text.get(); }
    bool rich(const QString &text) const;

    // "\n" as a line break: <br> in rich text, a newline otherwise.
    static QString convertLineBreaks(const QString &text, bool rich);

private:
    QPointer<QQuickItem> m_item;
    bool m_bound = false;
    engine::ItemProperty<QString> m_text;
    engine::ItemProperty<int> m_format;
};
