#pragma once

#include "Data/GameData.h"
#include "engine/ai/ChatTypes.h"

#include <QString>
#include <QStringList>

// The texts the AI features build, and the reading of the model's numbered
// lists. Everything here is a pure function of its arguments.
namespace AITexts {

// The one model every request asks for (a setting can replace it).
inline const QString kModel = QStringLiteral("gpt-3.5-turbo");

// A composite format: "{0}" is the first argument, "{{" and "}}" are single
// braces. A placeholder without an argument, or a brace that opens nothing,
// stays as written.
QString format(const QString &pattern, const QStringList &args);

// The prompts of a game in the session's language.
struct Prompts {
    QString language;
    AiPromptTexts texts;
    double temperature = 0.0;
};
Prompts promptsFor(const GameData &game, const QString &languageCode);

// The system message asking for a category description on the theme.
QString descriptionPrompt(const Prompts &p, const QString &theme);
// The system message asking for questions on the theme.
QString questionsPrompt(const Prompts &p, const QString &theme);
// The follow-up message asking for more questions. In Portuguese: "mais
// perguntas " + each adjective followed by ", " + " com o tema " + theme +
// ". Evite perguntas parecidas".
QString moreQuestionsPrompt(const Prompts &p, const QString &theme);
// The info panel text: the description, then the examples heading and one
// "- " line per sample.
QString infoPanelText(const QString &language, const QString &description, const QStringList &samples);

// Reads a numbered list: lines starting with a digit; each loses everything
// up to two characters after its first "." (a line without "." only its
// first character); with removeText set, that prefix is cut once; empty
// results are skipped. When the reply stopped at the token limit, its last
// line may be unfinished and is left out.
QStringList parseQuestions(const QString &content, const QString &removeText = {}, bool truncated = false);

// Cuts the prefix once from each text that starts with it.
void removeStartText(QStringList &texts, const QString &prefix);

// What goes to the server of a conversation: its system messages and the
// last `turns` user/assistant messages, so the request stays within the
// model's context however long the game runs.
engine::ai::Conversation window(const engine::ai::Conversation &all, int turns);

// The developer dump of a conversation ("CHATGPT MESSAGES:" ...).
QString debugText(const engine::ai::Conversation &messages);

} // namespace AITexts
