#pragma once

#include "engine/core/Device.h"

#include "Data/CategoryData.h"
#include "Data/GameData.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace engine {
class Device;
}

// The session options: what the menu screens chose (one device or a room,
// the game, its categories, the AI theme, the Twitch channel), carried into
// the game scene. One per device, shared by every screen; not persisted,
// every launch starts from the catalogue.
class GameOptionsData : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList games READ gamesVariant NOTIFY gamesChanged)
    Q_PROPERTY(int gameCount READ gameCount NOTIFY gamesChanged)
    Q_PROPERTY(bool singlePlayer READ singlePlayer WRITE setSinglePlayer NOTIFY singlePlayerChanged)
    Q_PROPERTY(QVariant currentGame READ currentGameVariant NOTIFY currentGameChanged)
    Q_PROPERTY(QString currentGameRecordName READ currentGameRecordName NOTIFY currentGameChanged)
    // The accent of the menus for the game being set up.
    Q_PROPERTY(Accent currentGameAccent READ currentGameAccent NOTIFY currentGameChanged)
    Q_PROPERTY(QVariantList selectedCategories READ selectedCategoriesVariant NOTIFY selectedCategoriesChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedCategoriesChanged)
    Q_PROPERTY(QString aiCategoryName READ aiCategoryName WRITE setAiCategoryName NOTIFY aiCategoryNameChanged)
    Q_PROPERTY(
        QString twitchChannelName READ twitchChannelName WRITE setTwitchChannelName NOTIFY twitchChannelNameChanged)

public:
    explicit GameOptionsData(engine::Device &device);

    static GameOptionsData *create(QQmlEngine *qml, QJSEngine *)
    {
        return engine::Device::qmlSingleton<GameOptionsData>(qml);
    }

    // The catalogue, in display order.
    const QList<GameData> &games() const { return m_games; }
    // Replaces the catalogue (clears the current game).
    void setGames(QList<GameData> games);
    const GameData *findGame(const QString &recordName) const;

    bool singlePlayer() const { return m_singlePlayer; }
    void setSinglePlayer(bool single);

    // Null until a game is chosen (and on a guest until the host reports
    // its game). Points into games().
    const GameData *currentGame() const;
    QString currentGameRecordName() const;
    // Warm for never-have-I-ever, cool for most-likely-to, neutral before a
    // game is chosen.
    enum class Accent : qint32 { Neutral = 0, Warm = 1, Cool = 2 };
    Q_ENUM(Accent)
    Accent currentGameAccent() const;
    // Chooses the game with this record name; false (and no change) when
    // there is none.
    Q_INVOKABLE bool setCurrentGame(const QString &recordName);
    Q_INVOKABLE void clearCurrentGame();

    // Copies, in the order they were chosen.
    const QList<CategoryData> &selectedCategories() const { return m_selected; }
    void addSelectedCategory(const CategoryData &category);
    // Removes the first equal entry; false when there was none.
    bool removeSelectedCategory(const CategoryData &category);
    Q_INVOKABLE void clearSelectedCategories();
    // The same by key, in the current game (false when there is no current
    // game or no such category).
    Q_INVOKABLE bool selectCategory(const QString &categoryName);
    Q_INVOKABLE bool deselectCategory(const QString &categoryName);
    Q_INVOKABLE bool isCategorySelected(const QString &categoryName) const;
    Q_INVOKABLE bool anySelectedIs18plus() const;
    // The one selected category treated as the AI category: the first with
    // the flag, or null.
    const CategoryData *selectedAICategory() const;

    QString aiCategoryName() const { return m_aiCategoryName; }
    void setAiCategoryName(const QString &name);
    QString twitchChannelName() const { return m_twitchChannelName; }
    void setTwitchChannelName(const QString &name);

    // The keys of the selected categories as a JSON array of strings, in
    // selection order, without whitespace ("[]" when none).
    Q_INVOKABLE QString GetSelectedCategoriesJSON() const;

    QVariantList gamesVariant() const;
    int gameCount() const { return static_cast<int>(m_games.size()); }
    QVariant currentGameVariant() const;
    QVariantList selectedCategoriesVariant() const;
    int selectedCount() const { return static_cast<int>(m_selected.size()); }

signals:
    void gamesChanged();
    void singlePlayerChanged();
    void currentGameChanged();
    void selectedCategoriesChanged();
    void aiCategoryNameChanged();
    void twitchChannelNameChanged();

private:
    QList<GameData> m_games;
    bool m_singlePlayer = false;
    qsizetype m_current = -1;
    QList<CategoryData> m_selected;
    QString m_aiCategoryName;
    QString m_twitchChannelName;
};
