/*
 * Deals cards from one shuffled deck per category and remembers the hash of each dealt text, so
 * that a category starts over only when its deck runs out. LoadCardCategories has to run first: it
 * merges the stored memory into the one held here, fills the decks and returns the order of
 * category keys to deal by. GetRandomCard then moves cards from the deck to the used pile, passes
 * over remembered ones and marks the memory as changed. SaveAllCardHashes later writes the changed
 * memories to the store in one go.
 */
#include "FileLoader/GameFileLoader.h"

#include "Data/ColorText.h"
#include "Data/SimpleCardsData.h"

#include "Language/LanguagesMng.h"

#include "engine/core/Device.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr int kAICategoryRunLength = 100;
constexpr float kShuffleKeyMax = 10000.0f;

} // namespace

GameFileLoader::GameFileLoader(engine::Device &device)
    : GameFileLoader(device.resources(), device.store(), device.random(), device.log())
{
    // Card files follow the loaded language table once the language
    // manager runs on this device; before that, the stored setting.
    engine::Device *dev = &device;
    // The service is looked up at each call instead of once here, so a language manager that
    // appears later is still picked up. The lambda keeps a plain pointer, so the device has to
    // outlive this loader.
    m_language = [dev]() {
        const LanguagesMng *languages = dev->findService<LanguagesMng>();
        return languages ? languages->loadedLanguage() : QString();
    };
    // Memory changed during a frame reaches the store once, at its end.
    connect(&device, &engine::Device::frameEnded, this, &GameFileLoader::SaveAllCardHashes);
}

GameFileLoader::GameFileLoader(engine::Resources &resources, engine::KeyValueStore &store, engine::Random &random,
                               engine::Log &log)
    : m_resources(resources), m_store(store), m_random(random), m_log(log)
{
}

GameFileLoader::~GameFileLoader()
{
    // The device's store outlives its services and saves itself last.
    SaveAllCardHashes();
}

void GameFileLoader::setLanguageProvider(std::function<QString()> provider)
{
    m_language = std::move(provider);
}

QString GameFileLoader::currentLanguage() const
{
    // The provider may be unset, as after the constructor without a device, or may answer with an
    // empty code. Both cases fall through to the stored setting.
    if (m_language) {
        const QString code = m_language();
        if (!code.isEmpty()) {
            return code;
        }
    }
    return m_store.getString(QStringLiteral("LANGUAGE"), QStringLiteral("PRT"));
}

QString GameFileLoader::hashesKey(const QString &gameName, const QString &categoryName)
{
    return gameName + QLatin1Char('_') + categoryName + QStringLiteral("_hashes");
}

QString GameFileLoader::cardFileName(const QString &gameName, const QString &categoryName, const QString &language)
{
    return gameName + QLatin1Char('/') + categoryName + QLatin1Char('_') + language;
}

// Reads the first 8 of the 16 digest bytes as a signed little-endian number, so results can be
// negative. The fixed encoding and byte order give the same text the same hash in every run and on
// every platform. Changing either would make the hashes already in the store match nothing.
qint64 GameFileLoader::GatCardTextHash(const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5);
    return qFromLittleEndian<qint64>(digest.constData());
}

QString GameFileLoader::hashesToText(const QList<qint64> &hashes)
{
    QString out;
    // A qint64 takes at most 20 characters, the sign and 19 digits, and the comma makes 21, so the
    // string never has to grow.
    out.reserve(hashes.size() * 21);
    for (const qint64 h : hashes) {
        out.append(QString::number(h));
        out.append(QLatin1Char(','));
    }
    return out;
}

// Categories count as not loaded afterwards, so the next LoadCardCategories reads their files
// again. Memories waiting in m_pending are untouched and still get written.
void GameFileLoader::ClearFilesData()
{
    m_loaded.clear();
    m_used.clear();
}

QList<SimpleCardInGameData> GameFileLoader::loadedCards(const QString &categoryKey) const
{
    const auto it = m_loaded.constFind(categoryKey);
    return it == m_loaded.cend() ? QList<SimpleCardInGameData>() : QList<SimpleCardInGameData>(it->begin(), it->end());
}

