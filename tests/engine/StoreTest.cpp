/*
 * Exercises the key-value store on real files in temporary directories: types, saving, deletion,
 * damaged files and batched writes. Tests mostly write through one store object, let it go out of
 * scope and open another on the same path, so the values read back come from disk and not from
 * memory. Problems are observed through a Log with echo off, handed to the store as a pointer that
 * may also be null. The last test uses a TestDevice instead, where frame steps and a restart drive
 * the saving.
 */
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
        // The file on disk still holds both keys here, because save() ran before this call. Only
        // the save in the destructor can take the key out.
        s.deleteKey("a");
    } // destructor saves: a normal quit loses nothing
    {
        engine::KeyValueStore s(path, nullptr);
        EXPECT_FALSE(s.hasKey("a"));
        EXPECT_EQ(s.getInt("b"), 2);
        // No save() follows here either, so the emptied store also reaches the file through the
        // destructor.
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
    // The hook runs inside save(), before the new content replaces the file. Returning false makes
    // save() give up at that point, which plays the part of an interruption.
    s.setBeforeCommitHook([&]() {
        hookRan = true;
        // Mid-save, the store file still holds the old content.
        engine::KeyValueStore reader(path, nullptr);
        EXPECT_EQ(reader.getString("k"), "first");
        return false;
    });
    EXPECT_FALSE(s.save());
    EXPECT_TRUE(hookRan);
    // A failed save keeps the store dirty and the new value in memory, so a later save can still
    // write it.
    EXPECT_TRUE(s.dirty());
    EXPECT_TRUE(log.containsPrefix(engine::LogLevel::Error, "Settings store could not be saved"));
    EXPECT_EQ(s.getString("k"), "second");
    // Nothing half-written is left next to the store, and it reads as before.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.json"});
    EXPECT_EQ(engine::KeyValueStore(path, nullptr).getString("k"), "first");
    // The next save goes through.
    s.setBeforeCommitHook({});
    // With the hook cleared the commit goes through, and "second" is written without being set
    // again.
    EXPECT_TRUE(s.save());
    EXPECT_EQ(engine::KeyValueStore(path, nullptr).getString("k"), "second");
}

