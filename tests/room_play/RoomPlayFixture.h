#pragma once

// Several devices of one process in rooms of the in-memory hub. Every device
// is a full headless game device; its room connection uses the hub, so the
// room's traffic goes through the real room logic and wire encoding. The
// hub's clock is stepped together with the devices' frames.

#include "Connection/RoomConnection.h"
#include "engine/room/RoomHub.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace room_play_test {

using testing_support::TestDevice;

class RoomPlayFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing_support::TestApp::ensure(); }

    TestDevice &addDevice(const QString &name)
    {
        auto dev = std::make_unique<TestDevice>(name, 1000 + devices.size());
        RoomConnection::of(dev->device()).useHub(&hub);
        devices.push_back(std::move(dev));
        return *devices.back();
    }

    // One frame on every device, the hub's clock moved on with it.
    void stepAll(int frames = 1, double dt = 1.0 / 60.0)
    {
        for (int i = 0; i < frames; ++i) {
            hub.advance(static_cast<roomservice::Millis>(dt * 1000.0));
            for (auto &d : devices) {
                d->device().step(dt);
            }
        }
    }
    void advanceAll(double seconds) { stepAll(static_cast<int>(seconds * 60.0 + 0.5)); }

    static RoomConnection &conn(TestDevice &d) { return RoomConnection::of(d.device()); }

    // Connects the device and creates (or enters) the room directly on the
    // connection, without the entry screen.
    void enter(TestDevice &d, const std::string &room, const std::string &nick, bool create, bool guest = false)
    {
        auto &c = conn(d).client();
        c.setNickname(nick);
        c.setLocalProperties({{"Guest", guest}});
        c.connect(conn(d).connectSettings(QStringLiteral("1")));
        stepAll(2);
        ASSERT_TRUE(c.isConnected()) << nick;
        ASSERT_TRUE(create ? c.createRoom(room) : c.joinRoom(room));
        stepAll(2);
        ASSERT_TRUE(c.inRoom()) << nick;
    }

    engine::room::RoomHub hub;
    std::vector<std::unique_ptr<TestDevice>> devices;
};

} // namespace room_play_test