QList<SimpleCardInGameData> GameFileLoader::usedCards(const QString &categoryKey) const
{
    const auto it = m_used.constFind(categoryKey);
    return it == m_used.cend() ? QList<SimpleCardInGameData>() : QList<SimpleCardInGameData>(it->begin(), it->end());
}

QList<qint64> GameFileLoader::questionHashes(const QString &categoryKey) const
{
    const auto it = m_hashes.constFind(categoryKey);
    return it == m_hashes.cend() ? QList<qint64>() : it->order;
}

bool GameFileLoader::IsCardOnHashList(const QString &categoryKey, qint64 hash) const
{
    const auto it = m_hashes.constFind(categoryKey);
    return it != m_hashes.cend() && it->index.contains(hash);
}

// Creates an empty memory on first use and notes the category in m_hashOrder, because a QHash has
// no dependable order to list it by. The reference points into m_hashes and must not be kept
// across another insertion there.
GameFileLoader::HashMemory &GameFileLoader::memory(const QString &categoryKey)
{
    auto it = m_hashes.find(categoryKey);
    if (it == m_hashes.end()) {
        m_hashOrder.append(categoryKey);
        it = m_hashes.insert(categoryKey, HashMemory{});
    }
    return *it;
}

void GameFileLoader::AddCardOnHashList(const QString &categoryKey, qint64 hash)
{
    HashMemory &m = memory(categoryKey);
    // The set answers lookups quickly, the list keeps the order that is stored. Both must change
    // together, or a hash would be remembered but not saved, or saved twice.
    if (!m.index.contains(hash)) {
        m.index.insert(hash);
        m.order.append(hash);
    }
}

void GameFileLoader::LoadCardHashes(const GameData &game, const QString &categoryKey)
{
    const QString key = hashesKey(game.gameName, categoryKey);
    // A write still waiting for the end of the frame is newer than the store.
    if (m_pending.contains(key)) {
        SaveAllCardHashes();
    }
    const QString stored = m_store.getString(key);
    // Nothing stored: no memory is created, so hasHashList() stays false until a card is dealt.
    if (stored.isEmpty()) {
        return;
    }
    HashMemory &m = memory(categoryKey);
    int bad = 0;
    for (const QStringView piece : QStringView(stored).split(QLatin1Char(','))) {
        const QStringView trimmed = piece.trimmed();
        // The comma after the last hash leaves an empty piece: "12,-7," splits into "12", "-7" and
        // "". That one is normal and must not count as unreadable.
        if (trimmed.isEmpty()) {
            continue;
        }
        bool ok = false;
        const qint64 h = trimmed.toLongLong(&ok, 10);
        if (!ok) {
            ++bad;
            continue;
        }
        if (!m.index.contains(h)) {
            m.index.insert(h);
            m.order.append(h);
        }
    }
    if (bad > 0) {
        // Never written by this loader; the readable hashes still count and
        // the next deal rewrites the value in the proper form.
        m_log.warning(QStringLiteral("Stored memory %1 has %2 unreadable entries; they are ignored").arg(key).arg(bad));
    }
}

void GameFileLoader::SaveCardHashes(const GameData &game, const QString &categoryKey)
{
    // Only marks the memory as changed. Since the store key is the map key, ten deals from one
    // category in a frame still lead to one write.
    m_pending.insert(hashesKey(game.gameName, categoryKey), categoryKey);
}

void GameFileLoader::SaveAllCardHashes()
{
    if (m_pending.isEmpty()) {
        return;
    }
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        // The text is built from the memory as it stands now, not as it was when marked, so the
        // latest deal is included.
        const auto mem = m_hashes.constFind(it.value());
        m_store.setString(it.key(), mem == m_hashes.cend() ? QString() : hashesToText(mem->order));
    }
    m_pending.clear();
}

// Draws one random key per card and sorts the cards by key.
void GameFileLoader::shuffle(std::vector<SimpleCardInGameData> &cards)
{
    std::vector<std::pair<float, qsizetype>> keys;
    keys.reserve(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        keys.emplace_back(m_random.range(0.0f, kShuffleKeyMax), static_cast<qsizetype>(i));
    }
    // Stable: equal keys keep their previous order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<SimpleCardInGameData> out;
    out.reserve(cards.size());
    for (const auto &k : keys) {
        // Each index occurs once in keys, so no card is moved from twice.
        out.push_back(std::move(cards[static_cast<std::size_t>(k.second)]));
    }
    cards = std::move(out);
}

