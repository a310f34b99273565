/*
 * Collects the text ids used by the QML screens, the C++ sources and the catalogue JSON, then
 * checks that the packaged PRT and ENG tables hold them. Regular expressions scan the sources and
 * a recursive walk scans the JSON; both fill a map from id to the files that use it. The test runs
 * once per language and lists the missing ids together with those files.
 */
#include "Language/LanguagesMng.h"
#include "TestDevice.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <map>

using testing_support::TestDevice;

// Screens author text ids in only two ways, so that this scan finds them all:
//  - a property whose name ends in "textId"/"TextId"/"TextID" (any case),
//    set to a string literal: `textId: "CONFIG_TITLE"`, `button1TextID: "DIALOG_OK"`;
//  - a literal lookup: `LanguagesMng.GetText("X")`, `SetAndUpdate("X")`
//    (QML) or `GetText(QStringLiteral("X"))` / `GetText(u"X")` (C++).
// The catalogue's text ids are its members whose names end in "TextId".

namespace {

using Uses = std::map<QString, QStringList>; // id -> where it is used

QString sourceDir()
{
    // The environment variable wins over the path compiled in, so a moved source tree can still be
    // scanned.
    return qEnvironmentVariable("GAME_SOURCE_DIR", QStringLiteral(GAME_SOURCE_DIR_FALLBACK));
}

// Each rule must have a capture group named id, since that is the part recorded.
void scanFiles(const QString &folder, const QStringList &patterns, const QList<QRegularExpression> &rules, Uses &uses)
{
    QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // An unreadable file fails the test but the scan goes on, so the other files are still
        // covered.
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            continue;
        }
        const QString text = QString::fromUtf8(f.readAll());
        for (const QRegularExpression &rule : rules) {
            auto m = rule.globalMatch(text);
            while (m.hasNext()) {
                const QString id = m.next().captured(QStringLiteral("id"));
                // The property rule also matches textId: "", which names no id.
                if (!id.isEmpty()) {
                    uses[id].append(QDir(sourceDir()).relativeFilePath(path));
                }
            }
        }
    }
}

void scanJson(const QJsonValue &v, const QString &file, Uses &uses)
{
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            // The comparison is case-sensitive: titleTextId counts, a plain textId does not.
            if (it.key().endsWith(QLatin1String("TextId")) && it.value().isString() &&
                !it.value().toString().isEmpty()) {
                uses[it.value().toString()].append(file);
            }
            scanJson(it.value(), file, uses);
        }
    } else if (v.isArray()) {
        for (const QJsonValue &e : v.toArray()) {
            scanJson(e, file, uses);
        }
    }
}

Uses screenUses()
{
    Uses uses;
    // The first rule ignores case, so button1TextID matches too. A literal must follow the colon:
    // textId: a ? "X" : "Y" is not found, which is why screens have to keep to the forms above.
    const QList<QRegularExpression> qmlRules = {
        QRegularExpression(QStringLiteral(R"re(\b\w*text[iI][dD]\s*:\s*"(?<id>[^"]*)")re"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"re((?:GetText|SetAndUpdate)\(\s*"(?<id>[^"]+)"\s*\))re")),
    };
    scanFiles(sourceDir() + QStringLiteral("/qml"), {QStringLiteral("*.qml")}, qmlRules, uses);
    // The optional bracket closes QStringLiteral(; for the u form the match gives it back and uses
    // that bracket as the call's own.
    const QList<QRegularExpression> cppRules = {
        QRegularExpression(QStringLiteral(R"re(GetText\(\s*(?:QStringLiteral\(|u)"(?<id>[^"]+)"\)?\s*\))re")),
    };
    scanFiles(sourceDir() + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, cppRules, uses);
    return uses;
}

Uses catalogueUses()
{
    Uses uses;
    QDirIterator it(sourceDir() + QStringLiteral("/resources/packaged/Catalogue"), {QStringLiteral("*.json")},
                    QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // Not ASSERT: fatal checks return without a value, which a function returning Uses does
        // not allow.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
        EXPECT_EQ(err.error, QJsonParseError::NoError) << path.toStdString();
        // The document root may be an array or an object; the walk takes either as a value.
        scanJson(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()), it.fileName(), uses);
    }
    return uses;
}

class PackagedTables : public ::testing::TestWithParam<const char *> {};

TEST_P(PackagedTables, HoldEveryIdScreensAndCatalogueUse)
{
    TestDevice dev{"coverage"};
    LanguagesMng &mng = LanguagesMng::of(dev.device());
    const QString code = QLatin1String(GetParam());
    ASSERT_TRUE(mng.LoadLanguage(code)) << "no packaged table " << GetParam();
    // Checked right after the load, because that is when faulty lines are logged, with this
    // prefix.
    EXPECT_FALSE(dev->log().containsPrefix(engine::LogLevel::Warning, QStringLiteral("Language table")))
        << "the packaged table has malformed or repeated lines";

    const Uses screens = screenUses();
    const Uses catalogue = catalogueUses();
    // The scan must see the screens and the catalogue, or this test proves nothing.
    ASSERT_GE(screens.size(), 10u);
    ASSERT_GE(catalogue.size(), 10u);

    // Missing ids are gathered first, so one run reports them together.
    QStringList missing;
    for (const Uses *uses : {&screens, &catalogue}) {
        for (const auto &[id, where] : *uses) {
            if (!mng.contains(id)) {
                missing.append(id + QStringLiteral(" (") + where.join(QStringLiteral(", ")) + u')');
            }
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << "missing from Languages/" << GetParam() << ":\n  "
                                   << missing.join(QStringLiteral("\n  ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, PackagedTables, ::testing::Values("PRT", "ENG"));

} // namespace
