/*
 * Sends events and game summaries through the analytics functions and reads back what they left
 * behind. Events come back from a file on the device, while the end-of-game summary is one JSON
 * string under a single key of the device's store. Expected names, order and types are written out
 * literally, so renaming or reordering a parameter fails here. Damaged data is covered too: a
 * half-written line in the file and a summary that is not JSON.
 */
#include "Analytics/AnalyticsParams.h"
#include "Analytics/EndGameAnalytics.h"
#include "tests/support/TestDevice.h"

#include <gtest/gtest.h>

#include <QFile>

using testing_support::TestApp;
using testing_support::TestDevice;
namespace ap = AnalyticsParams;

namespace {

class Analytics : public ::testing::Test {
protected:
    void SetUp() override { TestApp::ensure(); }

    // Reads the file rather than the session's own list, so a test sees what a later run would
    // find. `skipped`, when given, receives the number of lines that could not be read.
    QList<ap::Event> fileEvents(int *skipped = nullptr)
    {
        return ap::ReadEventsFile(ap::EventsFilePath(dev.device()), skipped);
    }

    TestDevice dev{"analytics", 9};
};

TEST_F(Analytics, EventsKeepTheirParameterOrderNamesAndKinds)
{
    // 12.5 is exact as a float, so it stays equal after widening to double; 0.1f would not equal
    // 0.1.
    ap::SendGameFinishedAnalytics(dev.device(), QStringLiteral("NHIE"), false, 1, 12.5f,
                                  QStringLiteral("[\"friends\"]"), 50, 5);
    ap::Send18PlusAnalytics(dev.device(), QString::fromLatin1(ap::AnalyticsButtonsNames::category_play), false, true);
    ap::SendRVAskAnalytics(dev.device(), QStringLiteral("cards"), false, QStringLiteral("MLT"), 3.0f, 4, true);

    const QList<ap::Event> events = fileEvents();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events.size(), ap::SessionEvents(dev.device()).size());

    const ap::Event &finished = events[0];
    EXPECT_EQ(finished.name, QStringLiteral("GameFinished"));
    QStringList names;
    for (const auto &p : finished.parameters) {
        names << p.name;
    }
    EXPECT_EQ(names, QStringList(
                         {"gameName", "multiplayer", "players", "gameTime", "category", "cardsNumber", "viewedCards"}));
    // The kinds are fixed along with the values: a bool travels as the text "false" or "true", an
    // int comes back as a 64-bit integer and a float as a double.
    EXPECT_EQ(finished.value("multiplayer"), QVariant(QStringLiteral("false")));
    EXPECT_EQ(finished.value("players").typeId(), QMetaType::LongLong);
    EXPECT_EQ(finished.value("players").toLongLong(), 1);
    EXPECT_EQ(finished.value("gameTime").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(finished.value("gameTime").toDouble(), 12.5);
    EXPECT_EQ(finished.value("viewedCards").toLongLong(), 5);

    EXPECT_EQ(events[1].name, QStringLiteral("Plus18DIalog"));
    EXPECT_EQ(events[1].value(QString::fromLatin1(ap::kLocationParameter)), QVariant(QStringLiteral("category_play")));
    // The two flags differ, false then true, so swapping the arguments would show.
    EXPECT_EQ(events[1].value("accepted"), QVariant(QStringLiteral("false")));
    EXPECT_EQ(events[1].value("multiplayer"), QVariant(QStringLiteral("true")));

    EXPECT_EQ(events[2].name, QStringLiteral("RVAsk"));
    EXPECT_EQ(events[2].value("rvReward"), QVariant(QStringLiteral("cards")));
}

TEST_F(Analytics, RoomEventsSendNothing)
{
    ap::SendCreatedMultiplayerRoomAnalytics(dev.device());
    ap::SendJoinedMultiplayerRoomAnalytics(dev.device());
    EXPECT_TRUE(ap::SessionEvents(dev.device()).isEmpty());
    // Not even an empty file may appear for these two calls.
    EXPECT_FALSE(QFile::exists(ap::EventsFilePath(dev.device())));
}

// Builds a file from a whole line, a torn one, and two more events sent before and after a
// restart. The event after the torn end has to start on a new line, or it would be glued to the
// fragment and lost with it. Hence one line skipped and three events read.
TEST_F(Analytics, AppendingNeverDamagesEarlierLines)
{
    ap::SendButtonClickAnalytics(dev.device(), QStringLiteral("home_enter_singlePlayer"));
    const QString path = ap::EventsFilePath(dev.device());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray firstLine = f.readAll();
    f.close();

    // A write cut short by a crash leaves half a line at the end.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("{\"event\":\"Butt");
    f.close();

    ap::SendGameSelectionAnalytics(dev.device(), QStringLiteral("NHIE"), false);
    dev.restart();
    ap::SendButtonClickAnalytics(dev.device(), QStringLiteral("home_enter_multiplayer"));

    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    // Compares bytes, so rewriting the first line would fail even if it still parsed.
    EXPECT_TRUE(all.startsWith(firstLine));
    int skipped = 0;
    const QList<ap::Event> events = fileEvents(&skipped);
    EXPECT_EQ(skipped, 1);
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].name, QStringLiteral("ButtonClick"));
    EXPECT_EQ(events[1].name, QStringLiteral("GameSelectionButton"));
    EXPECT_EQ(events[2].value(QString::fromLatin1(ap::kLocationParameter)),
              QVariant(QStringLiteral("home_enter_multiplayer")));
}

