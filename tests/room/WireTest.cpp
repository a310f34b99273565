/*
 * Checks the room protocol's encoding against its decoder. Sample messages are encoded, bundled,
 * decoded and compared, one frame is pinned to its exact bytes, and floats are checked down to the
 * sign of zero. A table of malformed inputs then has to be refused, each with its exact reason.
 * The samples come from everyKind(), whose size is tied to the Message variant, so a kind added
 * there without a sample fails the round trip.
 */
#include "roomlogic/Wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace roomservice::wire;

// The round-trip test picks Call and Joined out by position, 7 and 10, so a new sample placed
// before them shifts those indices.
std::vector<Message> everyKind()
{
    const Properties props{{"Guest", true}, {"Lang", std::string("PRT")}, {"n", std::int32_t{-1}}};
    // Covers both ends of the int32 range, a string with a non-ASCII letter and the empty value,
    // where a narrow or sloppy encoding would show first. The Ack of 1 << 40 below does the same
    // for counters beyond 32 bits.
    const std::vector<Value> args{std::int32_t{std::numeric_limits<std::int32_t>::min()},
                                  std::int32_t{std::numeric_limits<std::int32_t>::max()},
                                  -0.5f,
                                  true,
                                  std::string("já"),
                                  PlayerRef{7},
                                  StringList{"x", "yz"},
                                  std::monostate{}};
    return {Hello{1, "app", "1.0", "Ana"},
            SetNickname{"Bia"},
            CreateRoom{"sala", 10, 1000, props},
            JoinRoom{"sala", props},
            Rejoin{"sala", "tok", 300, 7},
            LeaveRoom{true},
            SetProperties{3, props},
            Call{1, "UpdateCurrentQuestion", Target::Player, 4, args},
            Ack{std::uint64_t{1} << 40},
            Welcome{},
            Joined{"sala", 2, 1, 10, 1000, "tok", {PlayerInfo{1, "Ana", true, props}, PlayerInfo{2, "Bia", false, {}}}},
            Rejoined{2, 17, 3},
            OpFailed{RoomOp::Create, 32766, "A game with the specified id already exist."},
            PlayerEntered{PlayerInfo{3, "Caio", true, props}},
            PlayerLeft{3},
            MasterChanged{2},
            PropertiesChanged{2, props, 1},
            NicknameChanged{2, "B"},
            CallEvent{1, 2, "LoadSceneFading", args},
            Error{-7, "Player properties too large"},
            Disconnect{DisconnectCause::ServerShutdown, "bye"},
            Acked{129},
            Redirect{RoomOp::Join, "ws://10.0.0.2:5055/", "sala"}};
}

TEST(RoomWire, EveryFrameKindSurvivesTheRoundTrip)
{
    const auto messages = everyKind();
    ASSERT_EQ(messages.size(), std::variant_size_v<Message>);
    std::string bundle;
    for (const auto &m : messages) {
        // All frames go into one string, so the decoder also has to find where each one ends.
        appendFrame(bundle, m);
    }
    std::vector<Message> decoded;
    std::string why;
    ASSERT_TRUE(decodeMessage(bundle, decoded, &why)) << why;
    ASSERT_EQ(decoded.size(), messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(decoded[i].index(), messages[i].index());
        // Comparing the re-encoded bytes covers every kind without field by field checks. It
        // cannot show a field that the encoder itself leaves out, so some fields of Call and
        // Joined are compared directly below.
        EXPECT_EQ(encodeFrame(decoded[i]), encodeFrame(messages[i])) << "kind " << i;
    }
    const auto &call = std::get<Call>(decoded[7]);
    EXPECT_EQ(call.args, std::get<Call>(messages[7]).args);
    EXPECT_EQ(call.target, Target::Player);
    EXPECT_EQ(call.targetActor, 4);
    EXPECT_EQ(std::get<Joined>(decoded[10]).players.at(1).active, false);
}

