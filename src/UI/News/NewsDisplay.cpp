/*
 * Turns a four-field news message into one compact JSON object and writes it to the device log;
 * the overload taking four strings packs them into the struct and forwards.
 */
#include "UI/News/NewsDisplay.h"

#include "engine/core/Device.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QByteArray jsonString(const QString &s)
{
    // The JSON writer does the quoting and escaping. The string travels in a one-element array
    // whose brackets are then cut off: ["a"] becomes "a", quotes kept.
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

} // namespace

NewsDisplay::NewsDisplay(QObject *parent) : engine::Component(parent) {}

QByteArray NewsDisplay::ToJson(const MSGJSON &msg)
{
    // Written by hand: the members come in field order, which a QJsonObject
    // (sorted by name) would not keep.
    return "{\"Key\":" + jsonString(msg.Key) + ",\"Title\":" + jsonString(msg.Title) +
           ",\"Body\":" + jsonString(msg.Body) + ",\"ImageURL\":" + jsonString(msg.ImageURL) + "}";
}

void NewsDisplay::GenerateNEWSJSON(const MSGJSON &msg)
{
    // Without a device the message is dropped.
    if (device()) {
        device()->log().info(QString::fromUtf8(ToJson(msg)));
    }
}

void NewsDisplay::GenerateNEWSJSON(const QString &key, const QString &title, const QString &body,
                                   const QString &imageUrl)
{
    GenerateNEWSJSON(MSGJSON{key, title, body, imageUrl});
}
