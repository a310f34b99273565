#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small JSON writers for texts whose member order or exact spacing matters
// (QJsonObject sorts its keys, so it cannot write them).
namespace JsonText {
// Appends s as a JSON string literal (standard escapes, UTF-8).
void appendString(QByteArray &out, const QString &s);
QByteArray quoted(const QString &s);
// ["a","b"] with no whitespace.
QByteArray stringArray(const QStringList &items);
} // namespace JsonText
