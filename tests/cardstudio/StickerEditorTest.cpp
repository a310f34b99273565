// The sticker editor: the size check over the network (the room server
// serving a folder of mixed sizes, missing files, and a server that sends no
// Content-Length), the corrupted-size rule, the category guard and the
// sticker window.
#include "StickerEditor.h"
#include "../cards/QtPrint.h"
#include "HttpStandIn.h"
#include "RoomServerProcess.h"
#include "Studio.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using testing_support::pumpUntil;
using testing_support::TestDevice;

// Gives each test a fresh device, a Studio on it and a short way to the sticker editor. Tests load
// a catalogue, act on the editor, then use settle to run frames until the network answers have
// taken effect.
class StickerEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::TestApp::ensure();
        dev = std::make_unique<TestDevice>("sticker-editor", 6);
        studio = std::make_unique<Studio>(dev->device());
        // Borrowed from the Studio, which must therefore outlive every use of this pointer.
        editor = studio->stickers();
    }
    void catalogue(QList<GIFData> gifs, QStringList categories)
    {
        // The manager gets the new data first; LoadedNewFiles then makes the editor take it up, so
        // the two calls belong together in this order.
        editor->manager().setAllGifs(AllGIFS{std::move(categories), std::move(gifs)});
        editor->LoadedNewFiles();
    }
    // Each poll steps the device by one frame before it tests the condition, so work that the
    // editor does per frame moves on while the test waits. It returns false when the time runs
    // out.
    bool settle(const std::function<bool()> &done, int ms = 10000)
    {
        return pumpUntil(
            [&] {
                (*dev)->step();
                return done();
            },
            ms);
    }
    QStringList errors() const { return (*dev)->log().texts(engine::LogLevel::Error); }

    // The order of these members matters: the Studio is built on the device, and members are
    // destroyed in reverse, so the Studio goes first.
    std::unique_ptr<TestDevice> dev;
    std::unique_ptr<Studio> studio;
    StickerEditor *editor = nullptr;
};

TEST(StickerSizes, RoundingColoursAndText)
{
    // Sizes are bytes / 1048576 rounded to three decimals. Exact float comparison works because
    // the result must be the same float as the literal.
    EXPECT_EQ(SizeProbe::sizeFromLength(239075), 0.228f); // 0.22800064
    EXPECT_EQ(SizeProbe::sizeFromLength(240124), 0.229f);
    // Every file from 238,552 to 239,599 bytes rounds to the corrupted size.
    EXPECT_EQ(SizeProbe::sizeFromLength(238551), 0.227f);
    // The lower edge is 0.2275 * 1048576 = 238551.04, so 238551 still rounds down to 0.227 and
    // 238552 is the first to reach 0.228.
    EXPECT_EQ(SizeProbe::sizeFromLength(238552), 0.228f);
    EXPECT_EQ(SizeProbe::sizeFromLength(239599), 0.228f);
    // The upper edge is 0.2285 * 1048576 = 239599.6, which puts 239599 just below it and 239600
    // just above.
    EXPECT_EQ(SizeProbe::sizeFromLength(239600), 0.229f);
    EXPECT_EQ(SizeProbe::sizeFromLength(1048576 * 3 / 2), 1.5f);
    EXPECT_EQ(SizeProbe::sizeFromLength(0), 0.0f);
    // The three colours fit one ramp: red grows with the size up to 1 MiB, then green falls from 1
    // at 1 MiB to 0 at 2 MiB. At 1.5 that is full red and half green; at 3.0 the green is held at
    // 0.
    EXPECT_EQ(SizeProbe::sizeColor(1.5f), QColor::fromRgbF(1.0f, 0.5f, 0.0f));
    EXPECT_EQ(SizeProbe::sizeColor(0.25f), QColor::fromRgbF(0.25f, 1.0f, 0.0f));
    EXPECT_EQ(SizeProbe::sizeColor(3.0f), QColor::fromRgbF(1.0f, 0.0f, 0.0f));
    // Zero stands for an unknown size and gets white instead of the ramp's pure green.
    EXPECT_EQ(SizeProbe::sizeColor(0.0f), QColor(Qt::white));
    EXPECT_EQ(SizeProbe::sizeText(0.052f), QStringLiteral("0.052"));
    // Trailing zeros are dropped, so this is not 1.500.
    EXPECT_EQ(SizeProbe::sizeText(1.5f), QStringLiteral("1.5"));
}

