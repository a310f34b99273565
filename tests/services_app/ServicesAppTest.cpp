// The app's services against the real roomserver on loopback: analytics sent
// once across app and server restarts, an offline start, collection off,
// remote values with their defaults and cache, push messages shown over
// D-Bus, the operator's credential, bad payloads.

#include "ServicesFixture.h"

#include "Ads/RewardedCategoryManager.h"
#include "Analytics/AnalyticsManager.h"
#include "Analytics/AnalyticsParams.h"
#include "Analytics/AnalyticsStartup.h"
#include "Analytics/EndGameAnalytics.h"
#include "Data/GameOptionsData.h"
#include "Language/LanguagesMng.h"
#include "Language/TextMeshProID.h"
#include "Managers/NotificationManager.h"
#include "Managers/RemoteConfig.h"
#include "UI/Dialog/Dialog.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/News/NewsDisplay.h"

#include "engine/services/AnalyticsSender.h"
#include "engine/services/DesktopNotifier.h"
#include "engine/services/PushClient.h"

#include <sqlite3.h>

#include <QFile>
#include <QJsonDocument>

using namespace services_test;
using engine::LogLevel;
using testing_support::TestDevice;

namespace {

// Stored events whose parameters contain the text.
int storedWith(const ServicesServer &server, const std::string &text)
{
    sqlite3 *db = nullptr;
    // Stays -1 when the database cannot be opened or queried, so a test that expects 0 fails
    // instead of passing by accident.
    int n = -1;
    if (sqlite3_open_v2(server.databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        // instr() looks for a plain substring. Callers include the JSON quotes in the text, so
        // that "G0" in quotes does not match a longer name.
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM events WHERE instr(params, ?) > 0", -1, &st, nullptr);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        sqlite3_bind_text(st, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) {
            n = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
    }
    // Outside the if on purpose: SQLite normally gives back a handle even when opening fails, and
    // that one has to be closed too.
    sqlite3_close(db);
    return n;
}

// Gives each test its own running server and the helpers to drive an app against it. A test
// creates its TestDevice, sets up network or stored state, then calls startServices; events wait
// in the sender's queue until the start-up is ready and a batch goes out. The devices are local to
// the test bodies, so they are destroyed before the server member.
class Services : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::TestApp::ensure();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
        // server.
        ASSERT_TRUE(server.start());
    }

    // Looked up at every call instead of being kept, so that it also works after dev.restart().
    engine::services::AnalyticsSender &sender(TestDevice &d) { return d->service<engine::services::AnalyticsSender>(); }
    AnalyticsStartup *startup(TestDevice &d) { return AnalyticsStartup::self(&d.device()); }
    // startup() is checked for null first, so this can be polled before the services exist.
    bool ready(TestDevice &d) { return startup(d) && startup(d)->ready(); }

    void clicks(TestDevice &d, int n)
    {
        for (int i = 0; i < n; ++i) {
            AnalyticsParams::SendButtonClickAnalytics(d.device(), QStringLiteral("home_enter_singlePlayer"));
        }
    }
    // Runs until the queue is empty (the flush delay passes on the way).
    bool drain(TestDevice &d)
    {
        // An empty queue is not enough: a request may still be under way, and the server's count
        // is read right after this returns.
        return runUntil(
            d.device(), [&] { return sender(d).queuedEvents() == 0 && !sender(d).sending(); }, 10000, 0.25);
    }

    ServicesServer server;
};

TEST_F(Services, EventsReachTheServerOnceAcrossAnAppRestart)
{
    TestDevice dev("player", 7);
    startServices(dev, server.url());
    ASSERT_TRUE(runUntil(dev.device(), [&] { return ready(dev); }));
    // The good outcome is logged at Error level as well, so it has to be looked up there.
    EXPECT_TRUE(dev->log().contains(LogLevel::Error, QStringLiteral("Analytics: dependency status: Available")));

    clicks(dev, 25); // one full batch and five waiting for the next
    ASSERT_TRUE(runUntil(dev.device(), [&] { return sender(dev).sentBatches() == 1; }));
    // A full batch is 20 events, which leaves 25 - 20 = 5 in the queue.
    EXPECT_EQ(server.storedEvents(), 20);
    EXPECT_EQ(sender(dev).queuedEvents(), 5);

    // The app goes away with five events not sent; they wait on disk.
    dev.restart();
    // A restart does not bring the services up by itself; they have to be started again with the
    // server's address.
    startServices(dev, server.url());
    ASSERT_TRUE(drain(dev));
    EXPECT_EQ(server.storedEvents(), 25);

    // A crash after the server stored a batch and before the app noted it:
    // the batch is sent again at the next start and stored once.
    clicks(dev, 20);
    dev->step(); // the queue is written, then the batch goes out
    const QString queue = sender(dev).queuePath();
    // The copy must be made before drain(), while the file still holds the 20 events. Once they
    // are sent the file is gone.
    ASSERT_TRUE(QFile::copy(queue, queue + QStringLiteral(".before")));
    ASSERT_TRUE(drain(dev));
    EXPECT_EQ(server.storedEvents(), 45);
    dev.restart();
    // Put back after the restart and before the services read the queue. QFile::rename() refuses
    // to overwrite, so success also shows that the sent queue's file was no longer there.
    ASSERT_TRUE(QFile::rename(queue + QStringLiteral(".before"), queue));
    startServices(dev, server.url());
    EXPECT_EQ(sender(dev).queuedEvents(), 20);
    ASSERT_TRUE(drain(dev));
    // Still 45 and not 65: the server recognised the repeated batch, yet answered so that the app
    // emptied its queue.
    EXPECT_EQ(server.storedEvents(), 45);
    EXPECT_FALSE(QFile::exists(queue));
}

