// The room logic with a directory shared by several servers: where creates
// and joins go, requests parked while the directory decides, names given
// back when their room ends.

#include "LogicHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace roomtest;

// Records every question and gives back an answer the test has set. With the default, Ask, the
// service parks the request until the test calls resumeCreate or resumeJoin, so the test decides
// when and how the directory replies.
struct FakeDirectory : RoomDirectory {
    Answer placeCreate(SessionId session, const std::string &key, bool redirected) override
    {
        creates.push_back({session, key, redirected});
        return createAnswer;
    }
    Answer findRoom(SessionId session, const std::string &key) override
    {
        // findRoom is not told about redirects, so the flag is stored as false and says nothing
        // for finds.
        finds.push_back({session, key, false});
        return findAnswer;
    }
    void roomCreated(const std::string &key) override { created.push_back(key); }
    void roomEnded(const std::string &key) override { ended.push_back(key); }

    struct Asked {
        SessionId session;
        std::string key;
        bool redirected;
    };
    Answer createAnswer{Verdict::Ask, {}};
    Answer findAnswer{Verdict::Ask, {}};
    std::vector<Asked> creates;
    std::vector<Asked> finds;
    std::vector<std::string> created;
    std::vector<std::string> ended;
};

// Plugs the fake into the fixture's service before a test body runs, so the very first create or
// join already goes through it.
class DirectoryLogic : public LogicFixture {
public:
    DirectoryLogic() { service.setDirectory(&directory); }
    FakeDirectory directory;
};

// Claimed and Unavailable both end in a room, so losing the directory does not stop players from
// creating; Taken ends in the error a duplicate name gives.
TEST_F(DirectoryLogic, ACreateWaitsForTheDirectoryAndEndsAsItSays)
{
    struct Case {
        ClaimResult result;
        bool joined;
    };
    // The order matters for the room count below. Claimed runs first and its room stays open, so a
    // count of 1 during Taken means that no second room was made.
    for (const Case c :
         {Case{ClaimResult::Claimed, true}, Case{ClaimResult::Taken, false}, Case{ClaimResult::Unavailable, true}}) {
        SCOPED_TRACE(static_cast<int>(c.result));
        const std::string name = "sala" + std::to_string(static_cast<int>(c.result));
        const SessionId ana = connect("Ana");
        directory.creates.clear();
        send(ana, CreateRoom{name, 4, 1000, {}});
        // A rename sent right behind it waits too, and keeps its order.
        send(ana, SetNickname{"Ana B"});
        ASSERT_EQ(directory.creates.size(), 1u);
        EXPECT_FALSE(directory.creates[0].redirected);
        EXPECT_TRUE(drain(ana).empty()) << "nothing answered before the directory has";

        // The answer repeats the key the directory was asked about, because the service matches it
        // against the request that is waiting.
        service.resumeCreate(ana, directory.creates[0].key, c.result);
        const auto got = drain(ana);
        if (c.joined) {
            ASSERT_EQ(got.size(), 2u);
            const auto &joined = std::get<Joined>(got[0]);
            EXPECT_EQ(joined.room, name);
            // The rename ran after the create: the room sees it.
            EXPECT_EQ(std::get<NicknameChanged>(got[1]).nickname, "Ana B");
            // The directory hears of the new room in the Unavailable case too, with the key it was
            // first asked about.
            EXPECT_EQ(directory.created.back(), directory.creates[0].key);
        } else {
            ASSERT_EQ(got.size(), 1u);
            const auto &failed = std::get<OpFailed>(got[0]);
            EXPECT_EQ(failed.op, RoomOp::Create);
            EXPECT_EQ(failed.code, codes::GameIdAlreadyExists);
            EXPECT_EQ(service.stats().rooms, 1u) << "no room made for a name held elsewhere";
        }
    }
}

