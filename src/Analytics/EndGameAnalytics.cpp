/*
 * Keeps the summary of one game as JSON text in the device's store. RecordEndGameData() writes
 * through toJson() and GetEndGameData() reads through fromJson(), so a member added to one side
 * must be added to the other. The functions share a single key: a new record takes the place of
 * the last one, and reading leaves it stored until ClearSavedData() is called.
 */
#include "Analytics/EndGameAnalytics.h"

#include "engine/core/Device.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace EndGameAnalytics {

namespace {

// A JSON scalar as text, with the standard escaping and number format.
QByteArray scalar(const QJsonValue &v)
{
    // A QJsonDocument holds an array or an object, not a bare scalar, so the value is wrapped in
    // an array and the brackets are cut off: true becomes "[true]", 6 bytes, and mid(1, 4) gives
    // "true".
    QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

} // namespace

QByteArray EndGameJSON::toJson() const
{
    // Written by hand: the members must come in field order, which a
    // QJsonObject (sorted by name) would not keep.
    QByteArray out = "{";
    // The name is written without escaping, so it must hold no quotes or backslashes.
    auto member = [&out](const char *name, const QJsonValue &v, bool last = false) {
        out += '"';
        out += name;
        out += "\":";
        out += scalar(v);
        if (!last) {
            out += ',';
        }
    };
    member("gameName", gameName);
    member("isMultiplayer", isMultiplayer);
    member("numberOfPlayers", numberOfPlayers);
    member("gameTime", static_cast<double>(gameTime));
    // This is JSON carried as a string: its inner quotes are escaped, and it comes back as the
    // same text, not as a nested array or object.
    member("selectedCategoriesJson", selectedCategoriesJson);
    member("totalCardsNumber", totalCardsNumber);
    member("viewedCards", viewedCards, true);
    out += '}';
    return out;
}

std::optional<EndGameJSON> EndGameJSON::fromJson(const QByteArray &json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    EndGameJSON r;
    // A member that is missing or of another type reads as empty, false or 0, so "{}" gives a
    // default record and not nullopt.
    r.gameName = o.value(QStringLiteral("gameName")).toString();
    r.isMultiplayer = o.value(QStringLiteral("isMultiplayer")).toBool();
    r.numberOfPlayers = o.value(QStringLiteral("numberOfPlayers")).toInt();
    r.gameTime = static_cast<float>(o.value(QStringLiteral("gameTime")).toDouble());
    r.selectedCategoriesJson = o.value(QStringLiteral("selectedCategoriesJson")).toString();
    r.totalCardsNumber = o.value(QStringLiteral("totalCardsNumber")).toInt();
    r.viewedCards = o.value(QStringLiteral("viewedCards")).toInt();
    return r;
}

void RecordEndGameData(engine::Device &device, const QString &gameName, bool isMultiplayer, int numberOfPlayers,
                       float gameTime, const QString &selectedCategoriesJson, int totalCardsNumber, int viewedCards)
{
    const EndGameJSON record{gameName,         isMultiplayer, numberOfPlayers, gameTime, selectedCategoriesJson,
                             totalCardsNumber, viewedCards};
    device.store().setString(QString::fromLatin1(kStoreKey), QString::fromUtf8(record.toJson()));
}

std::optional<EndGameJSON> GetEndGameData(engine::Device &device)
{
    const QString key = QString::fromLatin1(kStoreKey);
    // Tested first so that an absent summary, which is normal, is not logged as unreadable.
    if (!device.store().hasKey(key)) {
        return std::nullopt;
    }
    auto record = EndGameJSON::fromJson(device.store().getString(key).toUtf8());
    if (!record) {
        device.log().warning(QStringLiteral("Stored game summary could not be read"));
    }
    return record;
}

bool HasSavedData(engine::Device &device)
{
    // Looks at the key only, so this can be true while GetEndGameData() returns nothing for an
    // unreadable text.
    return device.store().hasKey(QString::fromLatin1(kStoreKey));
}

void ClearSavedData(engine::Device &device)
{
    device.store().deleteKey(QString::fromLatin1(kStoreKey));
}

} // namespace EndGameAnalytics