TEST_F(Services, SendingWaitsOutAServerRestartWithBackoff)
{
    TestDevice dev("player", 7);
    startServices(dev, server.url());
    ASSERT_TRUE(runUntil(dev.device(), [&] { return ready(dev); }));
    // The device keeps the address it was given, so the server must come back on this same port.
    const int port = server.port();
    server.stop();

    clicks(dev, 40);
    // The delay has to grow to at least 4 while the server is away. The 40 events make two full
    // batches of 20, and both must still be queued.
    ASSERT_TRUE(runUntil(
        dev.device(), [&] { return sender(dev).retryDelay() >= 4.0; }, 15000, 0.5));
    EXPECT_EQ(sender(dev).queuedBatches(), 2);
    const double delay = sender(dev).retryDelay();
    EXPECT_LE(delay, 300.0);

    ASSERT_TRUE(server.start(port)) << "the port was taken meanwhile";
    ASSERT_TRUE(drain(dev));
    EXPECT_EQ(server.storedEvents(), 40);
    // A successful send resets the delay, so the next failure starts from the beginning again.
    EXPECT_EQ(sender(dev).retryDelay(), 0.0);
}

TEST_F(Services, AnOfflineStartRetriesEveryFiveSecondsAndSendsLater)
{
    TestDevice dev("player", 7);
    dev->platform().setNetworkReachable(false);
    startServices(dev, server.url());
    clicks(dev, 3);
    // Eleven seconds cover the attempts at about 0, 5 and 10 seconds, hence three messages in the
    // log.
    runFor(dev.device(), 11.0, 0.25);
    EXPECT_EQ(dev->log().texts(LogLevel::Info).filter(QStringLiteral("Analytics: no network")).size(), 3);
    // The second analytics service waits the same way.
    EXPECT_EQ(dev->log().texts(LogLevel::Info).filter(QStringLiteral("No Internet. Starting Delay")).size(), 3);
    EXPECT_FALSE(ready(dev));
    EXPECT_EQ(sender(dev).sentBatches(), 0);
    EXPECT_EQ(server.storedEvents(), 0);
    // The events are on disk even though the start-up never finished, so closing the app offline
    // would not lose them.
    EXPECT_TRUE(QFile::exists(sender(dev).queuePath()));

    dev->platform().setNetworkReachable(true);
    // Nothing is restarted here: the next regular attempt, at most five seconds away, has to
    // notice the network.
    ASSERT_TRUE(runUntil(
        dev.device(), [&] { return ready(dev); }, 8000, 0.25));
    ASSERT_TRUE(drain(dev));
    EXPECT_EQ(server.storedEvents(), 3);
}

TEST_F(Services, SecondAnalyticsServiceStartsOnPhonesOnly)
{
    for (const bool phone : {false, true}) {
        TestDevice dev("player", 7);
        // The target is chosen before the services start, because the start-up decides by it
        // whether the second service runs.
        dev->platform().overrideTarget(phone, false, false);
        startServices(dev, server.url());
        ASSERT_TRUE(runUntil(dev.device(), [&] { return ready(dev); }));
        // Gives the line time to appear on a phone and, in the other pass, time for a wrong one to
        // show up.
        runFor(dev.device(), 0.5);
        const QString id = dev->service<engine::services::ServicesClient>().deviceId();
        EXPECT_EQ(dev->log().contains(LogLevel::Info, QStringLiteral("Second analytics service: user id ") + id), phone)
            << phone;
    }
}

