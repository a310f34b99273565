/*
 * Checks the conversion of chat lines to JSON twice: by calling lineToJson() directly and by
 * running the command line tool as a separate process. The first compares exact text, the second
 * feeds lines through standard input and reads one object per line from standard output.
 */
#include "JsonLine.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct JsonCase {
    std::string line;
    std::string json;
};

TEST(ChatParseJson, LinesToObjects)
{
    const std::vector<JsonCase> cases = {
        {"PING :tmi.twitch.tv", R"({"tags":{},"source":null,"verb":"PING","params":["tmi.twitch.tv"]})"},
        {"@a=1;b=x\\sy;a=2;c :n!u@h PRIVMSG #c :hi there",
         R"({"tags":{"a":"2","b":"x y","c":""},"source":{"nick":"n","user":"u","host":"h"},"verb":"PRIVMSG","params":["#c","hi there"]})"},
        {":tmi.twitch.tv CAP * ACK :twitch.tv/tags",
         R"({"tags":{},"source":{"nick":"tmi.twitch.tv","user":null,"host":null},"verb":"CAP","params":["*","ACK","twitch.tv/tags"]})"},
        // Quotes, backslashes and control characters are escaped; bad UTF-8 is replaced.
        {"@k=q\"\\\\\\n\\r CMD :t\x01\x7f\xc3\xa1\xff",
         R"({"tags":{"k":"q\"\\\n\r"},"source":null,"verb":"CMD","params":["t\u0001\u007fá\ufffd"]})"},
        {"", R"({"error":"empty line"})"},
        {"@a=1", R"({"error":"tags without a command"})"},
        {":nick", R"({"error":"source without a command"})"},
    };
    for (const JsonCase &c : cases) {
        const std::string json = chatparse::lineToJson(c.line);
        // The exact comparison also fixes the key order and the escaping. Parsing the result
        // afterwards guards against an expected string that is not valid JSON itself.
        EXPECT_EQ(json, c.json) << c.line;
        QJsonParseError error;
        QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    }
}

TEST(ChatParseTool, OneObjectPerLineAndBadLinesDoNotStopIt)
{
    QProcess tool;
    tool.start(QString::fromUtf8(CHATPARSE_EXE), {});
    ASSERT_TRUE(tool.waitForStarted(10000));
    // Mixes CRLF and bare LF endings, with two bad lines between two good ones, so an early stop
    // would lose the last PRIVMSG.
    tool.write("PING :a\r\n@x=1\n: oops\r\n:n!n@n PRIVMSG #c :last\n");
    // Ends the tool's input; it then finishes and waitForFinished() can return.
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(10000));
    // Bad lines are reported in the output and do not change the exit code.
    EXPECT_EQ(tool.exitCode(), 0);

    const QList<QByteArray> lines = tool.readAllStandardOutput().split('\n');
    ASSERT_EQ(lines.size(), 5); // four objects and the empty rest after the last newline
    EXPECT_TRUE(lines[4].isEmpty());
    const QStringList verbsOrErrors = {"PING", "tags without a command", "empty source", "PRIVMSG"};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines[i]).object();
        const QString got = o.contains("error") ? o["error"].toString() : o["verb"].toString();
        EXPECT_EQ(got, verbsOrErrors[i]) << lines[i].toStdString();
    }
}

} // namespace
