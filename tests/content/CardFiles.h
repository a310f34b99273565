/*
 * Builds throwaway resource trees and sample values for the content tests. A ResourceFolder owns a
 * temporary directory that is deleted together with the object, so it must stay alive while a
 * device reads from it; a test fills it with write() and hands path() to the device's resources.
 * The free functions only build values in memory.
 */
#pragma once

#include "Data/CategoryData.h"
#include "Data/GameData.h"
#include "Data/SimpleCardsData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A folder of packaged resources written by a test: card files and
// catalogue files, put first among the device's packaged roots.
class ResourceFolder {
public:
    ResourceFolder() { Q_ASSERT(m_dir.isValid()); }

    QString path() const { return m_dir.path(); }

    void write(const QString &relativePath, const QByteArray &bytes)
    {
        const QString full = m_dir.filePath(relativePath);
        // QFile::open creates no folders, so the parent of a nested name has to exist first.
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile f(full);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qFatal("cannot write %s", qPrintable(full));
        }
        f.write(bytes);
    }

    // A card file of `texts` for game/category in a language.
    void writeCards(const QString &game, const QString &category, const QStringList &texts,
                    const QString &language = QStringLiteral("PRT"))
    {
        SimpleCardsData data;
        for (const QString &t : texts) {
            data.cards.append(SimpleCard{t, {}, {}});
        }
        // Game "G1" and category "c1" in the default language give "G1/c1_PRT.json".
        write(game + QLatin1Char('/') + category + QLatin1Char('_') + language + QStringLiteral(".json"),
              data.toJson());
    }

private:
    QTemporaryDir m_dir;
};

inline QStringList numberedTexts(const QString &prefix, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i) {
        // Numbering starts at 0.
        out.append(QStringLiteral("%1 card %2").arg(prefix).arg(i));
    }
    return out;
}

inline CategoryData makeCategory(const QString &key, bool ai = false)
{
    CategoryData c;
    c.categoryName = key;
    c.nameTextId = key.toUpper() + QStringLiteral("_NAME");
    c.color = QColor::fromRgbF(1.0f, 0.0f, 0.2f, 1.0f);
    c.cardsNumber = QStringLiteral("10");
    c.isAICategory = ai;
    return c;
}