TEST_F(Services, OfflineQueueKeepsTheNewestEventsWithinItsBound)
{
    TestDevice dev("player", 7);
    dev->platform().setNetworkReachable(false);
    startServices(dev, server.url());
    // Lowered before the events are made, so that 300 of them overrun the bound several times.
    sender(dev).maxQueuedEvents = 100;
    for (int i = 0; i < 300; ++i) {
        // Every event carries its own name, G0 to G299, so the stored ones can be told apart
        // later.
        AnalyticsParams::SendGameSelectionAnalytics(dev.device(), QStringLiteral("G%1").arg(i), false);
    }
    EXPECT_LE(sender(dev).queuedEvents(), 100);
    // The lower limit leaves room for dropping a whole batch of 20 at once: 100 - 20 = 80.
    EXPECT_GE(sender(dev).queuedEvents(), 80);
    dev->platform().setNetworkReachable(true);
    ASSERT_TRUE(runUntil(
        dev.device(), [&] { return ready(dev); }, 8000, 0.25));
    ASSERT_TRUE(drain(dev));
    // The oldest were dropped, the newest made it.
    EXPECT_LE(server.storedEvents(), 100);
    // The last event must be stored exactly once and the first not at all; a total alone would not
    // show which end of the queue was dropped.
    EXPECT_EQ(storedWith(server, "\"G299\""), 1);
    EXPECT_EQ(storedWith(server, "\"G0\""), 0);
}

TEST_F(Services, DependencyCheckRetriesUntilTheServerAnswers)
{
    TestDevice dev("player", 7);
    const int port = server.port();
    server.stop();
    startServices(dev, server.url());
    // Two checks show that the first failure was followed by a retry.
    ASSERT_TRUE(runUntil(
        dev.device(), [&] { return startup(dev)->checks() >= 2; }, 15000, 0.5));
    EXPECT_TRUE(
        dev->log().contains(LogLevel::Error, QStringLiteral("Analytics: dependency check failed: Unreachable")));
    EXPECT_FALSE(ready(dev));
    ASSERT_TRUE(server.start(port));
    // The services are not started again: the retries already running must find the server on its
    // old port.
    ASSERT_TRUE(runUntil(
        dev.device(), [&] { return ready(dev); }, 15000, 0.5));
}

TEST_F(Services, CollectionOffDropsTheQueueAndSendsNothing)
{
    TestDevice dev("player", 7);
    dev->platform().setNetworkReachable(false);
    QObject *host = startServices(dev, server.url());
    auto *manager = host->findChild<AnalyticsManager *>();
    ASSERT_TRUE(manager);
    clicks(dev, 30);
    dev->step();
    // Makes sure there is a file to delete; without it the check after switching off would prove
    // nothing.
    ASSERT_TRUE(QFile::exists(sender(dev).queuePath()));

    manager->setCollectionAllowed(false);
    // The default passed is 1, so a setting that was never stored would read as 1 and fail.
    EXPECT_EQ(dev->store().getInt(QStringLiteral("ANALYTICS_COLLECTION"), 1), 0);
    EXPECT_EQ(sender(dev).queuedEvents(), 0);
    EXPECT_FALSE(QFile::exists(sender(dev).queuePath()));

    dev->platform().setNetworkReachable(true);
    // The start-up still becomes ready with collection off; the setting holds back the events and
    // not the services.
    ASSERT_TRUE(runUntil(
        dev.device(), [&] { return ready(dev); }, 8000, 0.25));
    // 25 clicks are more than a full batch of 20, which would go out if collection were still on.
    clicks(dev, 25);
    runFor(dev.device(), 15.0, 0.25);
    EXPECT_EQ(server.storedEvents(), 0);
    EXPECT_EQ(sender(dev).sentBatches(), 0);
    // The local file still has every event.
    EXPECT_EQ(AnalyticsParams::ReadEventsFile(AnalyticsParams::EventsFilePath(dev.device())).size(), 55);

    // Back on: from now on events go out again.
    manager->setCollectionAllowed(true);
    clicks(dev, 20);
    ASSERT_TRUE(drain(dev));
    // Exactly the 20 new clicks arrive. The 55 from before are in the local file but are not sent
    // later.
    EXPECT_EQ(server.storedEvents(), 20);
}

