#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace engine {
class Device;
}

// The app's analytics events, each built in one place so that event and
// parameter names are spelled once. Every event is appended as one JSON line
// to "events.jsonl" in the device's data folder, kept in memory for the
// running session, and handed to the analytics sender, which sends it to the
// services in batches once collection is on.
namespace AnalyticsParams {

enum class ParameterName {
    gameName = 0,
    multiplayer = 1,
    players = 2,
    gameTime = 3,
    cardsNumber = 4,
    viewedCards = 5,
    rvReward = 6,
    category = 7,
    accepted = 8,
    sawRVToEnd = 9,
    isMaster = 10,
};
QString parameterName(ParameterName name);

// Name of the service's predefined location parameter.
inline constexpr const char *kLocationParameter = "location";

namespace AnalyticsButtonsNames {
inline constexpr const char *home_enter_singlePlayer = "home_enter_singlePlayer";
inline constexpr const char *home_enter_multiplayer = "home_enter_multiplayer";
inline constexpr const char *category_play = "category_play";
inline constexpr const char *rv_category_select = "rv_category_select";
} // namespace AnalyticsButtonsNames

// One parameter: a text, a 64-bit integer or a double.
struct Parameter {
    QString name;
    QVariant value;
    bool operator==(const Parameter &) const = default;
};

struct Event {
    QString name;
    QList<Parameter> parameters;
    // Value of the named parameter, or an invalid QVariant.
    QVariant value(const QString &parameter) const;
};

// Yes/no values travel as the texts "true" and "false".
QString boolText(bool value);

void SendButtonClickAnalytics(engine::Device &device, const QString &buttonName);
void SendGameSelectionAnalytics(engine::Device &device, const QString &gameName, bool isMultiplayer);
void Send18PlusAnalytics(engine::Device &device, const QString &buttonName, bool accepted, bool isMultiplayer);
void SendPlayButtonAnalytics(engine::Device &device, const QString &gameName, bool isMultiplayer, int numberOfPlayers,
                             const QString &selectedCategoriesJson);
void SendGameFinishedAnalytics(engine::Device &device, const QString &gameName, bool isMultiplayer, int numberOfPlayers,
                               float gameTime, const QString &selectedCategoriesJson, int totalCardsNumber,
                               int viewedCards);
void SendRVAskAnalytics(engine::Device &device, const QString &rvReward, bool accepted, const QString &gameName,
                        float gameTime, int numberOfPlayers, bool isMultiplayer);
void SendRVCategorySelectedAnalytics(engine::Device &device, const QString &categoryName, const QString &gameName,
                                     float gameTime, int numberOfPlayers, bool isMultiplayer);
void SendAICategoryCreatedAnalytics(engine::Device &device, const QString &categoryName, const QString &gameName);
// Rooms are not reported; these exist so the room screens have a call site.
void SendCreatedMultiplayerRoomAnalytics(engine::Device &device);
void SendJoinedMultiplayerRoomAnalytics(engine::Device &device);

// Writes one event (also used by the senders above).
void LogEvent(engine::Device &device, const QString &name, const QList<Parameter> &parameters);

// The events logged on this device since it started, oldest first.
QList<Event> SessionEvents(engine::Device &device);
// Path of the device's local events file.
QString EventsFilePath(engine::Device &device);
// Reads an events file; malformed lines are skipped and counted.
QList<Event> ReadEventsFile(const QString &path, int *skippedLines = nullptr);

} // namespace AnalyticsParams
