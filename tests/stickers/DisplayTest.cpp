// The sticker display: what it shows while loading, once loaded and on every
// kind of failure, the download limits and the cache, against servers on
// loopback.
#include "../cards/QtPrint.h"
#include "HttpStandIn.h"
#include "RoomServerProcess.h"
#include "Settings/SettingsSave.h"
#include "Stickers/GifPlayer.h"
#include "Stickers/Sticker.h"
#include "Stickers/StickerCache.h"
#include "Stickers/StickerStore.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

namespace {

using testing_support::pumpUntil;
using testing_support::TestDevice;

// A name that is not in the resources gives empty bytes instead of a failure here, so a misspelt
// path shows up later, as a sticker that does not load.
QByteArray shipped(const QString &relative)
{
    QFile f(QStringLiteral(":/packaged/Stickers/") + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// At 96 x 96 this picture differs in size from the 200 x 200 stickers, which lets a test tell by
// size which of two loads is on screen.
QByteArray loadingGif()
{
    QFile f(QStringLiteral(":/streaming/Gifs/loading.gif"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// configure() finds the item by this objectName, and errorPicture() reads the same file as
// errorImg; change them together.
const char *kStickerQml = R"(
import QtQuick
import Game
Item {
    width: 300; height: 300
    Sticker { objectName: "sticker"; errorImg: "qrc:/packaged/Icons/Stickers/error.png" }
})";

// The first request of a process loads the network backends, which can take
// longer than the short time limit of the slow-reply case; pay for it up front.
void warmUpNetwork()
{
    // Static, so the wait happens once per process, however many fixtures call this.
    static bool done = false;
    if (done) return;
    done = true;
    HttpStandIn warm;
    warm.route("/", {200, "ok"});
    QNetworkAccessManager net;
    QNetworkReply *reply = net.get(QNetworkRequest(QUrl(warm.base())));
    pumpUntil([&] { return reply->isFinished(); }, 10000);
    delete reply;
}

// Each test gets its own server and device. The device is declared after the server and so is
// destroyed first, which keeps the server alive for as long as a sticker may be using it.
class StickerDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::TestApp::ensure();
        warmUpNetwork();
        server = std::make_unique<HttpStandIn>();
        dev = std::make_unique<TestDevice>("display", 21);
        configure();
    }
    void configure() { configure(server->base()); }
    // Besides SetUp, tests call this after dev->restart(): the new run needs its base address,
    // default limits and scene again, and root and sticker must be pointed at the new objects. A
    // failed ASSERT here returns from this function, and SetUp then keeps the test body from
    // running.
    void configure(const QString &base)
    {
        StickerStore &store = (*dev)->service<StickerStore>();
        store.setBaseUrl(QUrl(base));
        store.setLimits(StickerLimits{});
        root = qobject_cast<QQuickItem *>(dev->create(kStickerQml, (*dev)->sceneLayer()));
        ASSERT_TRUE(root);
        sticker = dev->find<Sticker>(QStringLiteral("sticker"));
        ASSERT_TRUE(sticker);
        (*dev)->step();
    }
    StickerStore &store() { return (*dev)->service<StickerStore>(); }
    // Steps frames until the condition holds (network replies need real time).
    bool stepUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
    {
        // One frame runs before each check, so the condition sees the state after that frame's
        // update. With a condition that is always false this serves as a plain wait that keeps the
        // frames going, as several tests use it.
        return pumpUntil(
            [&]() {
                (*dev)->step();
                return condition();
            },
            timeoutMs);
    }
    // Also true for the error picture, which goes through the same img(). Tests therefore pair it
    // with showingError() to know which of the two is on screen.
    bool shown() const { return sticker->img()->hasPicture() && sticker->img()->alpha() == 1.0; }
    QImage errorPicture() const { return QImage(QStringLiteral(":/packaged/Icons/Stickers/error.png")); }

    std::unique_ptr<HttpStandIn> server; // made once the application exists
    std::unique_ptr<TestDevice> dev;
    // Borrowed from the device's scene; a restart makes both pointers stale until configure() sets
    // them again.
    QQuickItem *root = nullptr;
    Sticker *sticker = nullptr;
};

TEST_F(StickerDisplay, LoadsThroughTheCacheAndASecondLoadMakesNoRequest)
{
    server->route("/laugh/lol.gif", {200, shipped(QStringLiteral("laugh/lol.gif"))});
    sticker->LoadGif(QStringLiteral("laugh/lol.gif"));
    ASSERT_TRUE(stepUntil([&] { return shown(); }));
    EXPECT_FALSE(sticker->showingError());
    EXPECT_FALSE(sticker->loadingActive());
    EXPECT_EQ(sticker->img()->picture().size(), QSize(200, 200));
    EXPECT_EQ(server->requests(), 1);
    // This entry is what the second half of the test depends on: it lives in the device's data
    // folder and outlasts the restart.
    EXPECT_EQ(store().cache().count(), 1);

    // The app starts again on the same data folder: the sticker comes from disk.
    dev->restart();
    configure();
    sticker->LoadGif(QStringLiteral("laugh/lol.gif"));
    ASSERT_TRUE(stepUntil([&] { return shown(); }));
    EXPECT_FALSE(sticker->showingError());
    // The two counters cover different spans. The server lives through the restart, so its count
    // stays at the 1 from the first load; the store belongs to the new run and has started none.
    EXPECT_EQ(server->requests(), 1);
    EXPECT_EQ(store().requestsStarted(), 0);
}

TEST_F(StickerDisplay, EveryFailureShowsTheErrorPictureAndCachesNothing)
{
    // The first 64 bytes are genuine, so the GIF signature and screen size are in order and the
    // filler after them has to be caught by decoding.
    QByteArray corrupt = shipped(QStringLiteral("cry/sob.gif")).left(64);
    corrupt.append(QByteArray(2000, '\x5a'));
    const QByteArray big = shipped(QStringLiteral("party/party.gif"));
    // The third value delays the reply by 3000 ms, far beyond the 500 ms this case allows. In the
    // routes below, the fourth value withholds the reply altogether, and the fifth, when false,
    // leaves out the Content-Length.
    server->route("/slow.gif", {200, shipped(QStringLiteral("cry/sob.gif")), 3000});
    server->route("/never.gif", {200, {}, 0, true});
    server->route("/corrupt.gif", {200, corrupt});
    server->route("/text.gif", {200, "<html>hello</html>", 0, false, true, "text/html"});
    server->route("/big.gif", {200, big});
    server->route("/big-unsized.gif", {200, big, 0, false, false});
    StickerLimits limits = store().limits();
    // One byte less than the file, so the test checks the limit right at its edge.
    limits.maxBytes = big.size() - 1;
    store().setLimits(limits);

    struct Case {
        QString url;
        int requests;      // the server sees it (or not at all)
        int timeoutMs = 0; // a short time limit for this one
    };
    const QString other = QStringLiteral("http://localhost:%1/never.gif").arg(server->port());
    const Case cases[] = {
        {QStringLiteral("missing.gif"), 1},     // 404
        {QStringLiteral("slow.gif"), 1, 500},   // past the time limit
        {QStringLiteral("never.gif"), 1, 500},  // no reply at all
        {QStringLiteral("corrupt.gif"), 1},     // not a GIF past its header
        {QStringLiteral("text.gif"), 1},        // not a GIF at all
        {QStringLiteral("big.gif"), 1},         // Content-Length past the cap
        {QStringLiteral("big-unsized.gif"), 1}, // no length, body past the cap
        {QStringLiteral("ftp://127.0.0.1/x.gif"), 0},
        {other, 0}, // plain http on a server that is not ours
        {QString(), 0},
    };
    for (const Case &c : cases) {
        const int before = server->requests();
        // Each case starts from the shared limits again, so that a short time limit does not carry
        // over to the next one.
        StickerLimits caseLimits = limits;
        if (c.timeoutMs) caseLimits.timeoutMs = c.timeoutMs;
        store().setLimits(caseLimits);
        sticker->LoadGif(c.url);
        // The previous case leaves an opaque error picture behind, for which shown() is true as
        // well. The wait works because LoadGif hides the old picture at once.
        ASSERT_TRUE(stepUntil([&] { return shown(); })) << c.url.toStdString();
        EXPECT_TRUE(sticker->showingError()) << c.url.toStdString();
        EXPECT_EQ(sticker->img()->picture(), errorPicture()) << c.url.toStdString();
        EXPECT_FALSE(sticker->loadingActive()) << c.url.toStdString();
        // The server's count runs on through all cases, so the difference is what belongs to this
        // one.
        EXPECT_EQ(server->requests() - before, c.requests) << c.url.toStdString();
    }
    EXPECT_EQ(store().cache().count(), 0);
    // Requests that ran into the time limit, including the one never answered, must be off the
    // pending list too.
    EXPECT_EQ(store().pending(), 0);
}

TEST_F(StickerDisplay, RedirectsOnlyToAllowedServers)
{
    const QByteArray gif = shipped(QStringLiteral("laugh/lol.gif"));
    server->route("/lol.gif", {200, gif});
    // The last value is inserted as raw header text and so carries its own line ending. The base
    // address already ends in a slash.
    server->route("/here.gif",
                  {302, {}, 0, false, true, "text/plain", "Location: " + server->base().toUtf8() + "lol.gif\r\n"});
    // Same server under another name: not the configured one.
    server->route("/away.gif", {302,
                                {},
                                0,
                                false,
                                true,
                                "text/plain",
                                "Location: http://localhost:" + QByteArray::number(server->port()) + "/lol.gif\r\n"});
    QString why;
    QObject::connect(sticker->gifPlayer(), &GifPlayer::loadError, [&](const QString &w) { why = w; });
    sticker->LoadGif(QStringLiteral("here.gif"));
    ASSERT_TRUE(stepUntil([&] { return shown(); }));
    EXPECT_EQ(why, QString());
    EXPECT_FALSE(sticker->showingError());
    // Two requests: the redirect itself and the file it points to.
    EXPECT_EQ(server->requests(), 2);

    // Both redirects lead to the same picture. With the cache emptied, a copy from the first load
    // cannot stand in for the second.
    store().cache().clear();
    sticker->LoadGif(QStringLiteral("away.gif"));
    ASSERT_TRUE(stepUntil([&] { return shown(); }));
    EXPECT_TRUE(sticker->showingError());
    EXPECT_EQ(server->requests(), 3); // the redirect, not where it points
}

TEST_F(StickerDisplay, ALateReplyNeverReplacesTheNewerSticker)
{
    // The first sticker's reply comes after the second is on screen.
    server->route("/first.gif", {200, loadingGif(), 300});
    server->route("/second.gif", {200, shipped(QStringLiteral("love/heartbeat.gif"))});
    int shownCount = 0;
    QObject::connect(sticker, &Sticker::shown, [&]() { ++shownCount; });
    sticker->LoadGif(QStringLiteral("first.gif"));
    // The second load has to wait until the server has the first request. Otherwise the first
    // could be replaced before it was sent, and there would be no late reply to test.
    ASSERT_TRUE(stepUntil([&] { return server->requests() == 1; }));
    sticker->LoadGif(QStringLiteral("second.gif"));
    ASSERT_TRUE(stepUntil([&] { return shown(); }));
    // Let the first reply come and a few frames pass.
    stepUntil([&] { return false; }, 600);
    // The 600 ms wait is longer than the 300 ms delay, so the first reply has had time to arrive.
    // Both requests were made, yet the url, the picture size and the single shown signal all
    // belong to the second.
    EXPECT_EQ(server->requests(), 2);
    EXPECT_EQ(sticker->url(), QStringLiteral("second.gif"));
    EXPECT_EQ(sticker->img()->picture().size(), QSize(200, 200)); // the first one is 96 x 96
    EXPECT_EQ(shownCount, 1);
    EXPECT_EQ(store().pending(), 0);

    // A reply already waiting between frames (the first one, cached now in
    // no time) is dropped as well.
    server->route("/first.gif", {200, loadingGif()});
    sticker->LoadGif(QStringLiteral("first.gif"));
    ASSERT_TRUE(stepUntil([&] { return shown(); }));
    // Confirms that the small picture really is on screen; without it the size check at the end
    // would prove little.
    ASSERT_EQ(sticker->img()->picture().size(), QSize(96, 96));
    // No frame runs between these two loads, so a result for the first is still waiting when the
    // second replaces it.
    sticker->LoadGif(QStringLiteral("first.gif"));
    sticker->LoadGif(QStringLiteral("second.gif"));
    ASSERT_TRUE(stepUntil([&] { return shown(); }));
    (*dev)->advance(0.1);
    EXPECT_EQ(sticker->url(), QStringLiteral("second.gif"));
    EXPECT_EQ(sticker->img()->picture().size(), QSize(200, 200));
}

TEST_F(StickerDisplay, AStickerGoneBeforeItsReplyIsLeftAlone)
{
    server->route("/slowish.gif", {200, shipped(QStringLiteral("wow/wow.gif")), 200});
    sticker->LoadGif(QStringLiteral("slowish.gif"));
    (*dev)->step();
    EXPECT_EQ(store().pending(), 1);
    (*dev)->destroyObject(root);
    (*dev)->step();
    // The count falls as soon as the item is destroyed, well before the 200 ms reply is due: the
    // request is given up together with its sticker.
    EXPECT_EQ(store().pending(), 0);
    // Waits past the moment of the reply, when anything still holding the destroyed item would
    // touch it.
    stepUntil([&] { return false; }, 400);
    EXPECT_EQ(store().pending(), 0);
    EXPECT_FALSE((*dev)->log().containsPrefix(engine::LogLevel::Error, QString()));
}

TEST_F(StickerDisplay, OfflineShowsOnlyShippedStickersAndRequestsNothing)
{
    SettingsSave::of(dev->device()).setUseOnlineStickers(false);
    // The route is there so that an unwanted request would succeed and be counted, instead of
    // failing unnoticed.
    server->route("/laugh/lol.gif", {200, shipped(QStringLiteral("laugh/lol.gif"))});
    sticker->LoadGif(QStringLiteral("laugh/lol.gif"));
    ASSERT_TRUE(stepUntil([&] { return shown(); }));
    EXPECT_FALSE(sticker->showingError());

    // The same sticker by its full address. Offline it is refused even though the app ships that
    // picture, since only the relative form names a shipped file.
    sticker->LoadGif(server->base() + QStringLiteral("laugh/lol.gif"));
    ASSERT_TRUE(stepUntil([&] { return shown(); }));
    EXPECT_TRUE(sticker->showingError());
    EXPECT_EQ(server->requests(), 0);

    // The pick offers shipped stickers only.
    sticker->setCategories({QStringLiteral("party")});
    for (int i = 0; i < 10; ++i) {
        sticker->LoadRandom();
        EXPECT_TRUE(store().isAvailable(sticker->url())) << sticker->url().toStdString();
        EXPECT_TRUE(QUrl(sticker->url()).isRelative());
    }
    EXPECT_EQ(server->requests(), 0);

    // Back online, the same relative address comes from the server->
    SettingsSave::of(dev->device()).setUseOnlineStickers(true);
    sticker->LoadGif(QStringLiteral("laugh/lol.gif"));
    ASSERT_TRUE(stepUntil([&] { return shown(); }));
    EXPECT_FALSE(sticker->showingError());
    // One request was needed, so showing the shipped copy while offline had put nothing in the
    // cache for this address.
    EXPECT_EQ(server->requests(), 1);
}

TEST_F(StickerDisplay, LoadingAnimationThenStickerAtFullOpacityInItsFirstFrame)
{
    // The 250 ms delay leaves time for the loading animation to decode and show its first frame
    // before the sticker arrives.
    server->route("/wait.gif", {200, shipped(QStringLiteral("fire/flame.gif")), 250});
    sticker->LoadGif(QStringLiteral("wait.gif"));
    EXPECT_TRUE(sticker->loadingActive());
    // No frame has run since LoadGif. Both images are transparent at this point, so neither an old
    // sticker nor an empty loading picture shows.
    EXPECT_EQ(sticker->img()->alpha(), 0.0);
    EXPECT_EQ(sticker->loadingImg()->alpha(), 0.0);
    // The loading animation shows as soon as its first frame exists.
    ASSERT_TRUE(stepUntil([&] { return sticker->loadingImg()->hasPicture(); }));
    EXPECT_EQ(sticker->loadingImg()->alpha(), 1.0);
    EXPECT_FALSE(sticker->img()->hasPicture());
    // The sticker is opaque in the frame its picture first exists.
    bool sawPictureWhileTransparent = false;
    // The check runs after every frame until the picture appears, so a single frame with a picture
    // below full opacity is enough to set the flag.
    ASSERT_TRUE(stepUntil([&] {
        if (sticker->img()->hasPicture() && sticker->img()->alpha() < 1.0) sawPictureWhileTransparent = true;
        return sticker->img()->hasPicture();
    }));
    EXPECT_FALSE(sawPictureWhileTransparent);
    EXPECT_EQ(sticker->img()->alpha(), 1.0);
    EXPECT_FALSE(sticker->loadingActive());
    EXPECT_FALSE(sticker->loadingImg()->hasPicture());

    // It plays, loops, pauses.
    const int frames = sticker->gifPlayer()->frameIndex();
    (*dev)->advance(0.5);
    EXPECT_NE(sticker->gifPlayer()->frameIndex(), frames);
    (*dev)->advance(2.0);
    // Together with the 0.5 s above, 2.5 s have been played, enough for this animation to pass its
    // end at least once.
    EXPECT_GE(sticker->gifPlayer()->loopsCompleted(), 1);
    sticker->Pause();
    // The serial is compared here instead of the frame index, because a looping animation can come
    // back to the same index.
    const int paused = sticker->img()->pictureSerial();
    (*dev)->advance(0.5);
    EXPECT_EQ(sticker->img()->pictureSerial(), paused);
    sticker->Play();
    (*dev)->advance(0.5);
    EXPECT_NE(sticker->img()->pictureSerial(), paused);
    sticker->StopGifPlayer();
    EXPECT_FALSE(sticker->gifPlayer()->isPlaying());
}

TEST_F(StickerDisplay, CategoriesWithoutStickersShowTheErrorPictureWithoutLoading)
{
    sticker->setCategories({QStringLiteral("no-such-category")});
    bool loading = false;
    // Listening to the signal also catches a loading state that goes on and off again within
    // LoadRandom(), which a look afterwards would miss.
    QObject::connect(sticker, &Sticker::loadingActiveChanged, [&]() { loading |= sticker->loadingActive(); });
    sticker->LoadRandom();
    // Checked without running a frame: with nothing to load, LoadRandom() puts up the error
    // picture before it returns.
    EXPECT_TRUE(shown());
    EXPECT_TRUE(sticker->showingError());
    (*dev)->step();
    EXPECT_FALSE(loading);
    EXPECT_EQ(server->requests(), 0);
}

TEST_F(StickerDisplay, ADisabledStickerIgnoresItsPlayerUntilEnabledAgain)
{
    server->route("/laugh/lol.gif", {200, shipped(QStringLiteral("laugh/lol.gif")), 100});
    sticker->LoadGif(QStringLiteral("laugh/lol.gif"));
    sticker->setEnabled(false);
    bool loaded = false;
    // A disabled sticker shows nothing to wait for, so the test listens to the player itself. The
    // load started before the sticker was disabled and still runs to its end.
    QObject::connect(sticker->gifPlayer(), &GifPlayer::ready, [&]() { loaded = true; });
    ASSERT_TRUE(stepUntil([&] { return loaded; }));
    (*dev)->advance(0.2);
    EXPECT_FALSE(sticker->img()->hasPicture());
    EXPECT_FALSE(sticker->gifPlayer()->isPlaying());
    sticker->setEnabled(true);
    (*dev)->advance(0.2);
    // Enabling does not bring up the sticker that became ready in the meantime; the picture stays
    // empty.
    EXPECT_FALSE(sticker->img()->hasPicture());
}

TEST_F(StickerDisplay, UpdateOnEnableShowsANewStickerEachTime)
{
    // Offline, the picks come from the shipped files, so the test needs no routes on the server.
    SettingsSave::of(dev->device()).setUseOnlineStickers(false);
    sticker->setProperty("updateOnEnable", true);
    sticker->setCategories({QStringLiteral("laugh"), QStringLiteral("party")});
    QStringList seen;
    for (int i = 0; i < 8; ++i) {
        // A frame runs after hiding and another after showing, so the item sees both changes
        // instead of none.
        root->setVisible(false);
        (*dev)->step();
        root->setVisible(true);
        (*dev)->step();
        seen << sticker->url();
        ASSERT_TRUE(stepUntil([&] { return shown(); }));
        EXPECT_FALSE(sticker->showingError());
    }
    seen.removeDuplicates();
    // Repeats are allowed; eight equal picks are not. Even if the same six stickers filled both
    // categories, an even pick would give eight equal ones with a chance of (1/6)^7, about 1 in
    // 280000.
    EXPECT_GT(seen.size(), 1);
}

// The room server serving the sticker folder, as in play.
class StickerRoomServer : public StickerDisplay {
protected:
    void SetUp() override
    {
        testing_support::TestApp::ensure();
        warmUpNetwork();
        ASSERT_TRUE(folder.isValid());
        // The subfolder must exist before put() writes into it, since QFile does not create
        // folders.
        QDir(folder.path()).mkpath(QStringLiteral("laugh"));
        put(QStringLiteral("laugh/lol.gif"), shipped(QStringLiteral("laugh/lol.gif")));
        QByteArray corrupt = shipped(QStringLiteral("cry/sob.gif")).left(64);
        corrupt.append(QByteArray(4000, '\x5a'));
        put(QStringLiteral("corrupt.gif"), corrupt);
        put(QStringLiteral("big.gif"), shipped(QStringLiteral("party/party.gif")));
        QString why;
        ASSERT_TRUE(room.start(folder.path(), &why)) << why.toStdString();
        dev = std::make_unique<TestDevice>("room-stickers", 22);
        // Comes after room.start(), because the base address belongs to the running server.
        configure(room.stickersBase());
    }
    void put(const QString &name, const QByteArray &bytes)
    {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Declared before room and so removed after it: the folder outlives the server that reads from
    // it.
    QTemporaryDir folder;
    RoomServerProcess room;
};

TEST_F(StickerRoomServer, ASecondLoadComesFromTheCacheWithTheServerGone)
{
    sticker->LoadGif(QStringLiteral("laugh/lol.gif"));
    ASSERT_TRUE(stepUntil([&] { return shown(); }));
    EXPECT_FALSE(sticker->showingError());
    EXPECT_EQ(store().requestsStarted(), 1);

    room.stop();
    dev->restart();
    // The base address is the same as before the stop, so the sticker has the same full address
    // and its cached copy can be found.
    configure(room.stickersBase());
    sticker->LoadGif(QStringLiteral("laugh/lol.gif"));
    ASSERT_TRUE(stepUntil([&] { return shown(); }));
    EXPECT_FALSE(sticker->showingError());
    EXPECT_EQ(store().requestsStarted(), 0);
    EXPECT_EQ(sticker->img()->picture().size(), QSize(200, 200));
}

TEST_F(StickerRoomServer, MissingCorruptOversizeAndOverCapFilesShowTheErrorPicture)
{
    StickerLimits limits;
    limits.maxBytes = shipped(QStringLiteral("party/party.gif")).size() - 1;
    store().setLimits(limits);
    // The last name climbs out of the sticker base, so it does not reach the good laugh/lol.gif
    // and must fail like the others.
    for (const char *name : {"missing.gif", "corrupt.gif", "big.gif", "../laugh/lol.gif"}) {
        sticker->LoadGif(QString::fromLatin1(name));
        ASSERT_TRUE(stepUntil([&] { return shown(); })) << name;
        EXPECT_TRUE(sticker->showingError()) << name;
        EXPECT_EQ(sticker->img()->picture(), errorPicture()) << name;
    }
    EXPECT_EQ(store().cache().count(), 0);
    // The same limits let a good sticker through.
    sticker->LoadGif(QStringLiteral("laugh/lol.gif"));
    ASSERT_TRUE(stepUntil([&] { return shown(); }));
    EXPECT_FALSE(sticker->showingError());
    EXPECT_EQ(store().cache().count(), 1);

    // Too many frames, or too many pixels, for the caps: refused and not kept.
    store().cache().clear();
    // Each pair is meant to trip one limit. The first allows 5 frames with ample room for pixels;
    // the second is generous with frames but one pixel short, each way, of the 200 x 200 sticker.
    for (const auto &cap : {std::pair{5, QSize(1024, 1024)}, std::pair{120, QSize(199, 199)}}) {
        // A new object each time, so the byte limit from the start of the test is back at its
        // default and cannot be the cause of the refusal.
        StickerLimits tight;
        tight.maxFrames = cap.first;
        tight.maxPixels = cap.second;
        store().setLimits(tight);
        sticker->LoadGif(QStringLiteral("laugh/lol.gif"));
        ASSERT_TRUE(stepUntil([&] { return shown(); }));
        EXPECT_TRUE(sticker->showingError()) << cap.first;
        EXPECT_EQ(store().cache().count(), 0);
    }
}

TEST_F(StickerRoomServer, ServesStickersWithValidatorsAndCacheHeaders)
{
    QNetworkAccessManager net;
    const QUrl url(room.stickersBase() + QStringLiteral("laugh/lol.gif"));
    // With an empty etag this is a plain request; otherwise it asks for the file only if it has
    // changed. The replies are declared after net and so are deleted before it.
    auto get = [&](const QByteArray &etag) {
        QNetworkRequest request(url);
        if (!etag.isEmpty()) request.setRawHeader("If-None-Match", etag);
        std::unique_ptr<QNetworkReply> reply(net.get(request));
        // An ASSERT cannot be used here, as it returns without a value and this lambda returns the
        // reply.
        EXPECT_TRUE(pumpUntil([&] { return reply->isFinished(); }));
        return reply;
    };
    const auto first = get({});
    EXPECT_EQ(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(first->readAll(), shipped(QStringLiteral("laugh/lol.gif")));
    EXPECT_EQ(first->rawHeader("Content-Type"), QByteArray("image/gif"));
    EXPECT_TRUE(first->rawHeader("Cache-Control").startsWith("public, max-age="));
    const QByteArray etag = first->rawHeader("ETag");
    // Without a tag, get() would leave out the header and the second call would simply repeat the
    // first.
    ASSERT_FALSE(etag.isEmpty());
    const auto again = get(etag);
    // 304 means "not modified": the tag still matches, so the file is not sent again.
    EXPECT_EQ(again->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 304);
}

TEST(StickerCacheTest, EvictsTheLeastRecentlyUsedPastItsCap)
{
    QTemporaryDir dir;
    const QByteArray kb(1024, 'x');
    {
        // The cap holds exactly three of the 1024-byte entries. The inner block ends this cache
        // before a second one opens the same folder.
        StickerCache cache(dir.path(), 3 * 1024);
        EXPECT_TRUE(cache.store(QStringLiteral("a"), kb));
        EXPECT_TRUE(cache.store(QStringLiteral("b"), kb));
        EXPECT_TRUE(cache.store(QStringLiteral("c"), kb));
        ASSERT_TRUE(cache.lookup(QStringLiteral("a"))); // a is now newer than b
        // The order of use is now b, c, a, so making room for d costs b, the oldest, although a
        // was stored first.
        EXPECT_TRUE(cache.store(QStringLiteral("d"), kb));
        EXPECT_TRUE(cache.contains(QStringLiteral("a")));
        EXPECT_FALSE(cache.contains(QStringLiteral("b")));
        EXPECT_EQ(cache.totalBytes(), 3 * 1024);
        // An entry larger than the whole cap is turned away before anything is evicted, so the
        // other three stay.
        EXPECT_FALSE(cache.store(QStringLiteral("huge"), QByteArray(4 * 1024, 'y')));
        EXPECT_EQ(cache.count(), 3);
    }
    // After a restart the order of use is kept.
    StickerCache again(dir.path(), 3 * 1024);
    EXPECT_EQ(again.count(), 3);
    // The order carried over is c, a, d. Storing e drops c; with the order of use lost, a could
    // have gone instead.
    EXPECT_TRUE(again.store(QStringLiteral("e"), kb));
    EXPECT_FALSE(again.contains(QStringLiteral("c")));
    EXPECT_TRUE(again.contains(QStringLiteral("a")));
    // A lower cap applies at once.
    again.setCapBytes(1024);
    // Of a, d and e, 3072 bytes in all, just the newest fits into 1024.
    EXPECT_EQ(again.count(), 1);
    EXPECT_TRUE(again.contains(QStringLiteral("e")));
    // A file cut short on disk is dropped, not served.
    QFile f(dir.path() + QLatin1Char('/') + StickerCache::fileNameFor(QStringLiteral("e")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Three bytes now stand where the cache has recorded 1024.
    f.write("GIF");
    f.close();
    EXPECT_FALSE(again.lookup(QStringLiteral("e")));
    EXPECT_EQ(again.count(), 0);
    // The recorded size is taken off the total, not the size found on disk; subtracting 3 would
    // leave 1021.
    EXPECT_EQ(again.totalBytes(), 0);
}

} // namespace