// 230 stickers: checked 100 at a time, sizes stored, failures logged and left
// alone, and the ones at the corrupted size listed and removed only when the
// author agrees.
TEST_F(StickerEditorTest, SizeCheckAgainstTheRoomServer)
{
    QTemporaryDir folder;
    // Writes a file of exactly the given length; only the length matters, as the check never looks
    // at the picture. Calling it again with the same name replaces the file, which the second half
    // of the test uses.
    auto put = [&](const QString &name, qint64 bytes) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'g'));
    };
    QList<GIFData> gifs;
    for (int i = 0; i < 230; ++i) {
        const QString name = QStringLiteral("s%1.gif").arg(i);
        // The ordinary files run from 50000 to 50229 bytes, about 0.048 MiB, far from the
        // corrupted size, so only the special indexes can be listed.
        qint64 bytes = 50000 + i;
        if (i == 7 || i == 150) bytes = 239075; // 0.228 MiB, like the known corrupted file
        if (i == 8) bytes = 240124;             // 0.229 MiB
        if (i != 9) put(name, bytes);           // s9 is missing on the server
        // s9 starts at 0.5 where the others start at 0, so a failed request that overwrote the
        // stored size would show.
        gifs.append(GIFData{name, {QStringLiteral("laugh")}, i == 9 ? 0.5f : 0.0f});
    }
    RoomServerProcess room;
    QString why;
    // The server has to be running before stickersBase is asked for, and a failed start puts its
    // reason into the test output.
    ASSERT_TRUE(room.start(folder.path(), &why)) << why.toStdString();
    catalogue(gifs, {QStringLiteral("laugh")});
    editor->setServerBase(room.stickersBase());

    QStringList labels;
    QObject::connect(editor, &StickerEditor::progressChanged, [&]() { labels << editor->progressText(); });
    // -1 means that the signal has not come yet; 0 is a real answer, given when nothing was
    // removed.
    int removedReported = -1;
    QObject::connect(editor, &StickerEditor::sizeCheckFinished, [&](int n) { removedReported = n; });
    editor->checkAllGifsSizes();
    EXPECT_TRUE(editor->progressVisible());
    // The check can end with a question or with a finished signal, and waiting for either keeps a
    // wrong outcome from using up the whole timeout.
    ASSERT_TRUE(settle([&] { return editor->warning()->visible() || removedReported >= 0; }));
    EXPECT_FALSE(editor->progressVisible());
    EXPECT_TRUE(labels.contains(QStringLiteral("Checking: 1/230")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Checking: 230/230")));
    // With 230 requests to make, a peak of exactly 100 shows both that the limit holds and that it
    // is fully used.
    EXPECT_EQ(editor->probe().maxInFlight(), 100);

    // A reference to the manager's live list, so the checks after the removal see the 228 entries
    // that are left.
    const QList<GIFData> &list = editor->manager().current().gifsList;
    EXPECT_EQ(list[0].size, SizeProbe::sizeFromLength(50000));
    EXPECT_EQ(list[8].size, 0.229f);
    EXPECT_EQ(list[9].size, 0.5f); // the failed request leaves it
    const QStringList logged = errors();
    EXPECT_TRUE(std::any_of(logged.cbegin(), logged.cend(), [](const QString &l) {
        return l.startsWith(QLatin1String("Error While Getting Length: "));
    }));

    // The two at 0.228 are listed and the author is asked.
    ASSERT_TRUE(editor->warning()->visible());
    EXPECT_TRUE(editor->warning()->cancelVisible());
    EXPECT_TRUE(editor->warning()->text().contains(QLatin1String("s7.gif")));
    EXPECT_TRUE(editor->warning()->text().contains(QLatin1String("s150.gif")));
    // s8 is one rounding step away at 0.229, so the match must be on the rounded size and not on a
    // wider range.
    EXPECT_FALSE(editor->warning()->text().contains(QLatin1String("s8.gif")));
    // Confirming removes the entries within the call, so the count can be checked without running
    // frames.
    editor->warning()->confirm();
    EXPECT_EQ(removedReported, 2);
    EXPECT_EQ(list.size(), 228);
    ASSERT_TRUE(editor->warning()->visible());
    EXPECT_EQ(editor->warning()->title(), QStringLiteral("Warning"));
    EXPECT_EQ(editor->warning()->text(),
              QStringLiteral("2 where removed because they had the same size as a corrupted GIF"));
    // The second window only reports a result, so there is nothing to decline.
    EXPECT_FALSE(editor->warning()->cancelVisible());
    // This closes the report; left open, it would satisfy the next wait for a visible warning at
    // once.
    editor->warning()->confirm();

    // Declining keeps them.
    put(QStringLiteral("s0.gif"), 239075);
    removedReported = -1;
    // The files of s7 and s150 are still in the folder, but their entries have left the list, so
    // s0 is now the only one at the corrupted size.
    editor->checkAllGifsSizes();
    ASSERT_TRUE(settle([&] { return editor->warning()->visible(); }));
    editor->warning()->cancel();
    EXPECT_EQ(removedReported, 0);
    EXPECT_EQ(list.size(), 228);
    // The measured size is stored even when the removal is declined; only the entry's deletion
    // depends on the answer.
    EXPECT_EQ(list[0].size, 0.228f);
}

TEST_F(StickerEditorTest, NoContentLengthGivesSizeZeroAndNoFinalize)
{
    HttpStandIn server;
    // The body is 4000 bytes long, yet the expected size is 0: the size comes from the announced
    // length and not from counting the data.
    server.route("/unsized.gif", {200, QByteArray(4000, 'g'), 0, false, false});
    server.route("/sized.gif", {200, QByteArray(1048576 * 3 / 2, 'g')});
    // (An empty catalogue would be replaced by the packaged one.)
    catalogue({GIFData{QStringLiteral("old.gif"), {QStringLiteral("laugh")}, 0.1f}},
              {QStringLiteral("laugh"), QStringLiteral("cry")});
    editor->setServerBase(server.base());

    // Index -1 opens the window for a new sticker; an index from 0 up opens an existing one.
    editor->setup(-1);
    EXPECT_TRUE(editor->addMode());
    EXPECT_EQ(editor->sizeText(), QStringLiteral("? mb"));
    // The category is picked before the link, so the missing size is what keeps finalize disabled.
    // The sized link below enables it with the same category.
    editor->changeSelectedCategory(QStringLiteral("laugh"), true);
    editor->endEditLink(QStringLiteral("unsized.gif"));
    // The question mark stays until the answer is in, so any other text means that the request has
    // finished.
    ASSERT_TRUE(settle([&] { return editor->sizeText() != QLatin1String("? mb"); }));
    EXPECT_EQ(editor->sizeText(), QStringLiteral("0mb"));
    EXPECT_FALSE(editor->finalizeEnabled());
    // HEAD asks for the headers alone, so a large sticker is not downloaded just to learn its
    // size.
    EXPECT_EQ(server.methods().value(0).toStdString(), "HEAD");

    // Correcting the link in the same window starts a new measurement, which replaces the zero.
    editor->endEditLink(QStringLiteral("sized.gif"));
    ASSERT_TRUE(settle([&] { return editor->finalizeEnabled(); }));
    EXPECT_EQ(editor->sizeText(), QStringLiteral("1.5mb"));
    EXPECT_EQ(editor->sizeColor(), QColor::fromRgbF(1.0f, 0.5f, 0.0f));
    editor->finalizeGif();
    EXPECT_FALSE(editor->inspectorOpen());

    // A second one in a row has its own categories.
    editor->setup(-1);
    // Picking only cry here would expose a category list carried over from, or shared with, the
    // sticker finalized before.
    editor->changeSelectedCategory(QStringLiteral("cry"), true);
    editor->endEditLink(QStringLiteral("sized.gif"));
    ASSERT_TRUE(settle([&] { return editor->finalizeEnabled(); }));
    editor->finalizeGif();
    const QList<GIFData> &list = editor->manager().current().gifsList;
    // The old entry stays at index 0 and new stickers are appended; the same link may appear
    // twice.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[1], (GIFData{QStringLiteral("sized.gif"), {QStringLiteral("laugh")}, 1.5f}));
    EXPECT_EQ(list[2], (GIFData{QStringLiteral("sized.gif"), {QStringLiteral("cry")}, 1.5f}));
}

TEST_F(StickerEditorTest, StickerWindowEditsTheStickerItIsOn)
{
    catalogue({GIFData{QStringLiteral("a.gif"), {QStringLiteral("laugh")}, 0.1f},
               GIFData{QStringLiteral("b.gif"), {QStringLiteral("laugh")}, 0.0f}},
              {QStringLiteral("laugh"), QStringLiteral("cry"), QStringLiteral("unused")});
    editor->setup(0);
    EXPECT_TRUE((*dev)->log().contains(engine::LogLevel::Info, QStringLiteral("Setup")));
    EXPECT_EQ(editor->sizeText(), QStringLiteral("0.1Mb"));
    editor->changeSelectedCategory(QStringLiteral("cry"), true);
    EXPECT_TRUE((*dev)->log().contains(engine::LogLevel::Info, QStringLiteral("ChangeSelectedCategory:cry - True")));
    editor->setup(1);
    // A stored size of 0 was never measured, so it is shown as unknown and in white.
    EXPECT_EQ(editor->sizeText(), QStringLiteral("Size: ?"));
    EXPECT_EQ(editor->sizeColor(), QColor(Qt::white));
    const QList<GIFData> &list = editor->manager().current().gifsList;
    // For an existing sticker the category change goes straight into the catalogue without a
    // finalize. Checking both entries shows that it reached the sticker that was open and no
    // other.
    EXPECT_EQ(list[0].categories, (QStringList{"laugh", "cry"}));
    EXPECT_EQ(list[1].categories, QStringList{"laugh"});

    // The category guard.
    editor->removeCategory(QStringLiteral("CRY"));
    // The lookup ignores case, and the title shows the stored spelling. A category still in use is
    // only reported: cry is still in the list after the confirm.
    EXPECT_EQ(editor->warning()->title(), QStringLiteral("cry has GIFS"));
    editor->warning()->confirm();
    editor->removeCategory(QStringLiteral("nope"));
    EXPECT_EQ(editor->warning()->title(), QStringLiteral("nope does't exist"));
    editor->warning()->confirm();
    editor->removeCategory(QStringLiteral("Unused"));
    EXPECT_EQ(editor->warning()->title(), QStringLiteral("Deleting Category unused"));
    // Here confirm does the deletion, because no sticker uses this category.
    editor->warning()->confirm();
    EXPECT_EQ(editor->categoryItems(), (QStringList{"laugh", "cry"}));
    editor->addCategory(QStringLiteral("Party"));
    // New names are stored in lower case, so Party becomes party.
    EXPECT_EQ(editor->categoryItems(), (QStringList{"laugh", "cry", "party"}));

    // Delete asks, then removes.
    editor->setup(1);
    editor->deleteGifButton();
    EXPECT_EQ(editor->warning()->text(),
              QStringLiteral("This will delete the gif and all related data!\nDo you want to continue?"));
    editor->warning()->confirm();
    // The entry goes only after the confirm, and the counter text has to follow the list.
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(editor->gifsCounter(), QStringLiteral("1"));
}

} // namespace