std::vector<SimpleCardInGameData> GameFileLoader::LoadSimpleGameFiles(const GameData &game,
                                                                      const CategoryData &category)
{
    const QString name = cardFileName(game.gameName, category.categoryName, currentLanguage());
    const std::optional<QByteArray> bytes = m_resources.load(name);
    std::optional<SimpleCardsData> data;
    if (bytes) {
        data = SimpleCardsData::fromJson(*bytes);
    }
    // A file that can't be loaded and one that can't be parsed end the same way, with an empty
    // deck. The caller still registers the category as loaded, and GetRandomCard then reports it
    // as having no cards.
    if (!data) {
        m_log.warning(QStringLiteral("faild to load file ") + name);
        return {};
    }
    const QString color = colorToText(category.color);
    std::vector<SimpleCardInGameData> cards;
    cards.reserve(static_cast<std::size_t>(data->cards.size()));
    for (const SimpleCard &c : data->cards) {
        SimpleCardInGameData card;
        card.text = c.text;
        card.categoryName = category.categoryName;
        card.category = category.nameTextId;
        card.categoryColor = color;
        card.isAIQuestion = false;
        cards.push_back(std::move(card));
    }
    shuffle(cards);
    return cards;
}

void GameFileLoader::mergeRun(QStringList &order, const QString &key, qsizetype n, int k)
{
    // The first run that has cards simply fills the order; there is nothing to mix it with yet.
    if (order.isEmpty()) {
        order.reserve(n);
        for (qsizetype j = 0; j < n; ++j) {
            order.append(key);
        }
        return;
    }
    if (n <= 0) {
        return;
    }
    // Equivalent to inserting the j-th entry at 1 + j*k of the growing order,
    // or just before its last entry once that position is past the end, but
    // built in one pass instead of n insertions.
    const qsizetype oldLen = order.size();
    QStringList out;
    out.reserve(oldLen + n);
    qsizetype taken = 0; // entries of the old order copied so far
    qsizetype j = 0;
    for (; j < n; ++j) {
        // Every k-th place from index 1 goes to the new key. With the order A A A A, key B, n = 2
        // and k = 2 the places are 1 and 3, which gives A B A B A A. With A A and n = 3, the
        // second place, 3, is already past the end, so the rest goes in as surplus: A B B B A.
        const qsizetype pos = 1 + j * k;
        if (pos >= oldLen + j) {
            break;
        }
        while (out.size() < pos) {
            out.append(order[taken++]);
        }
        out.append(key);
    }
    // Surplus: everything before the old last entry, then the rest of the
    // run, then the old last entry, which stays last.
    while (taken < oldLen - 1) {
        out.append(order[taken++]);
    }
    for (; j < n; ++j) {
        out.append(key);
    }
    while (taken < oldLen) {
        out.append(order[taken++]);
    }
    order = std::move(out);
}

void GameFileLoader::perturbOrder(QStringList &order, int k)
{
    const qsizetype len = order.size();
    // Needed as a case of its own: the test below lets a random value of exactly 0 pass even when
    // the chance is 0.
    if (m_swapChance <= 0.0f) {
        return;
    }
    for (qsizetype i = 0; i < len; ++i) {
        if (m_random.value() > m_swapChance) {
            continue;
        }
        // Up to three categories, only neighbours trade places; with more, the distance is drawn
        // and grows with k. A partner beyond the end is dropped, so the order keeps its length and
        // the number of each key. An entry moved forward can be moved again once i reaches it.
        const int d = k <= 3 ? 1 : m_random.range(1, k - 1);
        if (i + d < len) {
            order.swapItemsAt(i, i + d);
        }
    }
}

