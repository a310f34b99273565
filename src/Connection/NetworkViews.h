#pragma once

#include "Games/RoomLink.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The fixed network identities: a remote call made under one of these on
// one device reaches the object with the same identity on every other
// device.
namespace ViewIds {
inline constexpr int GameManager = 1;
inline constexpr int SceneLoader = 2;
inline constexpr int CategoryScreen = 3;
inline constexpr int GameScene = 4;
inline constexpr int AIScreen = 5;
} // namespace ViewIds

// The type of one positional argument of a remote call.
enum class ArgType { Int, Float, Bool, Text, Player, TextList };

// Who may send a call: anyone in the room, or only the player holding the
// master role (as the room knows it, never as a player property says).
enum class SenderRule { Anyone, Master };

// A remote call as it arrived, its arguments checked against the view's
// table. Player arguments are the room's players (nickname, properties).
class RoomCall {
public:
    RoomPlayer sender;
    std::vector<engine::room::Value> args;
    std::vector<std::optional<RoomPlayer>> players; // by argument index

    int intArg(std::size_t i) const;
    float floatArg(std::size_t i) const;
    bool boolArg(std::size_t i) const;
    QString textArg(std::size_t i) const;
    QStringList listArg(std::size_t i) const;
    const RoomPlayer &playerArg(std::size_t i) const;
};

// One call a view accepts: its arguments, who may send it, which player
// argument (if any) must be the stamped sender, and what runs.
struct CallRule {
    QList<ArgType> args;
    SenderRule sender = SenderRule::Anyone;
    int senderArg = -1;
    // Extra check on the decoded call (ranges); a non-empty reason refuses it.
    std::function<QString(const RoomCall &)> check;
    std::function<void(const RoomCall &)> handler;
};

// The calls one network view accepts, by name. Nothing else is run.
struct NetworkView {
    QHash<QString, CallRule> calls;

    NetworkView &on(const QString &method, QList<ArgType> args, SenderRule sender,
                    std::function<void(const RoomCall &)> handler, int senderArg = -1);
    // Adds a range check to the last rule of that name.
    NetworkView &check(const QString &method, std::function<QString(const RoomCall &)> check);
};
