#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

// Balanced wrapping for a title: the narrowest width at which the text takes
// no more lines than at its full width, so a title that wraps breaks near its
// middle ("Never Have / I Ever") instead of leaving one word alone on its last
// line ("Never Have I / Ever"). A text on one line keeps its full width.
//
//   Text { id: t; wrapMode: Text.WordWrap
//          TextBalance { id: b; text: t.text; font: t.font; availableWidth: t.width }
//          rightPadding: b.spare }
class TextBalance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY inputChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY inputChanged)
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY inputChanged)
    // Balance only a text of at most this many lines (0: any). A text that
    // shrinks to fit its lines is balanced only once it fits them at its
    // full size: the shrinking works on the whole width.
    Q_PROPERTY(int maximumLines READ maximumLines WRITE setMaximumLines NOTIFY inputChanged)
    // The width to lay the text out in, what it leaves of the available one,
    // and the text's lines (0 when there is nothing to balance: no text, or a
    // word wider than the whole width).
    Q_PROPERTY(qreal lineWidth READ lineWidth NOTIFY balanced)
    Q_PROPERTY(qreal spare READ spare NOTIFY balanced)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY balanced)

public:
    explicit TextBalance(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    qreal availableWidth() const { return m_available; }
    void setAvailableWidth(qreal width);
    int maximumLines() const { return m_maximumLines; }
    void setMaximumLines(int lines);

    qreal lineWidth() const { return m_lineWidth; }
    qreal spare() const { return std::max<qreal>(0, m_available - m_lineWidth); }
    int lineCount() const { return m_lines; }

    // The number of lines of text word-wrapped at width in font; the largest
    // int when a word is wider than the width.
    static int linesAt(const QString &text, const QFont &font, qreal width);

signals:
    void inputChanged();
    void balanced();

private:
    void update();

    QString m_text;
    QFont m_font;
    qreal m_available = 0;
    int m_maximumLines = 0;
    qreal m_lineWidth = 0;
    int m_lines = 0;
};
