// Starting the real app straight in a scene past the entry screens, as the
// README's --scene does: with no room it is the one-device game, never a room
// guest waiting for a host that does not exist.

#include "tests/room_play/DrivenApp.h"
#include "tests/support/TestDevice.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

using testing_support::DrivenApp;

// Every visible text of the screen, from the driver's `list`.
QString visibleTexts(DrivenApp &app)
{
    QString all;
    const QJsonObject r = app.send(QStringLiteral("list"));
    for (const QJsonValue &o : r.value(QStringLiteral("objects")).toArray()) {
        for (const QJsonValue &t : o.toObject().value(QStringLiteral("texts")).toArray()) {
            all += t.toString() + QLatin1Char('\n');
        }
    }
    return all;
}

struct StartCase {
    int scene;
    // A text only the one-device screen shows.
    const char *oneDeviceText;
};

TEST(AppStart, AScenePastTheEntryScreensStartsAsTheOneDeviceGame)
{
    testing_support::TestApp::ensure();
    const QString logs = QStringLiteral(GAME_BUILD_DIR "/tests/artefacts/app_start");
    QDir().mkpath(logs);
    const StartCase cases[] = {
        {2, "Tap a game"},
        {3, "Friends"},
        {4, "Tap the deck to draw the first card"},
        {5, "Tap the deck to draw the first card"},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE("scene " + std::to_string(c.scene));
        DrivenApp app(QStringLiteral("app"), {}, QStringLiteral("ENG"), false, logs + "/app.log",
                      {QStringLiteral("--scene"), QString::number(c.scene)});
        ASSERT_TRUE(app.ready()) << "the app did not start";
        app.ok(QStringLiteral("wait text ") + QString::fromLatin1(c.oneDeviceText));
        app.ok(QStringLiteral("frames 30"));
        const QString texts = visibleTexts(app);
        EXPECT_FALSE(texts.contains(QStringLiteral("Waiting for the host"))) << texts.toStdString();
        EXPECT_FALSE(texts.contains(QStringLiteral("The host picks the next card"))) << texts.toStdString();
        app.ok(QStringLiteral("quit"));
        EXPECT_TRUE(app.process().waitForFinished(5000));
    }
}

} // namespace
