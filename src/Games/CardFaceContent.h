#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What one front face of the question card shows: the card text, the
// category label (a text id looked up, or a literal for AI cards), the
// category gradient and icon, and the card's sticker categories. The card
// keeps two of them: the one on show and the one prepared for the next card.
class CardFaceContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A card's face content is made by the card")
    Q_PROPERTY(QString questionText READ questionText NOTIFY changed)
    Q_PROPERTY(QString categoryLabel READ categoryLabel NOTIFY changed)
    Q_PROPERTY(QColor gradientFrom READ gradientFrom NOTIFY changed)
    Q_PROPERTY(QColor gradientTo READ gradientTo NOTIFY changed)
    Q_PROPERTY(QUrl categoryIcon READ categoryIcon NOTIFY changed)

public:
    struct Values {
        QString questionText;
        QString categoryTextId;
        QString categoryLiteral;
        bool categoryIsLiteral = false;
        QString categoryLabel;
        QColor gradientFrom = QColor(0, 0, 0, 0);
        QColor gradientTo = QColor(0, 0, 0, 255);
        QUrl categoryIcon;
        QStringList stickerCategories;
        // Filled from a card (an empty face has never held one).
        bool filled = false;

        bool operator==(const Values &) const = default;
    };

    explicit CardFaceContent(QObject *parent = nullptr) : QObject(parent) {}

    const Values &values() const { return m_values; }
    // Takes new values; tells the face only when something differs, so an
    // unchanged face is not drawn again.
    void set(const Values &values)
    {
        if (m_values != values) {
            m_values = values;
            emit changed();
        }
    }

    QString questionText() const { return m_values.questionText; }
    QString categoryLabel() const { return m_values.categoryLabel; }
    QColor gradientFrom() const { return m_values.gradientFrom; }
    QColor gradientTo() const { return m_values.gradientTo; }
    QUrl categoryIcon() const { return m_values.categoryIcon; }

signals:
    void changed();

private:
    Values m_values;
};
