#pragma once

#include <QString>

#include <optional>

namespace engine {
class Device;
}

// The summary of the game on show, stored after every dealt card under
// "ENDGAMEDATA" and sent once at the next start of the analytics service.
namespace EndGameAnalytics {

inline constexpr const char *kStoreKey = "ENDGAMEDATA";

struct EndGameJSON {
    QString gameName;
    bool isMultiplayer = false;
    int numberOfPlayers = 0;
    float gameTime = 0.0f;
    QString selectedCategoriesJson;
    int totalCardsNumber = 0;
    int viewedCards = 0;

    // One JSON object, members in field order, no indentation.
    QByteArray toJson() const;
    // Reads by member name; nullopt for a text that is not such an object.
    static std::optional<EndGameJSON> fromJson(const QByteArray &json);
    bool operator==(const EndGameJSON &) const = default;
};

void RecordEndGameData(engine::Device &device, const QString &gameName, bool isMultiplayer, int numberOfPlayers,
                       float gameTime, const QString &selectedCategoriesJson, int totalCardsNumber, int viewedCards);
// Nothing when the key is absent; a stored text that cannot be read back is
// logged and reads as nothing.
std::optional<EndGameJSON> GetEndGameData(engine::Device &device);
bool HasSavedData(engine::Device &device);
void ClearSavedData(engine::Device &device);

} // namespace EndGameAnalytics