TEST_F(Services, SettingsScreenSwitchesTurnStatisticsAndNotificationsOff)
{
    TestDevice dev("player", 7);
    // Without a network the five events stay queued, so that the switch has something to drop.
    dev->platform().setNetworkReachable(false);
    startServices(dev, server.url());
    clicks(dev, 5);
    dev->step();
    ASSERT_EQ(sender(dev).queuedEvents(), 5);

    // Builds the settings screen, lets it run one step, opens it by name and runs another. It is
    // used on both sides of the restart.
    auto open = [&dev] {
        dev.create("import QtQuick\nimport Game\nItem { width: 1080; height: 1920; AudioHost {} ConfigUI { } }\n");
        dev->step();
        QMetaObject::invokeMethod(dev.find("configUI"), "open");
        dev->step();
    };
    auto checked = [&dev](const char *name) { return dev.find(QLatin1String(name))->property("checked").toBool(); };
    open();
    EXPECT_TRUE(checked("notificationsToggle"));
    EXPECT_TRUE(checked("analyticsToggle"));
    EXPECT_FALSE(dev->store().hasKey(QStringLiteral("USE_NOTIFICATIONS"))) << "opening stores nothing";

    for (const char *name : {"analyticsToggle", "notificationsToggle"}) {
        // Calls toggled(false) directly instead of simulating a press; the stored values below
        // show that the screen passes it on.
        QMetaObject::invokeMethod(dev.find(QLatin1String(name)), "toggled", Q_ARG(bool, false));
    }
    EXPECT_EQ(dev->store().getInt(QStringLiteral("ANALYTICS_COLLECTION"), 1), 0);
    EXPECT_EQ(dev->store().getInt(QStringLiteral("USE_NOTIFICATIONS"), 1), 0);
    EXPECT_EQ(sender(dev).queuedEvents(), 0) << "what waited to be sent is dropped";
    clicks(dev, 5);
    EXPECT_EQ(sender(dev).queuedEvents(), 0);

    // Kept across a restart, and shown as stored.
    dev.restart();
    // The services are not started this time, so the switches must take their state from the store
    // alone.
    open();
    EXPECT_FALSE(checked("notificationsToggle"));
    EXPECT_FALSE(checked("analyticsToggle"));
}

TEST_F(Services, StoredGameSummaryIsSentAsGameFinishedAtTheNextStart)
{
    TestDevice dev("player", 7);
    // A one-device game with one category, left after five cards.
    EndGameAnalytics::RecordEndGameData(dev.device(), QStringLiteral("NHIE"), false, 1, 42.5f,
                                        QStringLiteral("[\"friends\"]"), 40, 5);
    dev.restart();
    startServices(dev, server.url());
    ASSERT_TRUE(runUntil(dev.device(), [&] { return ready(dev); }));
    EXPECT_TRUE(dev->log().contains(LogLevel::Info, QStringLiteral("Sending End Game Data")));
    // The summary is removed once it has become an event; otherwise each later start would report
    // the same game again.
    EXPECT_FALSE(EndGameAnalytics::HasSavedData(dev.device()));
    const auto events = AnalyticsParams::SessionEvents(dev.device());
    // Exactly one event also means that starting the services adds none of its own to the session.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].name, QStringLiteral("GameFinished"));
    // The flag travels as the text "false" and not as a boolean, while players and viewedCards are
    // numbers.
    EXPECT_EQ(events[0].value(QStringLiteral("multiplayer")), QVariant(QStringLiteral("false")));
    EXPECT_EQ(events[0].value(QStringLiteral("players")).toLongLong(), 1);
    EXPECT_EQ(events[0].value(QStringLiteral("viewedCards")).toLongLong(), 5);

    ASSERT_TRUE(drain(dev));
    const QString report = server.report();
    EXPECT_TRUE(report.contains(QStringLiteral("GameFinished"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("total: 1 game(s)"))) << report.toStdString();
    // With a single game each average equals the recorded value: 5 viewed cards become 5.0, then
    // 40.0 and 42.5.
    EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("NHIE +1 +0 +1.0 +5.0 +40.0 +42.5"))))
        << report.toStdString();
}

