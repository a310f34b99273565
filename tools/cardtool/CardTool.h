#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// The content authors' checks over a source tree (the folder holding
// resources/): each writes one line per finding to `out` and returns the
// process exit code.
namespace cardtool {

constexpr int kMinimumCards = 40;
inline const QStringList kLanguages{QStringLiteral("PRT"), QStringLiteral("ENG")};

// Every card file the catalogue names, against the catalogue and the language
// tables. 0 when all is well, 1 when anything is wrong.
int validate(const QString &root, QTextStream &out);

// The duplicate report of each card file (by path), or of every packaged card
// file of the catalogue when `files` is empty; the packaged files are then
// also checked together per game and language, reporting the pairs that lie
// in different categories. 0 when nothing was found, 1 when anything was
// found, 2 when a file could not be read.
int duplicates(const QString &root, const QStringList &files, QTextStream &out);

// The packaged card files the catalogue names that exist under root, as
// (resource name, path) in catalogue order.
struct CardFile {
    QString resource;
    QString path;
};
QList<CardFile> packagedCardFiles(const QString &root, QStringList *errors = nullptr);

} // namespace cardtool