// Both creates are parked before any room exists, so neither can be refused on arrival. The name
// has to be checked again on resuming: the first answer makes the room and the second finds the
// name in use.
TEST_F(DirectoryLogic, TwoCreatesOfOneNameOnOneServerBothClaimedOnlyOneRoom)
{
    const SessionId ana = connect("Ana");
    const SessionId bia = connect("Bia");
    send(ana, CreateRoom{"sala", 4, 1000, {}});
    send(bia, CreateRoom{"sala", 4, 1000, {}});
    ASSERT_EQ(directory.creates.size(), 2u);
    // The directory said yes to both: the name is this server's.
    service.resumeCreate(ana, directory.creates[0].key, ClaimResult::Claimed);
    service.resumeCreate(bia, directory.creates[1].key, ClaimResult::Claimed);
    EXPECT_EQ(takeAll<Joined>(ana).size(), 1u);
    const auto failed = takeAll<OpFailed>(bia);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].code, codes::GameIdAlreadyExists);
    // The losing create must not give the name back, since both share one key and that would free
    // it under the room that is open.
    EXPECT_TRUE(directory.ended.empty()) << "the room that won still holds the name";
}

TEST_F(DirectoryLogic, ACreatePlacedElsewhereIsRedirectedAndARedirectedOneStays)
{
    // A Redirect verdict is an answer in itself, so the client is sent on at once and nothing is
    // parked or resumed.
    directory.createAnswer = {RoomDirectory::Verdict::Redirect, "ws://10.0.0.2:5055/"};
    const SessionId ana = connect("Ana");
    send(ana, CreateRoom{"sala", 4, 1000, {}});
    const auto redirects = takeAll<Redirect>(ana);
    ASSERT_EQ(redirects.size(), 1u);
    EXPECT_EQ(redirects[0].op, RoomOp::Create);
    EXPECT_EQ(redirects[0].url, "ws://10.0.0.2:5055/");
    EXPECT_EQ(redirects[0].room, "sala");
    EXPECT_EQ(service.stats().rooms, 0u);
    EXPECT_EQ(service.stats().redirects, 1u);

    // Sent here by another server: the directory is told so, and decides
    // locally (it answers Local when Redis cannot be reached).
    directory.createAnswer = {RoomDirectory::Verdict::Local, {}};
    const SessionId bia = connect("Bia");
    CreateRoom again{"sala", 4, 1000, {}};
    // A request that has been redirected once carries that count, and the service passes it to the
    // directory as the redirected flag.
    again.redirects = 1;
    send(bia, again);
    ASSERT_EQ(directory.creates.size(), 2u);
    EXPECT_TRUE(directory.creates[1].redirected);
    EXPECT_EQ(takeAll<Joined>(bia).size(), 1u);
}

TEST_F(DirectoryLogic, AJoinOrRejoinOfARoomHeldElsewhereIsRedirected)
{
    // Local lets host() finish its create at once. The find answer stays at Ask, so the joins
    // further down are parked.
    directory.createAnswer = {RoomDirectory::Verdict::Local, {}};
    const SessionId local = host("here");
    const SessionId ana = connect("Ana");
    // A room held here is joined without asking anyone.
    send(ana, JoinRoom{"here", {}});
    EXPECT_EQ(takeAll<Joined>(ana).size(), 1u);
    EXPECT_TRUE(directory.finds.empty());
    (void)local;

    struct Case {
        Message request;
        RoomOp op;
    };
    for (const Case &c : {Case{JoinRoom{"far", {}}, RoomOp::Join}, Case{Rejoin{"far", "tok", 3, 2}, RoomOp::Rejoin}}) {
        const SessionId bia = connect("Bia");
        directory.finds.clear();
        send(bia, c.request);
        ASSERT_EQ(directory.finds.size(), 1u);
        EXPECT_TRUE(drain(bia).empty());
        // An address that is not empty means another server holds the room. The reply has to name
        // the operation that was asked for, so that a Rejoin is not answered as a Join.
        service.resumeJoin(bia, directory.finds[0].key, "ws://10.0.0.3:5055/");
        const auto redirects = takeAll<Redirect>(bia);
        ASSERT_EQ(redirects.size(), 1u);
        EXPECT_EQ(redirects[0].op, c.op);
        EXPECT_EQ(redirects[0].url, "ws://10.0.0.3:5055/");
        EXPECT_EQ(redirects[0].room, "far");
    }
}

