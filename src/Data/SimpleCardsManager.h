#pragma once

#include "Data/SimpleCardsData.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace engine {
class Device;
}

// The card file being edited by the authoring tools and the maintenance
// operations on it. One per device (device.service<SimpleCardsManager>()).
//
// Loading operations that fail (unreadable file, bad JSON, unknown CSV
// extension) leave the database as it was, log an error and return false;
// `error` then holds the same reason.
class SimpleCardsManager {
public:
    explicit SimpleCardsManager(engine::Device &device);

    SimpleCardsData &cardsData() { return m_data; }
    const SimpleCardsData &cardsData() const { return m_data; }
    void setCardsData(SimpleCardsData data) { m_data = std::move(data); }

    bool LoadData(const QString &path, QString *error = nullptr);
    // Written atomically: a failed save keeps the previous file.
    bool SaveData(const QString &path, QString *error = nullptr);
    // A packaged card file by resource name ("NHIE/friends_PRT"); none when
    // it is missing or unreadable. Does not touch cardsData.
    std::optional<SimpleCardsData> ResourcesLoadAndReturnData(const QString &name) const;

    bool SaveSpellCheckData(const QString &path, QString *error = nullptr);
    bool LoadSpellCheckData(const QString &path, QString *error = nullptr);
    // The older list of cards as comma- (".csv") or tab-separated (".tsv")
    // values: every non-empty cell is a card text followed by sticker
    // categories, separated by "~".
    bool LoadOldData(const QString &path, QString *error = nullptr);

    QStringList CheckForDuplicates();
    void MakeAllStartWithUpperCase();
    void MakeAllEndWithDot(bool useDot);

    void AddCard(const SimpleCard &card);
    // Removes the card at `index`; false when there is none.
    bool RemoveCard(qsizetype index);
    // Removes the first card equal to `card`; false when there is none.
    bool RemoveCard(const SimpleCard &card);

    bool AddNewCategory(const QString &name);
    bool CategoryExists(const QString &name) const;
    bool RemoveCategory(const QString &name);
    // For a non-empty name the cards listing it; for an empty or null name
    // the cards with no sub-category at all. Database order.
    QList<SimpleCard> FindCardsWitCategory(const QString &name) const;
    QStringList GetAllCardsTexts() const;

    // The same parsing as LoadOldData and LoadSpellCheckData without a
    // device, for tools.
    static std::optional<SimpleCardsData> parseOldData(const QString &path, QString *error);
    static std::optional<QList<QList<QString>>> readCsv(const QString &path, QString *error);

private:
    bool fail(const QString &reason, QString *error);

    engine::Device &m_device;
    SimpleCardsData m_data;
};
