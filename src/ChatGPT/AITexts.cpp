/*
 * Builds the texts sent to the chat model and turns its replies back into questions, using plain
 * functions that keep no state. promptsFor() picks a game's texts for a language, the prompt
 * functions fill them with a theme, and window() limits how much of the conversation is sent.
 * parseQuestions() expects a numbered list with one question per line.
 */
#include "ChatGPT/AITexts.h"

namespace AITexts {

namespace {
bool isEnglish(const QString &language)
{
    // Any other code gets the Portuguese wording in the functions below.
    return language == QLatin1String("ENG");
}
} // namespace

// Replaces {0}, {1} and so on with the arguments, and {{ and }} with single braces. Inserted text
// is not scanned again, so braces inside a theme stay as they are.
QString format(const QString &pattern, const QStringList &args)
{
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // Doubled braces must be tested before a single one, or "{{0}}" would be taken for a
        // placeholder and not give "{0}".
        if (c == QLatin1Char('{') && i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('{')) {
            out += QLatin1Char('{');
            ++i;
        } else if (c == QLatin1Char('}') && i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('}')) {
            out += QLatin1Char('}');
            ++i;
        } else if (c == QLatin1Char('{')) {
            const qsizetype close = pattern.indexOf(QLatin1Char('}'), i + 1);
            bool ok = false;
            // With no closing brace, close is -1 and the index stays invalid.
            const int index = close > i ? pattern.mid(i + 1, close - i - 1).toInt(&ok) : -1;
            if (ok && index >= 0 && index < args.size()) {
                out += args[index];
                i = close;
            } else {
                // Not a usable placeholder, such as "{x}", or "{3}" with one argument: the brace
                // is kept and the text after it is copied as usual.
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

Prompts promptsFor(const GameData &game, const QString &languageCode)
{
    return {languageCode, game.promptsFor(languageCode), static_cast<double>(game.temperature)};
}

QString descriptionPrompt(const Prompts &p, const QString &theme)
{
    return format(p.texts.descriptionStartText, {theme});
}

QString questionsPrompt(const Prompts &p, const QString &theme)
{
    // The placeholder is filled with nothing because the theme goes at the end of the prompt.
    return format(p.texts.questionStartText, {QString()}) + theme;
}

QString moreQuestionsPrompt(const Prompts &p, const QString &theme)
{
    QString adjectives;
    if (isEnglish(p.language)) {
        // English puts the adjectives before the noun: "more funny, bold
        // questions on the theme ...".
        adjectives = p.texts.AIAdjectives.join(QStringLiteral(", "));
        return QStringLiteral("more ") + adjectives + (adjectives.isEmpty() ? QString() : QStringLiteral(" ")) +
               QStringLiteral("questions on the theme ") + theme + QStringLiteral(". Avoid similar questions");
    }
    for (const QString &a : p.texts.AIAdjectives) {
        adjectives += a + QStringLiteral(", ");
    }
    return QStringLiteral("mais perguntas ") + adjectives + QStringLiteral(" com o tema ") + theme +
           QStringLiteral(". Evite perguntas parecidas");
}

QString infoPanelText(const QString &language, const QString &description, const QStringList &samples)
{
    QString text =
        description + (isEnglish(language) ? QStringLiteral("\n\nExamples:\n") : QStringLiteral("\n\nExemplos:\n"));
    for (const QString &q : samples) {
        text += QStringLiteral("- ") + q + QStringLiteral("\n");
    }
    return text;
}

QStringList parseQuestions(const QString &content, const QString &removeText, bool truncated)
{
    QStringList pieces = content.split(QLatin1Char('\n'));
    // A reply cut off by the token limit probably ends in half a question, so its last line is
    // dropped; if that is the only line, nothing is left.
    if (truncated && pieces.size() > 1) {
        pieces.removeLast();
    } else if (truncated) {
        pieces.clear();
    }
    QStringList out;
    for (const QString &piece : std::as_const(pieces)) {
        // Only numbered lines are questions; blank lines, headings and closing remarks are
        // skipped.
        if (piece.isEmpty() || !piece[0].isDigit()) {
            continue;
        }
        const qsizetype dot = piece.indexOf(QLatin1Char('.'));
        // Skips the dot and the space after it: in "12. Who?" the dot is at 2 and the text starts
        // at 4. Without a dot only the first digit is removed.
        QString q = dot < 0 ? piece.mid(1) : piece.mid(dot + 2);
        if (!removeText.isEmpty() && q.startsWith(removeText)) {
            q.remove(0, removeText.size());
        }
        // A bare number such as "4." leaves nothing and is not added.
        if (!q.isEmpty()) {
            out.append(q);
        }
    }
    return out;
}

void removeStartText(QStringList &texts, const QString &prefix)
{
    if (prefix.isEmpty()) {
        return;
    }
    for (QString &t : texts) {
        if (t.startsWith(prefix)) {
            t.remove(0, prefix.size());
        }
    }
}

// Keeps the system messages and the last `turns` others, in their original order. Dropping the
// oldest talk bounds the size of a request while the full conversation goes on growing.
engine::ai::Conversation window(const engine::ai::Conversation &all, int turns)
{
    using Role = engine::ai::ChatMessage::Role;
    engine::ai::Conversation out;
    qsizetype talk = 0;
    for (const auto &m : all) {
        talk += m.role != Role::System;
    }
    // With 9 user and assistant messages and turns at 6, the first 3 are skipped; with 6 or fewer
    // the difference is not positive and nothing is.
    qsizetype skip = std::max<qsizetype>(0, talk - turns);
    for (const auto &m : all) {
        if (m.role == Role::System) {
            out.append(m);
        } else if (skip > 0) {
            --skip;
        } else {
            out.append(m);
        }
    }
    return out;
}

QString debugText(const engine::ai::Conversation &messages)
{
    using Role = engine::ai::ChatMessage::Role;
    QString text = QStringLiteral("CHATGPT MESSAGES:\n\n");
    for (const auto &m : messages) {
        text += QStringLiteral("\n");
        switch (m.role) {
        case Role::System:
            text += QStringLiteral("<color=blue>[System]\n");
            break;
        case Role::User:
            text += QStringLiteral("<color=green>[User]\n");
            break;
        case Role::Assistant:
            text += QStringLiteral("<color=red>[Assistant]\n");
            break;
        }
        text += QStringLiteral("\n") + m.content + QStringLiteral(" </color>\n");
    }
    return text;
}

} // namespace AITexts
