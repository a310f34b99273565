/*
 * Tests the resource lookup and the log. Files written into temporary folders serve as packaged
 * and streaming roots: packaged files are asked for by a name without extension, streaming ones by
 * their full relative path, and an earlier root hides a later one. The log tests check levels,
 * exact text, prefixes and the capacity.
 */
#include "TestDevice.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Returns void because the ASSERT macros leave the function with a bare return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // Opening a file for writing does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(Resources, FindsByNameWithoutExtensionAndStreamingByPath)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/packaged/NHIE/friends_PRT.json", "{\"cards\":[]}");
    writeFile(dir.path() + "/packaged/Languages/PRT.txt", "#A# b");
    writeFile(dir.path() + "/streaming/Gifs/loading.gif", "GIF89a");
    engine::Resources r;
    r.setPackagedRoots({dir.path() + "/packaged"});
    r.setStreamingRoots({dir.path() + "/streaming"});

    EXPECT_EQ(r.load("NHIE/friends_PRT").value(), QByteArray("{\"cards\":[]}"));
    EXPECT_EQ(r.loadText("Languages/PRT").value(), "#A# b");
    EXPECT_FALSE(r.exists("NHIE/friends_ENG"));
    // On disk this path would lead back to the file found above; a name that climbs out of the
    // root is refused all the same.
    EXPECT_FALSE(r.exists("../packaged/NHIE/friends_PRT"));
    EXPECT_FALSE(r.exists(""));
    EXPECT_TRUE(r.streamingPath("Gifs/loading.gif").has_value());
    EXPECT_FALSE(r.streamingPath("Gifs/missing.gif").has_value());
    EXPECT_TRUE(r.url("NHIE/friends_PRT").startsWith("file://"));
}

TEST(Resources, EarlierRootsWin)
{
    QTemporaryDir a, b;
    writeFile(a.path() + "/X/y.txt", "from a");
    writeFile(b.path() + "/X/y.txt", "from b");
    engine::Resources r;
    r.setPackagedRoots({b.path()});
    EXPECT_EQ(r.loadText("X/y").value(), "from b");
    // The same name was loaded just before, so the new root must count at once, with no earlier
    // result in the way.
    r.prependPackagedRoot(a.path());
    EXPECT_EQ(r.loadText("X/y").value(), "from a");
}

TEST(Log, CapturesExactLinesPerLevel)
{
    engine::Log log("dev");
    log.setEcho(false);
    log.info("faild to load file NHIE/x_PRT");
    log.warning("Timeout");
    log.error("Category abc not found");
    EXPECT_TRUE(log.contains(engine::LogLevel::Info, "faild to load file NHIE/x_PRT"));
    EXPECT_FALSE(log.contains(engine::LogLevel::Error, "Timeout"));
    EXPECT_EQ(log.texts(engine::LogLevel::Error), QStringList{"Category abc not found"});
    EXPECT_TRUE(log.containsPrefix(engine::LogLevel::Warning, "Time"));
    log.clear();
    EXPECT_TRUE(log.lines().empty());
}

TEST(Log, BoundedSoALongSessionDoesNotGrowForever)
{
    engine::Log log;
    log.setEcho(false);
    log.setCapacity(100);
    for (int i = 0; i < 1000; ++i) {
        log.info(QString::number(i));
    }
    // At most, not exactly: the log may drop more than one line at a time, as long as the newest
    // stays.
    EXPECT_LE(log.lines().size(), 100u);
    EXPECT_EQ(log.lines().back().text, "999");
}

} // namespace
