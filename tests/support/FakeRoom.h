#pragma once

// The room as a game scene sees it, for tests that need a room without a
// room service: a recording RoomLink and a helper to make room players.

#include "Games/RoomLink.h"

#include <QString>
#include <QVariantList>

#include <string>
#include <vector>

namespace testing_support {

inline RoomPlayer roomPlayer(int actor, const std::string &name, bool guest = false)
{
    RoomPlayer p;
    p.actor = actor;
    p.nickname = name;
    if (guest) {
        p.properties["Guest"] = true;
    }
    return p;
}

// Records the remote calls the scene asks it to send.
class FakeRoom : public RoomLink {
public:
    struct Call {
        QString method;
        Target target;
        QVariantList args;
    };

    RoomPlayer me = roomPlayer(1, "Ana");
    int masterActor = 1;
    std::vector<Call> calls;

    bool isMasterClient() const override { return me.actor == masterActor; }
    bool isMaster(const RoomPlayer &player) const override { return player.actor == masterActor; }
    RoomPlayer localPlayer() const override { return me; }
    int numberOfActualPlayers() const override { return 3; }
    void rpc(const QString &method, Target target, const QVariantList &args, const RoomPlayer * = nullptr) override
    {
        calls.push_back({method, target, args});
    }
    std::vector<Call> sent(const QString &method) const
    {
        std::vector<Call> out;
        for (const Call &c : calls) {
            if (c.method == method) {
                out.push_back(c);
            }
        }
        return out;
    }
    int count(const QString &method) const { return static_cast<int>(sent(method).size()); }
};

} // namespace testing_support