TEST(Store, UnreadableFileIsSetAsideAndReadsEmpty)
{
    // The array is valid JSON and still counts as unreadable, since the store's file has to be an
    // object of keys at the top level.
    const char *const broken[] = {"{\"k\": {\"s\": \"trunc", "", "[1,2,3]", "\x01\x02garbage"};
    for (const char *content : broken) {
        QTemporaryDir dir;
        const QString path = dir.path() + "/settings.json";
        {
            // QFile buffers its writes. Leaving this scope closes the file, so the content is on
            // disk before the store opens the path.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        engine::Log log;
        log.setEcho(false);
        engine::KeyValueStore s(path, &log);
        EXPECT_FALSE(s.hasKey("k"));
        EXPECT_TRUE(log.containsPrefix(engine::LogLevel::Error, "Settings store is unreadable")) << content;
        // The damaged file is kept under another name, so the save below cannot overwrite it.
        EXPECT_TRUE(QFile::exists(path + ".bad"));
        s.setString("k", "fresh");
        EXPECT_TRUE(s.save());
        engine::KeyValueStore again(path, &log);
        EXPECT_EQ(again.getString("k"), "fresh");
    }
}

TEST(Store, EveryUnreadableFileIsKeptAndAKilledSavesTemporaryIsRemoved)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/settings.json";
    engine::Log log;
    log.setEcho(false);
    for (const char *content : {"first broken", "second broken", "third broken"}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // Building the store is enough to set the broken file aside; nothing is read from it or
        // saved here.
        engine::KeyValueStore s(path, &log);
    }
    // The first file gets the plain .bad name and later ones count up from .1, so no earlier copy
    // is overwritten.
    for (const auto &[name, content] :
         {std::pair{".bad", "first broken"}, {".bad.1", "second broken"}, {".bad.2", "third broken"}}) {
        QFile f(path + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(f.readAll(), QByteArray(content));
    }

    // A kill between linking the save's temporary ("<file>.XXXXXX") and the
    // rename leaves it behind; the next start removes it and nothing else.
    {
        engine::KeyValueStore s(path, &log);
        s.setInt("k", 1);
        ASSERT_TRUE(s.save());
    }
    const QStringList leftovers{"settings.json.Ab3dE9", "settings.json.zz00ZZ"};
    // Near misses for the leftover pattern: "notes" and "bad.1" have five characters after the
    // store's name and dot instead of six, and other.json.Ab3dE9 has a fitting suffix but belongs
    // to another file.
    const QStringList others{"settings.json.notes", "other.json.Ab3dE9", "settings.json.bad.1"};
    for (const QString &name : leftovers + others) {
        QFile f(dir.filePath(name));
        // settings.json.bad.1 is already there from the loop above and keeps its content.
        if (!f.exists()) {
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The leftovers hold 2 for k while the real file holds 1, so the last check also shows
            // that no leftover was read in place of the store.
            f.write("{\"k\":{\"i\":2}}");
        }
    }
    engine::KeyValueStore again(path, &log);
    for (const QString &name : leftovers) {
        EXPECT_FALSE(QFile::exists(dir.filePath(name))) << name.toStdString();
    }
    for (const QString &name : others) {
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString();
    }
    EXPECT_TRUE(QFile::exists(path + ".bad"));
    EXPECT_EQ(again.getInt("k"), 1);
}

TEST(Store, WronglyTypedValuesCountAsAbsentWithOneWarning)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/settings.json";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each entry wraps its value in an object whose key gives the type: i, f or s. "half" has
        // a fraction, and "huge" is 2^40, too large for a 32-bit int, so neither counts as an
        // integer. "good_float" is written as 2 without a fraction and still reads as 2.0.
        f.write(R"({"text_int": {"i": "12"}, "half": {"i": 5.5}, "huge": {"i": 1099511627776},
                    "num_text": {"s": 5}, "text_float": {"f": "0.5"}, "empty": {},
                    "good_int": {"i": -3}, "good_float": {"f": 2}, "good_text": {"s": "x"}})");
    }
    engine::Log log;
    log.setEcho(false);
    engine::KeyValueStore s(path, &log);
    for (const char *key : {"text_int", "half", "huge", "num_text", "text_float", "empty"}) {
        EXPECT_FALSE(s.hasKey(key)) << key;
        EXPECT_EQ(s.getInt(key, 7), 7) << key;
    }
    EXPECT_EQ(s.getInt("good_int"), -3);
    EXPECT_DOUBLE_EQ(s.getFloat("good_float"), 2.0);
    EXPECT_EQ(s.getString("good_text"), "x");
    int warnings = 0;
    for (const auto &line : log.lines()) {
        warnings += line.text.startsWith("Settings store entries without a value of their type skipped") ? 1 : 0;
    }
    EXPECT_EQ(warnings, 1);
    // The names are not in file order: "empty" comes last of the six in the file but first in the
    // message.
    EXPECT_TRUE(log.containsPrefix(engine::LogLevel::Warning,
                                   "Settings store entries without a value of their type skipped: empty, half"));
}

TEST(Store, DeviceBatchesWritesAndFlushesOnShutdown)
{
    testing_support::TestDevice dev;
    auto &store = dev->store();
    // Saves are counted from here, so those made while the device started do not matter.
    const int before = store.saveCount();
    for (int i = 0; i < 100; ++i) {
        store.setInt(QString("k%1").arg(i), i);
        dev->step(1.0 / 60.0);
    }
    // 100 writes over 1.7 s of frames: at most a couple of file writes.
    EXPECT_LE(store.saveCount() - before, 2);
    // No frame follows this write, so only the shutdown inside restart() can bring it to disk.
    store.setString("last", "kept");
    dev.restart();
    // The store is fetched again, since the reference above belongs to the device as it was before
    // the restart.
    EXPECT_EQ(dev->store().getString("last"), "kept");
    EXPECT_EQ(dev->store().getInt("k99"), 99);
}

} // namespace