TEST_F(Services, RemoteValuesFallBackToEachConsumersDefaultAndComeFromTheCacheOffline)
{
    // One usable number and one text where a number is wanted, so both outcomes come from the same
    // fetch.
    server.writeRemoteConfig(R"({"MULTIPLAYER_COMPATIBILITY_VERSION": 3, "RV_REWARD_CARD_NUMBER": "x"})");
    TestDevice dev("player", 7);
    EXPECT_EQ(RemoteConfig::getInt(dev.device(), RemoteConfigKeys::MULTIPLAYER_COMPATIBILITY_VERSION, 1), 1)
        << "nothing fetched yet";
    QObject *host = startServices(dev, server.url());
    auto *rc = host->findChild<RemoteConfig *>();
    ASSERT_TRUE(rc);
    ASSERT_TRUE(runUntil(dev.device(), [&] { return rc->fetches() == 1; }));
    EXPECT_EQ(RemoteConfig::getInt(dev.device(), RemoteConfigKeys::MULTIPLAYER_COMPATIBILITY_VERSION, 1), 3);
    // Not an integer, and missing: each consumer's own default.
    EXPECT_EQ(RemoteConfig::getInt(dev.device(), RemoteConfigKeys::RV_REWARD_CARD_NUMBER, 2), 2);
    EXPECT_EQ(RemoteConfig::getInt(dev.device(), QStringLiteral("NO_SUCH_KEY"), 9), 9);

    // The operator edits the file; the next start of the app sees it.
    server.writeRemoteConfig(R"({"MULTIPLAYER_COMPATIBILITY_VERSION": 4, "RV_REWARD_CARD_NUMBER": 5})");
    dev.restart();
    host = startServices(dev, server.url());
    // The pointer from before the restart belongs to the old host and must not be used again. The
    // new object counts its fetches from 0.
    rc = host->findChild<RemoteConfig *>();
    EXPECT_EQ(RemoteConfig::getInt(dev.device(), RemoteConfigKeys::MULTIPLAYER_COMPATIBILITY_VERSION, 1), 3)
        << "the cached value until the fetch answers";
    ASSERT_TRUE(runUntil(dev.device(), [&] { return rc->fetches() == 1; }));
    EXPECT_EQ(RemoteConfig::getInt(dev.device(), RemoteConfigKeys::MULTIPLAYER_COMPATIBILITY_VERSION, 1), 4);
    EXPECT_EQ(RemoteConfig::getInt(dev.device(), RemoteConfigKeys::RV_REWARD_CARD_NUMBER, 2), 5);
    // The offline start at the end of this test reads 5 and 4 back from that store.
    runFor(dev.device(), 1.5); // the store is saved

    // The server is down. A new install cannot sign in: its start-up ends
    // without a fetch and it reads the defaults.
    server.stop();
    {
        // A device of its own with an empty store. It reads the default 2 below although the first
        // device has 5 cached, so nothing is shared between them.
        TestDevice fresh("fresh", 8);
        QObject *freshHost = startServices(fresh, server.url());
        // Waits for the warning, not for ready(), because this start-up ends in failure. The log
        // line marks the moment from which fetches() can be trusted to stay 0.
        ASSERT_TRUE(runUntil(fresh.device(), [&] {
            return fresh->log().contains(
                LogLevel::Warning, QStringLiteral("Remote config: the services could not be initialized; no fetch"));
        }));
        EXPECT_EQ(freshHost->findChild<RemoteConfig *>()->fetches(), 0);
        EXPECT_EQ(RemoteConfig::getInt(fresh.device(), RemoteConfigKeys::RV_REWARD_CARD_NUMBER, 2), 2);
    }

    // No server and no network at the next start: the cached values.
    dev.restart();
    // Set after the restart and before the services start, so that the whole start-up runs
    // offline.
    dev->platform().setNetworkReachable(false);
    host = startServices(dev, server.url());
    runFor(dev.device(), 1.0);
    EXPECT_EQ(host->findChild<RemoteConfig *>()->fetches(), 0);
    EXPECT_EQ(RemoteConfig::getInt(dev.device(), RemoteConfigKeys::RV_REWARD_CARD_NUMBER, 2), 5);
    EXPECT_EQ(RemoteConfig::getInt(dev.device(), RemoteConfigKeys::MULTIPLAYER_COMPATIBILITY_VERSION, 1), 4);
}

TEST_F(Services, RemoteCompatibilityVersionReachesTheEntryScreensCheck)
{
    // The entry screen's own version is 1.
    for (const int remote : {1, 2}) {
        SCOPED_TRACE(remote);
        // The file is written before the device starts, so the one fetch awaited below already
        // reads this pass's version.
        server.writeRemoteConfig(QByteArray(R"({"MULTIPLAYER_COMPATIBILITY_VERSION": )") + QByteArray::number(remote) +
                                 "}");
        TestDevice dev("player", 7);
        QObject *host = startServices(dev, server.url());
        // The fetch must be finished before the scene loads, since the entry screen would
        // otherwise compare with its default.
        ASSERT_TRUE(runUntil(dev.device(), [&] { return host->findChild<RemoteConfig *>()->fetches() == 1; }));
        ASSERT_TRUE(dev.loadScene(1, 3));
        DialogManager *dialogs = DialogManager::instance(&dev.device());
        ASSERT_TRUE(dialogs);
        Dialog *shown = dialogs->showingDialog();
        // Version 1 equals the screen's own and shows no dialog. Version 2 is newer than the app,
        // so the player is told that it is too old.
        if (remote == 1) {
            EXPECT_EQ(shown, nullptr);
            continue;
        }
        ASSERT_TRUE(shown);
        // The expected text goes through the same conversion for the dialog's own text item,
        // because the dialog holds the converted form.
        EXPECT_EQ(shown->message(),
                  TextMeshProID::convertForItem(
                      LanguagesMng::of(dev.device()).GetText(QStringLiteral("MP_VERSION_OLD")), shown->textUI));
    }
}

