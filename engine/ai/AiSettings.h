#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace engine::ai {

// Where the AI requests go and with which key. Read, each value from the
// first source that has it, from: the command line, the environment
// (GAME_AI_URL, GAME_AI_MODEL, GAME_AI_KEY, GAME_AI_KEY_FILE,
// GAME_AI_TIMEOUT), the settings file (GAME_AI_SETTINGS or --ai-settings,
// else ai.json in the data folder), the defaults. The key itself is never
// taken from the command line (other users of the machine can read it
// there), only from a key file, the environment or the settings file, and is
// never written anywhere.
struct AiSettings {
    // Requests go to baseUrl + "/chat/completions".
    QUrl baseUrl = QUrl(QStringLiteral("https://api.openai.com/v1"));
    // Empty: each caller's own model.
    QString model;
    QString apiKey;
    // The time limit of one HTTP attempt.
    int requestTimeoutMs = 20000;

    QUrl endpoint() const;
    bool configured() const { return baseUrl.isValid() && !baseUrl.host().isEmpty(); }
    // For the developer log: address, model, timeout and whether a key is
    // set, never the key.
    QString describe() const;

    // Values given on the command line.
    struct Overrides {
        QString baseUrl;
        QString model;
        QString keyFile;
        QString settingsFile;
        int timeoutMs = 0;
    };

    // Problems (an unreadable file, a bad address) are added to errors; the
    // value concerned keeps its default.
    static AiSettings load(const Overrides &overrides, const QProcessEnvironment &env, const QString &dataDir,
                           QStringList *errors = nullptr);
};

} // namespace engine::ai
