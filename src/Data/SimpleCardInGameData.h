#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One card as dealt and shown; the unit sent between devices. The empty card
// (null texts, not an AI question) is what a failed draw gives.
struct SimpleCardInGameData {
    Q_GADGET
    QML_VALUE_TYPE(cardInGame)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString categoryName MEMBER categoryName)
    Q_PROPERTY(QString category MEMBER category)
    Q_PROPERTY(QString categoryColor MEMBER categoryColor)
    Q_PROPERTY(bool isAIQuestion MEMBER isAIQuestion)

public:
    QString text;
    QString categoryName;
    // Text id of the category's display name.
    QString category;
    // "#RRGGBB" (see ColorText.h).
    QString categoryColor;
    bool isAIQuestion = false;

    // Null and empty texts compare equal, so a card survives a round trip
    // through JSON (which has no null-versus-empty distinction for it).
    bool operator==(const SimpleCardInGameData &) const = default;

    bool isEmpty() const { return text.isEmpty() && categoryName.isEmpty(); }

    // The five members in field order, no whitespace; null texts are written
    // as empty strings.
    QByteArray toJson() const;
    // Reads what toJson writes. Absent or null text members read as null,
    // unknown members are ignored; a parse error, a root that is not an
    // object or a member of the wrong type gives nullopt and a reason.
    static std::optional<SimpleCardInGameData> fromJson(const QByteArray &json, QString *error = nullptr);
};
