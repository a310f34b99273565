/*
 * Runs a RoomService inside the test, with no network between them. A test sends typed messages,
 * which are encoded and handed to the service; the frames the service emits come back through the
 * outbox, are decoded and wait in an inbox per session until a test takes them. The helpers that
 * connect, host or join check the reply they expect and remove it, so a test starts without it in
 * the inbox. Time moves when a test advances the clock, which also ticks the service.
 */
#pragma once

// Drives the room logic directly: a hand-stepped clock and an outbox that
// decodes what each session was sent.

#include "roomlogic/RoomService.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace roomtest {

using namespace roomservice;
using namespace roomservice::wire;

struct RecordingOutbox : Outbox {
    void send(SessionId session, const SharedFrame &frame) override
    {
        std::vector<Message> decoded;
        std::string why;
        // A frame that fails to decode marks the test failed but does not stop it, since this runs
        // inside a call from the service.
        EXPECT_TRUE(decodeMessage(*frame, decoded, &why)) << why;
        for (auto &m : decoded) {
            inbox[session].push_back(std::move(m));
        }
    }
    void close(SessionId session, DisconnectCause cause) override { closedWith[session] = cause; }

    std::map<SessionId, std::vector<Message>> inbox;
    std::map<SessionId, DisconnectCause> closedWith;
};

class LogicFixture : public ::testing::Test {
public:
    static Config defaultConfig()
    {
        Config c;
        c.applications = {"app", "other-app"};
        return c;
    }

    explicit LogicFixture(Config config = defaultConfig())
        : service(
              std::move(config), [this] { return now; }, out, [this] { return "token-" + std::to_string(++tokens); })
    {
    }

    SessionId connect(const std::string &nickname, const std::string &app = "app", const std::string &version = "1",
                      const std::string &address = {})
    {
        const SessionId id = service.open(address);
        send(id, Hello{kProtocolVersion, app, version, nickname});
        EXPECT_EQ(takeAll<Welcome>(id).size(), 1u) << "no welcome for " << nickname;
        return id;
    }

    SessionId connectFrom(const std::string &address, const std::string &nickname)
    {
        return connect(nickname, "app", "1", address);
    }

    void send(SessionId id, const Message &m) { service.receive(id, encodeFrame(m)); }

    // Connects and creates; returns the session.
    SessionId host(const std::string &room, std::uint32_t capacity = 10, std::uint32_t ttl = 1000,
                   const std::string &nickname = "host")
    {
        const SessionId id = connect(nickname);
        send(id, CreateRoom{room, capacity, ttl, {}});
        EXPECT_EQ(takeAll<Joined>(id).size(), 1u);
        return id;
    }

    SessionId guest(const std::string &room, const std::string &nickname, Properties props = {})
    {
        const SessionId id = connect(nickname);
        send(id, JoinRoom{room, std::move(props)});
        EXPECT_EQ(takeAll<Joined>(id).size(), 1u) << nickname << " did not join";
        return id;
    }

    std::vector<Message> drain(SessionId id)
    {
        std::vector<Message> all;
        // The swap leaves the inbox empty; a session that was sent nothing gives an empty list.
        all.swap(out.inbox[id]);
        return all;
    }

    // Removes and returns the session's messages of type T, leaving the rest.
    template <typename T>
    std::vector<T> takeAll(SessionId id)
    {
        std::vector<T> found;
        auto &box = out.inbox[id];
        for (auto it = box.begin(); it != box.end();) {
            if (auto *m = std::get_if<T>(&*it)) {
                found.push_back(std::move(*m));
                // erase returns the element after the removed one, so the iterator steps forward
                // only in the other branch.
                it = box.erase(it);
            } else {
                ++it;
            }
        }
        return found;
    }

    void clearAll() { out.inbox.clear(); }

    void advance(Millis ms)
    {
        now += ms;
        // One tick follows the whole jump, so deadlines passed within it are met by the same tick.
        service.tick();
    }

    // These three stand before service because its constructor is given out and lambdas reading
    // now and tokens; members are built in this order and destroyed in reverse.
    Millis now = 1000;
    int tokens = 0;
    RecordingOutbox out;
    RoomService service;
};

} // namespace roomtest