QStringList GameFileLoader::LoadCardCategories(const GameData &game, const QList<CategoryData> &categories)
{
    QStringList order;
    int k = 0;
    for (const CategoryData &category : categories) {
        const QString &key = category.categoryName;
        // Loaded categories add nothing to the returned order and don't raise k. An AI category is
        // never entered in m_loaded by this method, so it contributes its fixed run at each call,
        // and GetRandomCard finds no deck for it.
        if (m_loaded.contains(key)) {
            continue;
        }
        LoadCardHashes(game, key);
        qsizetype n = kAICategoryRunLength;
        std::vector<SimpleCardInGameData> deck;
        if (!category.isAICategory) {
            deck = LoadSimpleGameFiles(game, category);
            // The deck holds all cards of the file, remembered ones included, so the run can be
            // longer than the number of unseen cards. GetRandomCard reshuffles when that happens.
            n = static_cast<qsizetype>(deck.size());
        }
        ++k;
        mergeRun(order, key, n, k);
        if (!category.isAICategory) {
            m_loaded.insert(key, Deck(std::make_move_iterator(deck.begin()), std::make_move_iterator(deck.end())));
            m_used.insert(key, Deck());
        }
    }
    perturbOrder(order, k);
    return order;
}

QStringList GameFileLoader::LoadCardCategories(const GameData &game, const CategoryData &category)
{
    return LoadCardCategories(game, QList<CategoryData>{category});
}

SimpleCardInGameData GameFileLoader::GetRandomCard(const GameData &game, const QString &categoryKey)
{
    const auto deckIt = m_loaded.find(categoryKey);
    if (deckIt == m_loaded.end()) {
        m_log.error(QStringLiteral("Category ") + categoryKey + QStringLiteral(" not found"));
        return {};
    }
    // Both references stay valid through the loop: the calls below insert into m_hashes and
    // m_pending, not into the two deck tables.
    Deck &deck = *deckIt;
    Deck &used = m_used[categoryKey];
    if (deck.empty() && used.empty()) {
        // A category without a single card (its file is missing or empty):
        // nothing to reshuffle, and its memory is left as it is.
        m_log.warning(QStringLiteral("Category ") + categoryKey + QStringLiteral(" has no cards"));
        return {};
    }

    // Ends after one reshuffle at the latest, because that clears the memory and the next card is
    // then new. With a deck of A and B, both remembered, and an empty used pile, both move to the
    // pile, come back shuffled, and the first of them is returned.
    for (;;) {
        if (deck.empty()) {
            std::vector<SimpleCardInGameData> cards(std::make_move_iterator(used.begin()),
                                                    std::make_move_iterator(used.end()));
            used.clear();
            shuffle(cards);
            deck.assign(std::make_move_iterator(cards.begin()), std::make_move_iterator(cards.end()));
            HashMemory &m = memory(categoryKey);
            m.order.clear();
            m.index.clear();
            SaveCardHashes(game, categoryKey);
        }
        // The card goes to the used pile before its hash is checked, so that a skipped card is
        // still there for the next reshuffle.
        used.push_back(std::move(deck.front()));
        deck.pop_front();
        const SimpleCardInGameData &card = used.back();
        const qint64 hash = GatCardTextHash(card.text);
        if (IsCardOnHashList(categoryKey, hash)) {
            continue;
        }
        AddCardOnHashList(categoryKey, hash);
        SaveCardHashes(game, categoryKey);
        return card;
    }
}

std::optional<SimpleCardInGameData> GameFileLoader::PeekRandomCard(const QString &categoryKey) const
{
    const auto deckIt = m_loaded.constFind(categoryKey);
    if (deckIt == m_loaded.cend()) {
        return std::nullopt;
    }
    // Same order and same test as in GetRandomCard, so both arrive at the same card as long as
    // deck and memory don't change in between. A reshuffle draws random keys, which is why its
    // result can't be told in advance.
    for (const SimpleCardInGameData &card : *deckIt) {
        if (!IsCardOnHashList(categoryKey, GatCardTextHash(card.text))) {
            return card;
        }
    }
    return std::nullopt;
}

void GameFileLoader::DebugHashes()
{
    for (const QString &key : std::as_const(m_hashOrder)) {
        // memory() adds to m_hashOrder and m_hashes together, so this lookup finds an entry and
        // inserts nothing.
        const HashMemory &m = m_hashes[key];
        QString block = QStringLiteral("Category %1 has %2 hashes:").arg(key, QString::number(m.order.size()));
        for (const qint64 h : m.order) {
            block += QString::number(h);
            block += QStringLiteral(", ");
        }
        block += QStringLiteral("\n\n");
        m_log.info(block);
    }
}
