#pragma once

#include "Data/CategoryData.h"
#include "Data/GameData.h"
#include "Data/SimpleCardInGameData.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#ifndef Q_MOC_RUN
#include <deque>
#endif
#ifndef Q_MOC_RUN
#include <functional>
#include <optional>
#endif

namespace engine {
class Device;
class KeyValueStore;
class Log;
class Random;
class Resources;
} // namespace engine

// The decks of one device and the memory of which cards each category has
// already shown, so that no card repeats before its whole category was seen,
// across runs of the app.
//
// Three tables keyed by category key: the deck (cards still to deal, next
// first), the used pile (taken since the last reshuffle) and the memory
// (hashes of the texts dealt, in order). The memory is stored per game and
// category under "<gameName>_<categoryName>_hashes" as decimal hashes each
// followed by a comma.
//
// Only the dealing device uses it, on the main thread.
class GameFileLoader : public QObject {
    Q_OBJECT

public:
    explicit GameFileLoader(engine::Device &device);
    // Without a device (tools, benchmarks): the memory is written to the
    // store only by SaveAllCardHashes() and on destruction.
    GameFileLoader(engine::Resources &resources, engine::KeyValueStore &store, engine::Random &random,
                   engine::Log &log);
    ~GameFileLoader() override;

    // The code of the language whose card files are loaded. By default the
    // language manager's loaded language when it runs on the device, else
    // the stored "LANGUAGE" setting ("PRT" when absent).
    void setLanguageProvider(std::function<QString()> provider);
    QString currentLanguage() const;

    // Empties the decks and used piles; the memory stays.
    void ClearFilesData();
    // Loads the decks of the categories not loaded yet and returns the order
    // in which their cards are dealt.
    QStringList LoadCardCategories(const GameData &game, const QList<CategoryData> &categories);
    QStringList LoadCardCategories(const GameData &game, const CategoryData &category);
    // The next card of the category that is not in its memory; the empty
    // card when the category is unknown or has no cards at all.
    SimpleCardInGameData GetRandomCard(const GameData &game, const QString &categoryKey);
    // The card the next GetRandomCard of the category will give, when it is
    // known without dealing: the first card left in the deck that is not in
    // the memory. Nothing when the deck would be reshuffled first (or the
    // category is unknown or empty). Changes nothing: the card is neither
    // taken nor remembered.
    std::optional<SimpleCardInGameData> PeekRandomCard(const QString &categoryKey) const;
    // Writes each category's memory to the log.
    void DebugHashes();

    // Writes every memory changed since the last write into the store (the
    // store itself batches its file writes). Runs at the end of every frame
    // and when the loader goes away, so nothing dealt is lost on a normal
    // quit; a deal costs no rewrite of the whole memory text.
    void SaveAllCardHashes();

    static qint64 GatCardTextHash(const QString &text);
    static QString hashesKey(const QString &gameName, const QString &categoryName);
    static QString hashesToText(const QList<qint64> &hashes);
    // The resource name of a category's card file in a language.
    static QString cardFileName(const QString &gameName, const QString &categoryName, const QString &language);

    // Views for tools and tests.
    bool isLoaded(const QString &categoryKey) const { return m_loaded.contains(categoryKey); }
    QList<SimpleCardInGameData> loadedCards(const QString &categoryKey) const;
    QList<SimpleCardInGameData> usedCards(const QString &categoryKey) const;
    bool hasHashList(const QString &categoryKey) const { return m_hashes.contains(categoryKey); }
    QList<qint64> questionHashes(const QString &categoryKey) const;
    bool IsCardOnHashList(const QString &categoryKey, qint64 hash) const;

    // Chance that the order perturbation swaps an entry (0.3; tests set 0 to
    // see the merged order itself).
    void setSwapChance(float chance) { m_swapChance = chance; }

    // Shuffle and order perturbation, exposed for their own tests.
    void shuffle(std::vector<SimpleCardInGameData> &cards);
    void perturbOrder(QStringList &order, int k);
    // Merges `n` copies of `key` into `order` the way the k-th counted
    // category is merged.
    static void mergeRun(QStringList &order, const QString &key, qsizetype n, int k);

private:
    struct HashMemory {
        QList<qint64> order;
        QSet<qint64> index;
    };
    using Deck = std::deque<SimpleCardInGameData>;

    std::vector<SimpleCardInGameData> LoadSimpleGameFiles(const GameData &game, const CategoryData &category);
    void LoadCardHashes(const GameData &game, const QString &categoryKey);
    void SaveCardHashes(const GameData &game, const QString &categoryKey);
    void AddCardOnHashList(const QString &categoryKey, qint64 hash);
    HashMemory &memory(const QString &categoryKey);

    engine::Resources &m_resources;
    engine::KeyValueStore &m_store;
    engine::Random &m_random;
    engine::Log &m_log;
    std::function<QString()> m_language;
    float m_swapChance = 0.3f;

    QHash<QString, Deck> m_loaded;
    QHash<QString, Deck> m_used;
    QHash<QString, HashMemory> m_hashes;
    QStringList m_hashOrder; // categories of m_hashes, in order of creation
    // Store key -> category key of memories changed since the last write.
    QHash<QString, QString> m_pending;
};
