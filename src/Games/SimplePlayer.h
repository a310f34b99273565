#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

// A player of a room as the game scenes see it: actor number, nickname and
// custom properties.
struct RoomPlayer {
    int actorNumber = -1;
    QString nickName;
    QVariantMap customProperties;

    // A web guest mirrors the host and is not counted as a player.
    bool isGuest() const { return customProperties.value(QStringLiteral("Guest")).toBool(); }
    bool operator==(const RoomPlayer &o) const { return actorNumber == o.actorNumber; }
};

// The game's own per-player record (the answer row for NHIE, vote counts
// and row for MLT).
struct PlayerData {
    virtual ~PlayerData() = default;
    QPointer<QQuickItem> row;
};

// One entry of a game scene's players; the Twitch audience entry has no
// player.
struct SimplePlayer {
    std::optional<RoomPlayer> player;
    int score = 0;
    std::shared_ptr<PlayerData> data;
    bool streamPlayer = false;
};

// How a game scene reaches the room: the room client implements this and
// hands it to the scene. Without one the scene plays on a single device.
class RoomLink {
public:
    enum class Target { All, Others, MasterClient, Player };

    virtual ~RoomLink() = default;
    virtual bool isMasterClient() const = 0;
    virtual RoomPlayer localPlayer() const = 0;
    // Players who are not web guests (the session hub's count).
    virtual int numberOfActualPlayers() const = 0;
    // A remote call by name under the game scene's network identity; a
    // RoomPlayer argument travels as the player reference.
    virtual void rpc(const QString &method, Target target, const QVariantList &args,
                     const RoomPlayer *to = nullptr) = 0;
};

// The AI question pool as the round engine uses it.
class AiQuestionPool {
public:
    virtual ~AiQuestionPool() = default;
    // The next question, or empty when none is ready yet.
    virtual QString GetQuestion() = 0;
    // Called once when the pool has been (re)generated; the argument tells
    // whether generation succeeded. Listeners are emptied by the caller.
    virtual void addOnGeneratedPool(std::function<void(bool)> listener) = 0;
    virtual void clearOnGeneratedPool() = 0;
};
