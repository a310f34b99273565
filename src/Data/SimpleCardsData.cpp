/*
 * Reads and writes card files. Reading parses the whole document, checks the type of each known
 * member and builds the result in a local value, so one bad card rejects the whole file rather
 * than leaving a partial list. Writing puts the members out by hand in a fixed order, with
 * JsonText doing the escaping, and the reader accepts that output again.
 */
#include "Data/SimpleCardsData.h"

#include "Data/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

// A member that is absent (or null) reads as an empty list; one of the wrong
// type is an error rather than silently lost data.
bool readStringList(const QJsonObject &obj, const QString &key, QStringList &out, QString &why)
{
    // On failure `why` is set and `out` may already hold the strings before the bad one, so
    // callers must discard it.
    const QJsonValue v = obj.value(key);
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isArray()) {
        why = QStringLiteral("member \"%1\" is not an array").arg(key);
        return false;
    }
    const QJsonArray arr = v.toArray();
    out.reserve(arr.size());
    for (const QJsonValue &e : arr) {
        if (!e.isString()) {
            why = QStringLiteral("member \"%1\" holds a value that is not a string").arg(key);
            return false;
        }
        out.append(e.toString());
    }
    return true;
}

} // namespace

std::optional<SimpleCardsData> SimpleCardsData::fromJson(const QByteArray &json, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        if (error) *error = QStringLiteral("JSON parse error at offset %1: %2").arg(pe.offset).arg(pe.errorString());
        return std::nullopt;
    }
    if (!doc.isObject()) {
        if (error) *error = QStringLiteral("card file root is not a JSON object");
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    SimpleCardsData data;
    QString why;
    // Used once the root is known to be an object; it lets each check below report and leave in
    // one statement.
    auto fail = [&](const QString &reason) -> std::optional<SimpleCardsData> {
        if (error) *error = reason;
        return std::nullopt;
    };
    const QJsonValue cards = root.value(QLatin1String("cards"));
    if (!cards.isUndefined() && !cards.isNull()) {
        if (!cards.isArray()) return fail(QStringLiteral("member \"cards\" is not an array"));
        const QJsonArray arr = cards.toArray();
        data.cards.reserve(arr.size());
        for (qsizetype i = 0; i < arr.size(); ++i) {
            // Card numbers in these messages count from 0, so the second card is "card 1".
            if (!arr[i].isObject()) return fail(QStringLiteral("card %1 is not a JSON object").arg(i));
            const QJsonObject o = arr[i].toObject();
            SimpleCard card;
            const QJsonValue t = o.value(QLatin1String("text"));
            // An absent or null text passes both tests and leaves card.text null, which toJson
            // writes back as null.
            if (t.isString())
                card.text = t.toString();
            else if (!t.isUndefined() && !t.isNull())
                return fail(QStringLiteral("card %1: member \"text\" is not a string").arg(i));
            // The || stops at the first bad list, so `why` describes that one.
            if (!readStringList(o, QStringLiteral("gifCategories"), card.gifCategories, why) ||
                !readStringList(o, QStringLiteral("subCategories"), card.subCategories, why))
                return fail(QStringLiteral("card %1: %2").arg(i).arg(why));
            data.cards.append(std::move(card));
        }
    }
    // This is the file's own list of sub-categories, separate from the list with the same key
    // inside each card.
    if (!readStringList(root, QStringLiteral("subCategories"), data.subCategories, why)) return fail(why);
    // Clears any message left from an earlier call when the caller reuses the string.
    if (error) error->clear();
    return data;
}

QByteArray SimpleCardsData::toJson() const
{
    QByteArray out;
    // A rough starting size of 96 bytes per card to limit reallocation; it sets no limit on the
    // length.
    out.reserve(64 + cards.size() * 96);
    out.append("{\"cards\":[");
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const SimpleCard &c = cards[i];
        if (i > 0) out.append(',');
        out.append("{\"text\":");
        // Null and empty texts are kept apart in the file: a null text is written as null, an
        // empty one as "".
        if (c.text.isNull())
            out.append("null");
        else
            JsonText::appendString(out, c.text);
        out.append(",\"gifCategories\":");
        out.append(JsonText::stringArray(c.gifCategories));
        out.append(",\"subCategories\":");
        out.append(JsonText::stringArray(c.subCategories));
        out.append('}');
    }
    out.append("],\"subCategories\":");
    out.append(JsonText::stringArray(subCategories));
    out.append('}');
    return out;
}
