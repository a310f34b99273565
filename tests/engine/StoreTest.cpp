#include "TestDevice.h"

#include "engine/core/KeyValueStore.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(Store, ValuesKeepTheirTypesAcrossARestart)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/settings.json";
    engine::Log log;
    log.setEcho(false);
    {
        engine::KeyValueStore s(path, &log);
        s.setInt("USE_SOUND", 1);
        s.setFloat("SOUND_VOLUME", 0.75);
        s.setString("PLAYER_NAME", QString::fromUtf8("Zé \"o\" da Festa"));
        s.setString("EMPTY", "");
        EXPECT_TRUE(s.save());
    }
    engine::KeyValueStore s(path, &log);
    EXPECT_EQ(s.getInt("USE_SOUND"), 1);
    EXPECT_DOUBLE_EQ(s.getFloat("SOUND_VOLUME"), 0.75);
    EXPECT_EQ(s.getString("PLAYER_NAME"), QString::fromUtf8("Zé \"o\" da Festa"));
    EXPECT_TRUE(s.hasKey("EMPTY"));
    EXPECT_EQ(s.getString("EMPTY", "default"), "");
    // Absent keys and keys of another type read as the default.
    EXPECT_EQ(s.getInt("MISSING", 7), 7);
    EXPECT_EQ(s.getInt("PLAYER_NAME", -1), -1);
    EXPECT_EQ(s.getString("USE_SOUND", "x"), "x");
}

TEST(Store, DeleteKeyAndDeleteAllPersist)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/settings.json";
    {
        engine::KeyValueStore s(path, nullptr);
        s.setInt("a", 1);
        s.setInt("b", 2);
        s.save();
        s.deleteKey("a");
    } // destructor saves: a normal quit loses nothing
    {
        engine::KeyValueStore s(path, nullptr);
        EXPECT_FALSE(s.hasKey("a"));
        EXPECT_EQ(s.getInt("b"), 2);
        s.deleteAll();
    }
    engine::KeyValueStore s(path, nullptr);
    EXPECT_FALSE(s.hasKey("b"));
}

TEST(Store, InterruptedSaveKeepsThePreviousFileReadable)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/settings.json";
    engine::Log log;
    log.setEcho(false);
    engine::KeyValueStore s(path, &log);
    s.setString("k", "first");
    ASSERT_TRUE(s.save());
    s.setString("k", "second");
    bool hookRan = false;
    s.setBeforeCommitHook([&]() {
        hookRan = true;
        // Mid-save, the store file still holds the old content.
        engine::KeyValueStore reader(path, nullptr);
        EXPECT_EQ(reader.getString("k"), "first");
        return false;
    });
    EXPECT_FALSE(s.save());
    EXPECT_TRUE(hookRan);
    EXPECT_TRUE(s.dirty());
    EXPECT_TRUE(log.containsPrefix(engine::LogLevel::Error, "Settings store could not be saved"));
    EXPECT_EQ(s.getString("k"), "second");
    // Nothing half-written is left next to the store, and it reads as before.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.json"});
    EXPECT_EQ(engine::KeyValueStore(path, nullptr).getString("k"), "first");
    // The next save goes through.
    s.setBeforeCommitHook({});
    EXPECT_TRUE(s.save());
    EXPECT_EQ(engine::KeyValueStore(path, nullptr).getString("k"), "second");
}

TEST(Store, UnreadableFileIsSetAsideAndReadsEmpty)
{
    const char *const broken[] = {"{\"k\": {\"s\": \"trunc", "", "[1,2,3]", "\x01\x02garbage"};
    for (const char *content : broken) {
        QTemporaryDir dir;
        const QString path = dir.path() + "/settings.json";
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        engine::Log log;
        log.setEcho(false);
        engine::KeyValueStore s(path, &log);
        EXPECT_FALSE(s.hasKey("k"));
        EXPECT_TRUE(log.containsPrefix(engine::LogLevel::Error, "Settings store is unreadable")) << content;
        EXPECT_TRUE(QFile::exists(path + ".bad"));
        s.setString("k", "fresh");
        EXPECT_TRUE(s.save());
        engine::KeyValueStore again(path, &log);
        EXPECT_EQ(again.getString("k"), "fresh");
    }
}

TEST(Store, DeviceBatchesWritesAndFlushesOnShutdown)
{
    testing_support::TestDevice dev;
    auto &store = dev->store();
    const int before = store.saveCount();
    for (int i = 0; i < 100; ++i) {
        store.setInt(QString("k%1").arg(i), i);
        dev->step(1.0 / 60.0);
    }
    // 100 writes over 1.7 s of frames: at most a couple of file writes.
    EXPECT_LE(store.saveCount() - before, 2);
    store.setString("last", "kept");
    dev.restart();
    EXPECT_EQ(dev->store().getString("last"), "kept");
    EXPECT_EQ(dev->store().getInt("k99"), 99);
}

} // namespace