TEST(RoomWire, ACreateCarriesItsRedirectCountOnlyWhenItHasOne)
{
    // Without one the frame is what clients that know no redirects send.
    const CreateRoom plain{"sala", 10, 1000, {}};
    // The first byte is the length of the 10 that follow. The 1000 takes two bytes, low seven bits
    // first: 0x68 + 7 * 128 = 104 + 896. The explicit 11 keeps the final zero byte, at which a
    // plain C string would stop.
    EXPECT_EQ(encodeFrame(plain), std::string("\x0a\x03\x04sala\x0a\xe8\x07\x00", 11));
    // Zero has to come back from a frame that does not carry the count at all; 300 is more than a
    // single byte can hold.
    for (const std::uint32_t redirects : {0u, 1u, 3u, 300u}) {
        CreateRoom m = plain;
        m.redirects = redirects;
        std::vector<Message> decoded;
        ASSERT_TRUE(decodeMessage(encodeFrame(m), decoded));
        ASSERT_EQ(decoded.size(), 1u);
        EXPECT_EQ(std::get<CreateRoom>(decoded[0]).redirects, redirects);
        EXPECT_EQ(std::get<CreateRoom>(decoded[0]).room, "sala");
    }
}

TEST(RoomWire, FloatsKeepTheirBits)
{
    for (float f : {0.0f, -0.0f, 1e-38f, 3.4e38f, std::numeric_limits<float>::infinity()}) {
        std::vector<Message> out;
        ASSERT_TRUE(decodeMessage(encodeFrame(CallEvent{1, 1, "f", {f}}), out));
        const float back = std::get<float>(std::get<CallEvent>(out.at(0)).args.at(0));
        // -0.0f == 0.0f is true, so the comparison below would miss a lost sign. For the same kind
        // of reason NaN is not in the list: it never equals itself.
        EXPECT_EQ(std::signbit(back), std::signbit(f));
        EXPECT_EQ(back, f);
    }
}

// One refused input. The label becomes part of the test's name, so it is limited to letters,
// digits and underscores; why is compared in full, so rewording a decoder message means changing
// it here too.
struct BadInput {
    const char *label;
    std::string bytes;
    const char *why;
};

class RoomWireRejects : public ::testing::TestWithParam<BadInput> {};

TEST_P(RoomWireRejects, WithAReason)
{
    std::vector<Message> out;
    std::string why;
    EXPECT_FALSE(decodeMessage(GetParam().bytes, out, &why));
    EXPECT_EQ(why, GetParam().why);
}

// Prefixes the body with its length in one byte, which holds for bodies of up to 127 bytes:
// frame("\x30") gives 01 30. Bodies containing a zero byte must come as a std::string with an
// explicit length.
std::string frame(std::string body)
{
    return std::string(1, static_cast<char>(body.size())) + body;
}

// Most rows break a single rule. "length_past_end" announces 5 bytes and has 2; "huge_count"
// announces 65535 arguments with nothing behind them; "good_then_bad" shows that a valid first
// frame does not save the message. In "truncated_body" the literal is split because "ab" would
// otherwise be read as more digits of the hex escape before it.
INSTANTIATE_TEST_SUITE_P(
    Table, RoomWireRejects,
    ::testing::Values(
        BadInput{"empty", "", "empty message"},
        BadInput{"length_past_end", std::string("\x05\x02\x01", 3), "frame longer than message"},
        BadInput{"unknown_type", frame("\x30"), "unknown frame type"},
        BadInput{"truncated_body",
                 frame(std::string("\x02\x05"
                                   "ab",
                                   4)),
                 "string longer than frame"},
        BadInput{"trailing_bytes", frame(std::string("\x45\x02\x00", 3)), "trailing bytes in frame"},
        BadInput{"bad_bool", frame(std::string("\x06\x02", 2)), "bad bool"},
        BadInput{"bad_target", frame(std::string("\x08\x02\x01m\x09\x00\x00", 7)), "bad enum value"},
        BadInput{"bad_value_tag", frame(std::string("\x08\x02\x01m\x01\x00\x01\x09", 8)), "unknown value tag"},
        BadInput{"huge_count", frame(std::string("\x08\x02\x01m\x01\x00\xff\xff\x03", 9)), "count exceeds frame"},
        BadInput{"varint_too_long", std::string("\xff\xff\xff\xff\xff\xff", 6), "varint out of range"},
        BadInput{"duplicate_key", frame(std::string("\x07\x00\x02\x01k\x04\x01k\x03", 9)), "duplicate property key"},
        BadInput{"good_then_bad", encodeFrame(Welcome{}) + frame("\x30"), "unknown frame type"},
        BadInput{"redirect_bad_op", frame(std::string("\x4d\x00\x01u\x01r", 6)), "bad enum value"},
        BadInput{"redirect_cut_short", frame(std::string("\x4d\x02\x05ws", 5)), "string longer than frame"}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