TEST_F(Analytics, SummaryIsOneObjectInFieldOrder)
{
    EndGameAnalytics::RecordEndGameData(dev.device(), QStringLiteral("MLT"), true, 3, 61.25f,
                                        QStringLiteral("[\"a\",\"b\\\"c\"]"), 120, 7);
    const QString stored = dev->store().getString(QString::fromLatin1(EndGameAnalytics::kStoreKey));
    // The text is compared whole. Its fields are not in alphabetical order, so a QJsonObject,
    // which sorts its keys, could not produce it. The category list is itself JSON kept as a
    // string, so the quotes and backslashes in it are escaped a second time.
    EXPECT_EQ(stored,
              QStringLiteral("{\"gameName\":\"MLT\",\"isMultiplayer\":true,\"numberOfPlayers\":3,\"gameTime\":61.25,"
                             "\"selectedCategoriesJson\":\"[\\\"a\\\",\\\"b\\\\\\\"c\\\"]\",\"totalCardsNumber\":120,"
                             "\"viewedCards\":7}"));
    const auto back = EndGameAnalytics::GetEndGameData(dev.device());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->selectedCategoriesJson, QStringLiteral("[\"a\",\"b\\\"c\"]"));
    EXPECT_TRUE(back->isMultiplayer);

    // A second game replaces the first.
    EndGameAnalytics::RecordEndGameData(dev.device(), QStringLiteral("NHIE"), false, 1, 5.0f, QStringLiteral("[]"), 50,
                                        2);
    EXPECT_EQ(EndGameAnalytics::GetEndGameData(dev.device())->gameName, QStringLiteral("NHIE"));

    EndGameAnalytics::ClearSavedData(dev.device());
    EXPECT_FALSE(EndGameAnalytics::HasSavedData(dev.device()));
    EXPECT_FALSE(EndGameAnalytics::GetEndGameData(dev.device()).has_value());
}

TEST_F(Analytics, AnUnreadableSummaryReadsAsNothing)
{
    dev->store().setString(QString::fromLatin1(EndGameAnalytics::kStoreKey), QStringLiteral("{not json"));
    // HasSavedData is true even for text that cannot be parsed, so only the optional from
    // GetEndGameData tells whether there is a summary to use.
    EXPECT_TRUE(EndGameAnalytics::HasSavedData(dev.device()));
    EXPECT_FALSE(EndGameAnalytics::GetEndGameData(dev.device()).has_value());
    EXPECT_TRUE(dev->log().containsPrefix(engine::LogLevel::Warning, QStringLiteral("Stored game summary")));
}

} // namespace
