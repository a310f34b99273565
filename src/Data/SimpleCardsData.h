#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One card of a card file. Only `text` is used during play; the two lists are
// authoring data (sticker categories that suit the card, its sub-categories).
struct SimpleCard {
    QString text; // null when the file has no text for the card
    QStringList gifCategories;
    QStringList subCategories;

    bool operator==(const SimpleCard &) const = default;
};

// The cards of one category of one game in one language, as stored in the
// packaged card files and written by the authoring tools.
struct SimpleCardsData {
    QList<SimpleCard> cards;
    QStringList subCategories;

    bool operator==(const SimpleCardsData &) const = default;

    // Absent members read as empty (null text); unknown members are ignored.
    // A parse error or a root that is not an object gives nullopt and, when
    // `error` is given, a one-line reason.
    static std::optional<SimpleCardsData> fromJson(const QByteArray &json, QString *error = nullptr);
    // Every member, in file order, without indentation.
    QByteArray toJson() const;
};