TEST_F(Services, RemoteBonusCardNumberReachesTheOfferOrItKeepsItsAuthoredNumber)
{
    struct Case {
        QByteArray config;
        int cards;
    };
    // The offer's authored number is 3.
    for (const Case &c : {Case{R"({"RV_REWARD_CARD_NUMBER": 6})", 6}, Case{R"({"OTHER": 1})", 3}}) {
        SCOPED_TRACE(c.config.toStdString());
        server.writeRemoteConfig(c.config);
        TestDevice dev("player", 7);
        QObject *host = startServices(dev, server.url());
        // The value has to be there before the scene with the offer is loaded.
        ASSERT_TRUE(runUntil(dev.device(), [&] { return host->findChild<RemoteConfig *>()->fetches() == 1; }));
        dev->platform().setScreenSize(QSize(1080, 1920));
        auto &options = dev->service<GameOptionsData>();
        // The game and its category are set directly instead of through the menus, before the
        // scene that uses them is loaded.
        options.setSinglePlayer(true);
        ASSERT_TRUE(options.setCurrentGame(QStringLiteral("NHIEGame")));
        ASSERT_TRUE(options.selectCategory(QStringLiteral("friends")));
        ASSERT_TRUE(dev.loadScene(4, 3));
        auto *offer = dev.find<RewardedCategoryManager>(QStringLiteral("rewardedCategoryManager"));
        ASSERT_TRUE(offer);
        // A fetched 6 replaces the authored 3. A config without the key leaves 3, so a missing
        // value must not turn into 0.
        EXPECT_EQ(offer->cardsToAdd(), c.cards);
    }
}