// Both ways lead to GameDoesNotExist: the directory is asked and finds nobody, or it says Local
// and this server has no such room.
TEST_F(DirectoryLogic, AJoinNobodyHoldsFailsAsItWouldOnOneServer)
{
    struct Case {
        RoomDirectory::Verdict verdict;
        bool resume;
    };
    // Asked and nobody has it; and with the directory away (Local).
    for (const Case c : {Case{RoomDirectory::Verdict::Ask, true}, Case{RoomDirectory::Verdict::Local, false}}) {
        directory.findAnswer = {c.verdict, {}};
        directory.finds.clear();
        const SessionId ana = connect("Ana");
        send(ana, JoinRoom{"nowhere", {}});
        ASSERT_EQ(directory.finds.size(), 1u);
        if (c.resume) {
            // An empty address says that no server holds the room.
            service.resumeJoin(ana, directory.finds[0].key, "");
        }
        const auto failed = takeAll<OpFailed>(ana);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].code, codes::GameDoesNotExist);
    }
}

// A name is given back in two cases: when the last player leaves and the room ends, and when a
// claim is granted to a session that has already gone.
TEST_F(DirectoryLogic, NamesGoBackWhenTheirRoomEndsOrItsCreatorLeftWhileWaiting)
{
    directory.createAnswer = {RoomDirectory::Verdict::Local, {}};
    const SessionId ana = host("sala");
    const auto key = directory.creates.at(0).key;
    EXPECT_EQ(service.roomKeys(), std::vector<std::string>{key});
    send(ana, LeaveRoom{false});
    EXPECT_EQ(directory.ended, std::vector<std::string>{key});
    EXPECT_TRUE(service.roomKeys().empty());

    // Claimed for a session that is gone by the time the answer comes.
    directory.createAnswer = {RoomDirectory::Verdict::Ask, {}};
    const SessionId bia = connect("Bia");
    send(bia, CreateRoom{"outra", 4, 1000, {}});
    const auto claimed = directory.creates.back().key;
    service.closed(bia, false);
    // The claim succeeded although nobody is left to use it. Without handing it back, the name
    // would stay taken with no room behind it.
    service.resumeCreate(bia, claimed, ClaimResult::Claimed);
    EXPECT_EQ(directory.ended.back(), claimed);
    EXPECT_EQ(service.stats().rooms, 0u);
}

// An answer has to match the waiting request in kind and in key. The two wrong ones are dropped
// without a reply, and the create is still there for the right one.
TEST_F(DirectoryLogic, AnAnswerToAnotherQuestionLeavesTheWaitingRequestAlone)
{
    const SessionId ana = connect("Ana");
    send(ana, CreateRoom{"sala", 4, 1000, {}});
    const auto key = directory.creates.at(0).key;
    // A join answer, or one for another name, is not what this create waits for.
    service.resumeJoin(ana, key, "ws://10.0.0.3:5055/");
    service.resumeCreate(ana, key + "x", ClaimResult::Claimed);
    EXPECT_TRUE(drain(ana).empty());
    service.resumeCreate(ana, key, ClaimResult::Claimed);
    EXPECT_EQ(takeAll<Joined>(ana).size(), 1u);
}

// The create that is waiting does not use up a parking place: kMaxParkedFrames renames fit behind
// it, and the next one closes the session with LimitExceeded.
TEST_F(DirectoryLogic, ASessionPilingUpRequestsWhileWaitingIsStopped)
{
    const SessionId ana = connect("Ana");
    send(ana, CreateRoom{"sala", 4, 1000, {}});
    for (std::size_t i = 0; i < RoomService::kMaxParkedFrames; ++i) {
        send(ana, SetNickname{"n" + std::to_string(i)});
    }
    EXPECT_FALSE(out.closedWith.contains(ana));
    send(ana, SetNickname{"one too many"});
    ASSERT_TRUE(out.closedWith.contains(ana));
    EXPECT_EQ(out.closedWith.at(ana), DisconnectCause::LimitExceeded);
}

} // namespace
