/*
 * Builds the AI connection settings and derives from them the request address and a line for the
 * log. load() lets the settings file, the environment and the command line overwrite one another
 * in that order, and only then reads the key file and checks the address and time limit, so those
 * steps see the final choice. Problems are reported as text in the errors list, and a usable
 * settings object is still returned.
 */
#include "AiSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace engine::ai {

QUrl AiSettings::endpoint() const
{
    QUrl u = baseUrl;
    QString path = u.path();
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    u.setPath(path + QStringLiteral("/chat/completions"));
    return u;
}

// User info and query are cut from the address because either can carry credentials.
QString AiSettings::describe() const
{
    return QStringLiteral("AI server %1, model %2, time limit %3 ms, key %4")
        .arg(endpoint().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery),
             model.isEmpty() ? QStringLiteral("(per request)") : model, QString::number(requestTimeoutMs),
             apiKey.isEmpty() ? QStringLiteral("not set") : QStringLiteral("set"));
}

namespace {

// Reads at most 4096 bytes. Trimming removes the line end that editors leave after the key, which
// would otherwise go into the request header.
QString readKeyFile(const QString &path, QStringList *errors)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (errors) {
            errors->append(QStringLiteral("AI key file unreadable: ") + path);
        }
        return {};
    }
    return QString::fromUtf8(f.read(4096)).trimmed();
}

} // namespace

AiSettings AiSettings::load(const Overrides &o, const QProcessEnvironment &env, const QString &dataDir,
                            QStringList *errors)
{
    AiSettings s;
    // Settings file first, then the environment, then the command line,
    // each replacing what the one before set.
    QString file = o.settingsFile;
    if (file.isEmpty()) {
        file = env.value(QStringLiteral("GAME_AI_SETTINGS"));
    }
    // A file named by the caller is opened even if it is missing, so that its absence is reported;
    // a missing ai.json in the data folder is normal and passes silently.
    const bool fileNamed = !file.isEmpty();
    if (!fileNamed && !dataDir.isEmpty()) {
        file = QDir(dataDir).filePath(QStringLiteral("ai.json"));
    }
    QString url;
    QString keyFile;
    if (!file.isEmpty() && (fileNamed || QFile::exists(file))) {
        QFile f(file);
        QJsonParseError perr;
        // A failed open and a failed parse both leave a document that is not an object, so one
        // check covers them.
        const QJsonDocument doc =
            f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll(), &perr) : QJsonDocument();
        if (!doc.isObject()) {
            if (errors) {
                errors->append(QStringLiteral("AI settings file unreadable: ") + file);
            }
        } else {
            const QJsonObject j = doc.object();
            url = j.value(QStringLiteral("baseUrl")).toString();
            s.model = j.value(QStringLiteral("model")).toString();
            s.apiKey = j.value(QStringLiteral("apiKey")).toString();
            keyFile = j.value(QStringLiteral("apiKeyFile")).toString();
            if (j.contains(QStringLiteral("timeoutSeconds"))) {
                // Fractions work: 2.5 becomes 2500 ms. A value that is not a number gives 0, which
                // the last check in load() replaces.
                s.requestTimeoutMs = static_cast<int>(j.value(QStringLiteral("timeoutSeconds")).toDouble() * 1000.0);
            }
        }
    }
    // Empty means "not given": an unset variable or option leaves the earlier value alone, and so
    // cannot clear it either.
    auto pick = [](QString &into, const QString &value) {
        if (!value.isEmpty()) {
            into = value;
        }
    };
    pick(url, env.value(QStringLiteral("GAME_AI_URL")));
    pick(s.model, env.value(QStringLiteral("GAME_AI_MODEL")));
    pick(s.apiKey, env.value(QStringLiteral("GAME_AI_KEY")));
    pick(keyFile, env.value(QStringLiteral("GAME_AI_KEY_FILE")));
    // toInt() gives 0 for missing or non-numeric text, so only a positive whole number of seconds
    // overrides the file.
    if (const int t = env.value(QStringLiteral("GAME_AI_TIMEOUT")).toInt(); t > 0) {
        s.requestTimeoutMs = t * 1000;
    }
    pick(url, o.baseUrl);
    pick(s.model, o.model);
    pick(keyFile, o.keyFile);
    if (o.timeoutMs > 0) {
        s.requestTimeoutMs = o.timeoutMs;
    }
    // A key file named in any layer replaces a key given directly, whichever layer that came from.
    // If the file cannot be read, the key ends up empty.
    if (!keyFile.isEmpty()) {
        s.apiKey = readKeyFile(keyFile, errors);
    }
    if (!url.isEmpty()) {
        const QUrl u(url, QUrl::StrictMode);
        if (u.isValid() && (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https")) &&
            !u.host().isEmpty()) {
            s.baseUrl = u;
        } else if (errors) {
            errors->append(QStringLiteral("AI server address ignored (not an http or https address)"));
        }
    }
    if (s.requestTimeoutMs <= 0) {
        s.requestTimeoutMs = 20000;
    }
    return s;
}

} // namespace engine::ai
