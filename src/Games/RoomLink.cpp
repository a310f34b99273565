/*
 * Reads a room player's record; a "Guest" property that is missing or not a bool means no guest.
 */
#include "Games/RoomLink.h"

bool isGuest(const RoomPlayer &player)
{
    const auto it = player.properties.find("Guest");
    if (it == player.properties.end()) {
        return false;
    }
    const bool *flag = std::get_if<bool>(&it->second);
    return flag && *flag;
}

QString nickName(const RoomPlayer &player)
{
    return QString::fromStdString(player.nickname);
}
