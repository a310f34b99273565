#pragma once

#include "engine/room/RoomClient.h"

#include <QString>
#include <QVariantList>

// A player of a room: the room client's own record (actor number, nickname,
// custom properties), the one type the game scenes and the room code share.
using RoomPlayer = engine::room::RoomPlayer;

// A web guest mirrors the host and is not counted as a player: its "Guest"
// property is true.
bool isGuest(const RoomPlayer &player);
QString nickName(const RoomPlayer &player);

// How a game scene reaches the room: the room client implements this and
// hands it to the scene. Without one the scene plays on a single device.
class RoomLink {
public:
    enum class Target { All, Others, MasterClient, Player };

    virtual ~RoomLink() = default;
    virtual bool isMasterClient() const = 0;
    // The player holding the room's master role (the host).
    virtual bool isMaster(const RoomPlayer &player) const = 0;
    virtual RoomPlayer localPlayer() const = 0;
    // Players who are not web guests (the session hub's count).
    virtual int numberOfActualPlayers() const = 0;
    // A remote call by name under the game scene's network identity; a
    // RoomPlayer argument travels as the player reference.
    virtual void rpc(const QString &method, Target target, const QVariantList &args,
                     const RoomPlayer *to = nullptr) = 0;
};