TEST_F(Services, PushMessageReachesARunningDeviceAndIsShownOverDBus)
{
    PrivateBus bus;
    if (!bus.ok()) {
        FAIL() << "no private D-Bus (dbus-daemon from scripts/setup.sh)";
    }
    ASSERT_TRUE(bus.startNotificationService());
    TestDevice dev("player", 7);
    // Set before the services start, because the start-up looks on this bus for a notification
    // service and takes its presence as the permission. It also keeps the test off the real
    // desktop.
    dev->service<engine::services::DesktopNotifier>().setBus(bus.connection(QStringLiteral("device")));
    QObject *host = startServices(dev, server.url());
    auto *notifications = host->findChild<NotificationManager *>();
    ASSERT_TRUE(runUntil(dev.device(), [&] { return ready(dev); }));
    EXPECT_TRUE(dev->log().contains(LogLevel::Warning,
                                    QStringLiteral("Notifications: permission android.permission.POST_NOTIFICATIONS "
                                                   "already granted")));
    EXPECT_FALSE(dev->log().containsPrefix(
        LogLevel::Warning, QStringLiteral("Notifications: permission android.permission.POST_NOTIFICATIONS "
                                          "asked")))
        << "no request when it is already granted";
    auto &push = dev->service<engine::services::PushClient>();
    EXPECT_FALSE(push.hasToken()) << "the token is asked for 5 s after notifications start";
    ASSERT_TRUE(runUntil(
        dev.device(), [&] { return push.hasToken(); }, 10000, 0.25));
    EXPECT_TRUE(dev->log().contains(LogLevel::Info, QStringLiteral("Notifications: registration token obtained")));

    // The markup in the body is there for the escaping check further down.
    const HttpResult sent = http("POST", server.url().resolved(QUrl(QStringLiteral("/services/v1/operator/push"))),
                                 R"({"title":"New cards","body":"Try <b>MLT</b> tonight"})", kOperatorKey);
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    const QString id = sent.json().value(QStringLiteral("id")).toString();

    ASSERT_TRUE(runUntil(
        dev.device(), [&] { return bus.shown().size() == 1; }, 10000, 0.25));
    EXPECT_EQ(bus.shown()[0].value(QStringLiteral("summary")).toString(), QStringLiteral("New cards"));
    // The body arrives escaped, so the desktop shows the tags as typed instead of making the word
    // bold.
    EXPECT_EQ(bus.shown()[0].value(QStringLiteral("body")).toString(),
              QStringLiteral("Try &lt;b&gt;MLT&lt;/b&gt; tonight"));
    EXPECT_TRUE(
        dev->log().contains(LogLevel::Warning, QStringLiteral("Notifications: message from operator, id ") + id));
    EXPECT_EQ(notifications->messagesReceived(), 1);

    // Shown once, also after a restart of the app.
    runFor(dev.device(), 12.0, 0.25);
    dev.restart();
    // The restarted app has a new notifier that needs the private bus again, and again before the
    // services start.
    dev->service<engine::services::DesktopNotifier>().setBus(bus.connection(QStringLiteral("device")));
    startServices(dev, server.url());
    ASSERT_TRUE(runUntil(dev.device(), [&] { return ready(dev); }));
    // Long enough for the app to register and ask for messages again; the one already shown must
    // not come back.
    runFor(dev.device(), 12.0, 0.25);
    EXPECT_EQ(bus.shown().size(), 1);

    // The player turns notifications off: still logged, no longer shown.
    auto *manager = AnalyticsStartup::self(&dev.device())->item()->findChild<NotificationManager *>();
    ASSERT_TRUE(manager);
    manager->setNotificationsAllowed(false);
    EXPECT_EQ(dev->store().getInt(QStringLiteral("USE_NOTIFICATIONS"), 1), 0);
    ASSERT_EQ(http("POST", server.url().resolved(QUrl(QStringLiteral("/services/v1/operator/push"))),
                   R"({"title":"quiet"})", kOperatorKey)
                  .status,
              200);
    // Waiting for the message to be received first gives meaning to the unchanged count of shown
    // ones; otherwise it might simply not have arrived.
    ASSERT_TRUE(runUntil(
        dev.device(), [&] { return manager->messagesReceived() == 1; }, 10000, 0.25));
    EXPECT_EQ(bus.shown().size(), 1);

    // Neither credential ever reaches the log.
    QFile identity(dev.dataDir() + QStringLiteral("/services.json"));
    ASSERT_TRUE(identity.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(identity.readAll()).object();
    const QString token = stored.value(QStringLiteral("token")).toString();
    const QString registration =
        stored.value(QStringLiteral("values")).toObject().value(QStringLiteral("pushRegistration")).toString();
    // Both must be non-empty before the log is searched, since every line contains an empty text
    // and the checks below would fail for the wrong reason.
    ASSERT_FALSE(token.isEmpty());
    ASSERT_FALSE(registration.isEmpty());
    // The file holds both credentials, so neither the group nor other users may read it.
    EXPECT_EQ(identity.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    for (const auto &line : dev->log().lines()) {
        EXPECT_FALSE(line.text.contains(token)) << line.text.toStdString();
        EXPECT_FALSE(line.text.contains(registration)) << line.text.toStdString();
    }
}

TEST_F(Services, WithoutANotificationServiceMessagesAreLoggedNotShown)
{
    PrivateBus bus; // a bus, but nobody shows notifications on it
    if (!bus.ok()) {
        FAIL() << "no private D-Bus (dbus-daemon from scripts/setup.sh)";
    }
    TestDevice dev("player", 7);
    dev->service<engine::services::DesktopNotifier>().setBus(bus.connection(QStringLiteral("device")));
    startServices(dev, server.url());
    ASSERT_TRUE(runUntil(dev.device(), [&] { return ready(dev); }));
    // With nobody on the bus to show notifications the permission counts as denied. The request is
    // logged too, unlike in the test where it was already granted.
    EXPECT_TRUE(dev->log().contains(
        LogLevel::Warning,
        QStringLiteral("Notifications: permission android.permission.POST_NOTIFICATIONS denied, do not ask again")));
    EXPECT_TRUE(dev->log().contains(LogLevel::Warning,
                                    QStringLiteral("Notifications: permission android.permission.POST_NOTIFICATIONS "
                                                   "asked")));
    auto &push = dev->service<engine::services::PushClient>();
    // The token is obtained all the same: registering does not depend on being able to show
    // anything.
    ASSERT_TRUE(runUntil(
        dev.device(), [&] { return push.hasToken(); }, 10000, 0.25));
    // This time from the operator's console on the server's machine.
    const QString sent = server.command({QStringLiteral("push"), QStringLiteral("--title"), QStringLiteral("hello")});
    ASSERT_TRUE(sent.startsWith(QStringLiteral("push message "))) << sent.toStdString();
    // The output reads "push message 1 queued ...", so the third word, index 2, is the id.
    const QString id = sent.section(QLatin1Char(' '), 2, 2);
    ASSERT_TRUE(runUntil(
        dev.device(), [&] { return dev->log().containsPrefix(LogLevel::Warning, "Notifications: message from"); },
        10000, 0.25));
    // A message from the command line is logged as coming from "console", one sent over HTTP as
    // coming from "operator".
    EXPECT_TRUE(
        dev->log().contains(LogLevel::Warning, QStringLiteral("Notifications: message from console, id ") + id));
    EXPECT_EQ(dev->service<engine::services::DesktopNotifier>().shown(), 0);
}

TEST_F(Services, OperatorEndpointsOverHttpNeedTheConfiguredCredential)
{
    const QUrl push = server.url().resolved(QUrl(QStringLiteral("/services/v1/operator/push")));
    const QUrl report = server.url().resolved(QUrl(QStringLiteral("/services/v1/operator/report?since=7d")));
    // A missing and a wrong credential get the same 401.
    EXPECT_EQ(http("POST", push, R"({"title":"hi"})").status, 401);
    EXPECT_EQ(http("POST", push, R"({"title":"hi"})", QStringLiteral("guess")).status, 401);
    EXPECT_EQ(http("GET", report).status, 401);
    EXPECT_EQ(http("GET", report, {}, kOperatorKey).status, 200);

    // A second server beside the fixture's, started without an operator credential. Even the right
    // key gets 404 there, not 401, because the endpoints are switched off as a whole.
    ServicesServer keyless(false);
    ASSERT_TRUE(keyless.start());
    const HttpResult off = http("POST", keyless.url().resolved(QUrl(QStringLiteral("/services/v1/operator/push"))),
                                R"({"title":"hi"})", kOperatorKey);
    EXPECT_EQ(off.status, 404);
    EXPECT_TRUE(off.body.contains("off")) << off.body.toStdString();
}

TEST_F(Services, BadPayloadsOverHttpGetA4xxAndTheRestOfTheBatchIsKept)
{
    // Signs in directly, without an app, to get the token that the event requests need.
    const HttpResult signin = http("POST", server.url().resolved(QUrl(QStringLiteral("/services/v1/signin"))));
    ASSERT_EQ(signin.status, 200);
    const QString token = signin.json().value(QStringLiteral("token")).toString();
    const QUrl events = server.url().resolved(QUrl(QStringLiteral("/services/v1/events")));
    struct Case {
        const char *name;
        QByteArray body;
        int status;
    };
    // Well-formed apart from its size, 300 * 1024 = 307200 padding bytes, so 413 can come from
    // nothing but the limit.
    const QByteArray huge = R"({"batch":"b","events":[],"pad":")" + QByteArray(300 * 1024, 'x') + "\"}";
    // 400 is for a body that does not parse. 422 is for one that parses but holds no event worth
    // storing, here because the name is empty.
    for (const Case &c : {Case{"not JSON", "{\"batch\":", 400}, Case{"over the size limit", huge, 413},
                          Case{"no valid event", R"({"batch":"b0","events":[{"event":""}]})", 422}}) {
        EXPECT_EQ(http("POST", events, c.body, token).status, c.status) << c.name;
    }
    // Three events, of which "Bad" has a text where the list of parameters belongs. It is left out
    // and the other two are stored, so the answer is 200 with 2.
    const HttpResult mixed =
        http("POST", events,
             R"({"batch":"b1","events":[{"event":"ButtonClick","params":[]},{"event":"Bad","params":"x"},)"
             R"({"event":"PlayButton","params":[{"name":"players","type":"int","value":2}]}]})",
             token);
    ASSERT_EQ(mixed.status, 200) << mixed.body.toStdString();
    EXPECT_EQ(mixed.json().value(QStringLiteral("stored")).toInt(), 2);
    // Counts the whole database, so it also shows that the three refused requests stored nothing.
    EXPECT_EQ(server.storedEvents(), 2);
}

TEST(NewsDisplay, WritesTheMessageAsJsonInFieldOrder)
{
    testing_support::TestApp::ensure();
    TestDevice dev("news", 1);
    auto *news = qobject_cast<NewsDisplay *>(
        dev.create("import QtQuick\nimport Game\nItem { NewsDisplay { objectName: \"news\" } }")
            ->findChild<NewsDisplay *>());
    ASSERT_TRUE(news);
    // The quotes and the line break in the input must come out escaped, which keeps the JSON valid
    // and on one log line.
    news->GenerateNEWSJSON(NewsDisplay::MSGJSON{QStringLiteral("k1"), QStringLiteral("Novas \"cartas\""),
                                                QStringLiteral("linha\nnova"), QStringLiteral("https://x/y.png")});
    // The whole text is compared, so the order of the fields counts. A QJsonObject would sort its
    // keys and put Body first.
    EXPECT_TRUE(dev->log().contains(
        LogLevel::Info,
        QStringLiteral(
            R"({"Key":"k1","Title":"Novas \"cartas\"","Body":"linha\nnova","ImageURL":"https://x/y.png"})")));
}

} // namespace
