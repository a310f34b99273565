#pragma once

#include "Games/RoomLink.h"

#include <memory>
#include <optional>

// The game's own per-player record (the answer row for NHIE, vote counts
// and row for MLT): the row is the player's entry in the game's
// PlayerRowsModel.
struct PlayerData {
    virtual ~PlayerData() = default;
    int rowId = 0;
};

// One entry of a game scene's players; the Twitch audience entry has no
// player.
struct SimplePlayer {
    std::optional<RoomPlayer> player;
    int score = 0;
    std::shared_ptr<PlayerData> data;
    bool streamPlayer = false;
};
