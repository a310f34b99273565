/*
 * Writes a dealt card as compact JSON and reads it back. Writing appends the members by hand to
 * fix their order, while reading goes through QJsonDocument and accepts them in any order. The
 * reader fills a local card and returns it only when every known member has passed its type check.
 */
#include "Data/SimpleCardInGameData.h"

#include "Data/JsonText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

QByteArray SimpleCardInGameData::toJson() const
{
    QByteArray out;
    // Only a starting capacity: 96 bytes for the keys and short values, and two per character of
    // text for escapes and UTF-8. Longer output still grows as needed.
    out.reserve(96 + text.size() * 2);
    out.append("{\"text\":");
    JsonText::appendString(out, text);
    out.append(",\"categoryName\":");
    JsonText::appendString(out, categoryName);
    out.append(",\"category\":");
    JsonText::appendString(out, category);
    out.append(",\"categoryColor\":");
    JsonText::appendString(out, categoryColor);
    out.append(",\"isAIQuestion\":");
    out.append(isAIQuestion ? "true" : "false");
    out.append('}');
    return out;
}

std::optional<SimpleCardInGameData> SimpleCardInGameData::fromJson(const QByteArray &json, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<SimpleCardInGameData> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        return fail(QStringLiteral("card is not valid JSON: %1 at offset %2").arg(pe.errorString()).arg(pe.offset));
    }
    if (!doc.isObject()) {
        return fail(QStringLiteral("card is not a JSON object"));
    }
    const QJsonObject o = doc.object();
    SimpleCardInGameData card;
    // Pairs each key with the field it fills, so one loop checks all the texts alike. The pointers
    // refer to the local `card` above.
    struct Member {
        const char *name;
        QString *field;
    };
    const Member texts[] = {
        {"text", &card.text},
        {"categoryName", &card.categoryName},
        {"category", &card.category},
        {"categoryColor", &card.categoryColor},
    };
    for (const Member &m : texts) {
        const QJsonValue v = o.value(QLatin1String(m.name));
        if (v.isUndefined() || v.isNull()) {
            // The field stays a null QString.
            continue;
        }
        if (!v.isString()) {
            return fail(QStringLiteral("card member \"%1\" is not a string").arg(QLatin1String(m.name)));
        }
        *m.field = v.toString();
    }
    const QJsonValue ai = o.value(QLatin1String("isAIQuestion"));
    // When absent or null, the flag keeps its default of false.
    if (!ai.isUndefined() && !ai.isNull()) {
        if (!ai.isBool()) {
            return fail(QStringLiteral("card member \"isAIQuestion\" is not a boolean"));
        }
        card.isAIQuestion = ai.toBool();
    }
    return card;
}
