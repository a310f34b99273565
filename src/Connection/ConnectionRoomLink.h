/*
 * Passes a scene's room questions and remote calls to the shared RoomConnection, stamping each
 * call with the view id given at construction. It holds only a reference, so the connection must
 * outlive it.
 */
#pragma once

#include "Connection/RoomConnection.h"

// The room as a game scene sees it: the device's room connection under one
// network identity.
class ConnectionRoomLink : public RoomLink {
public:
    ConnectionRoomLink(RoomConnection &connection, int viewId) : m_connection(connection), m_viewId(viewId) {}

    bool isMasterClient() const override { return m_connection.isMasterClient(); }
    bool isMaster(const RoomPlayer &player) const override { return m_connection.isMaster(player); }
    // Outside a room there is no local player, and the caller gets a default RoomPlayer.
    RoomPlayer localPlayer() const override { return m_connection.localPlayer().value_or(RoomPlayer{}); }
    int numberOfActualPlayers() const override { return m_connection.numberOfActualPlayers(); }
    void rpc(const QString &method, Target target, const QVariantList &args, const RoomPlayer *to = nullptr) override
    {
        m_connection.send(m_viewId, method, target, args, to ? to->actor : 0);
    }

private:
    RoomConnection &m_connection;
    int m_viewId;
};
