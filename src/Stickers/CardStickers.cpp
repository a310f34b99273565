/*
 * Finds a card's sticker categories by its text, building one lookup table per card file on first
 * use and answering later calls from it.
 */
#include "Stickers/CardStickers.h"

#include "Data/SimpleCardsManager.h"
#include "FileLoader/GameFileLoader.h"
#include "engine/core/Device.h"

CardStickers::CardStickers(engine::Device &device) : m_device(device) {}

QStringList CardStickers::categoriesFor(const QString &gameName, const QString &categoryName, const QString &text)
{
    if (gameName.isEmpty() || categoryName.isEmpty() || text.isEmpty()) return {};
    const QString file =
        GameFileLoader::cardFileName(gameName, categoryName, m_device.service<GameFileLoader>().currentLanguage());
    auto it = m_files.find(file);
    if (it == m_files.end()) {
        QHash<QString, QStringList> byText;
        if (const auto data = m_device.service<SimpleCardsManager>().ResourcesLoadAndReturnData(file)) {
            for (const SimpleCard &card : data->cards) {
                if (!card.gifCategories.isEmpty()) byText.insert(card.text, card.gifCategories);
            }
        }
        // The table is stored even when the file gave no data, so a failed load is remembered as
        // empty and not tried again.
        it = m_files.insert(file, std::move(byText));
    }
    return it->value(text);
}
