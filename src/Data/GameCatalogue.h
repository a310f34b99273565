#pragma once

#include "Data/GameData.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace engine {
class Log;
class Resources;
} // namespace engine

// The packaged catalogue of games and their categories (format in
// docs/catalogue.md): "Catalogue/games" lists the games in display order,
// "Catalogue/<name>" describes one game.
namespace GameCatalogue {

struct LoadResult {
    QList<GameData> games;
    // One line per game file that was skipped (or per problem with the list).
    QStringList errors;
};

// Loads every listed game. A bad game file is skipped with an error (also
// written to `log` when given); it never stops the others from loading.
LoadResult load(engine::Resources &resources, engine::Log *log = nullptr);

// One game file. On failure gives nullopt and a reason.
std::optional<GameData> parseGame(const QByteArray &json, QString *error = nullptr);

// "#RRGGBB" or "#RRGGBBAA" (alpha last); nullopt for anything else.
std::optional<QColor> parseColor(const QString &text);

inline const QString listResource = QStringLiteral("Catalogue/games");
QString gameResource(const QString &name);

} // namespace GameCatalogue
