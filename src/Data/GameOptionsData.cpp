/*
 * Holds the choices of the current session and tells QML when they change. The catalogue is loaded
 * once at construction, and the current game is kept as an index into it, with -1 for none. The
 * selection is a separate list of category copies, so it does not depend on the catalogue staying
 * in place. Lookups by category key go through the current game, so a game has to be chosen before
 * categories can be selected by key. The variant getters build fresh lists for QML on each read.
 */
#include "Data/GameOptionsData.h"

#include "Data/GameCatalogue.h"
#include "Data/JsonText.h"

#include "engine/core/Device.h"

#include <QQmlEngine>

GameOptionsData::GameOptionsData(engine::Device &device)
{
    // Only the games are kept here; the reasons for skipped files reach the log through the second
    // argument.
    m_games = GameCatalogue::load(device.resources(), &device.log()).games;
}

void GameOptionsData::setGames(QList<GameData> games)
{
    m_games = std::move(games);
    // Noted before the reset, so that currentGameChanged is sent only if a game was really
    // dropped.
    const bool hadCurrent = m_current >= 0;
    // An index into the old list could name a different game in the new one. It is reset before
    // the first signal so that handlers already read "no game".
    m_current = -1;
    emit gamesChanged();
    if (hadCurrent) {
        emit currentGameChanged();
    }
}

const GameData *GameOptionsData::findGame(const QString &recordName) const
{
    for (const GameData &g : m_games) {
        if (g.recordName == recordName) {
            // Points into m_games, so it must not be kept across setGames().
            return &g;
        }
    }
    return nullptr;
}

void GameOptionsData::setSinglePlayer(bool single)
{
    if (m_singlePlayer != single) {
        m_singlePlayer = single;
        emit singlePlayerChanged();
    }
}

const GameData *GameOptionsData::currentGame() const
{
    // Turns the index into a pointer, with null for -1 or an index past the end. The other methods
    // rely on this check instead of testing m_current themselves.
    return m_current >= 0 && m_current < m_games.size() ? &m_games[m_current] : nullptr;
}

GameOptionsData::Accent GameOptionsData::currentGameAccent() const
{
    const GameData *game = currentGame();
    if (!game) {
        return Accent::Neutral;
    }
    // Matches on gameName, the card file key, not on recordName, so entries that share a key share
    // an accent.
    if (game->gameName == QLatin1String("NHIE")) {
        return Accent::Warm;
    }
    return game->gameName == QLatin1String("MLT") ? Accent::Cool : Accent::Neutral;
}

QString GameOptionsData::currentGameRecordName() const
{
    const GameData *g = currentGame();
    return g ? g->recordName : QString();
}

bool GameOptionsData::setCurrentGame(const QString &recordName)
{
    for (qsizetype i = 0; i < m_games.size(); ++i) {
        if (m_games[i].recordName == recordName) {
            // Choosing the game that is already current still returns true but sends no signal.
            if (m_current != i) {
                m_current = i;
                emit currentGameChanged();
            }
            return true;
        }
    }
    return false;
}

void GameOptionsData::clearCurrentGame()
{
    if (m_current >= 0) {
        m_current = -1;
        emit currentGameChanged();
    }
}

void GameOptionsData::addSelectedCategory(const CategoryData &category)
{
    // No check for duplicates: adding the same category twice gives two entries and a
    // selectedCount of 2, and it then takes two removals to clear it.
    m_selected.append(category);
    emit selectedCategoriesChanged();
}

bool GameOptionsData::removeSelectedCategory(const CategoryData &category)
{
    // Compares whole entries with ==, not just their keys, and finds the first match.
    const qsizetype i = m_selected.indexOf(category);
    if (i < 0) {
        return false;
    }
    m_selected.removeAt(i);
    emit selectedCategoriesChanged();
    return true;
}

void GameOptionsData::clearSelectedCategories()
{
    if (!m_selected.isEmpty()) {
        m_selected.clear();
        emit selectedCategoriesChanged();
    }
}

bool GameOptionsData::selectCategory(const QString &categoryName)
{
    const GameData *g = currentGame();
    // The key is resolved in the current game first, because the selection stores full copies and
    // not keys.
    const CategoryData *c = g ? g->findCategory(categoryName) : nullptr;
    if (!c) {
        return false;
    }
    addSelectedCategory(*c);
    return true;
}

bool GameOptionsData::deselectCategory(const QString &categoryName)
{
    const GameData *g = currentGame();
    const CategoryData *c = g ? g->findCategory(categoryName) : nullptr;
    // The catalogue's entry is looked up again and then removed by equality, so this works only
    // while the current game is the one that holds the category.
    return c && removeSelectedCategory(*c);
}

bool GameOptionsData::isCategorySelected(const QString &categoryName) const
{
    // Searches the selection itself, so unlike selecting by key it needs no current game.
    for (const CategoryData &c : m_selected) {
        if (c.categoryName == categoryName) {
            return true;
        }
    }
    return false;
}

bool GameOptionsData::anySelectedIs18plus() const
{
    for (const CategoryData &c : m_selected) {
        if (c.is18plus) {
            return true;
        }
    }
    return false;
}

const CategoryData *GameOptionsData::selectedAICategory() const
{
    for (const CategoryData &c : m_selected) {
        if (c.isAICategory) {
            return &c;
        }
    }
    return nullptr;
}

void GameOptionsData::setAiCategoryName(const QString &name)
{
    if (m_aiCategoryName != name) {
        m_aiCategoryName = name;
        emit aiCategoryNameChanged();
    }
}

void GameOptionsData::setTwitchChannelName(const QString &name)
{
    if (m_twitchChannelName != name) {
        m_twitchChannelName = name;
        emit twitchChannelNameChanged();
    }
}

QString GameOptionsData::GetSelectedCategoriesJSON() const
{
    QStringList names;
    names.reserve(m_selected.size());
    for (const CategoryData &c : m_selected) {
        names.append(c.categoryName);
    }
    // Keys "a" and "b" chosen in that order give ["a","b"].
    return QString::fromUtf8(JsonText::stringArray(names));
}

QVariantList GameOptionsData::gamesVariant() const
{
    QVariantList out;
    out.reserve(m_games.size());
    for (const GameData &g : m_games) {
        out.append(QVariant::fromValue(g));
    }
    return out;
}

QVariant GameOptionsData::currentGameVariant() const
{
    const GameData *g = currentGame();
    return g ? QVariant::fromValue(*g) : QVariant();
}

QVariantList GameOptionsData::selectedCategoriesVariant() const
{
    QVariantList out;
    out.reserve(m_selected.size());
    for (const CategoryData &c : m_selected) {
        out.append(QVariant::fromValue(c));
    }
    return out;
}
