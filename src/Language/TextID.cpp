/*
 * Keeps one item's text equal to the table text of an id, with numbered arguments filled in. A new
 * id, new arguments, start, enabling and a language switch all lead to ChangeTxt, which finds the
 * item, binds the target to it and writes the text. The connection to the language table is made
 * in onEnable and dropped in onDisable or onDestroy, so a disabled label ignores switches.
 */
#include "Language/TextID.h"

#include "Language/LanguagesMng.h"

#include "engine/core/Device.h"

TextID::TextID(QObject *parent) : engine::Component(parent) {}

void TextID::setTextId(const QString &id)
{
    if (m_id == id) {
        return;
    }
    m_id = id;
    emit textIdChanged();
    // A live label follows its id at once; an inactive one catches up when
    // it is enabled again, as it does for a language switch.
    if (isActiveAndEnabled()) {
        ChangeTxt();
    }
}

void TextID::setArgs(const QStringList &args)
{
    if (m_args == args) {
        return;
    }
    m_args = args;
    emit argsChanged();
    if (isActiveAndEnabled()) {
        ChangeTxt();
    }
}

QString TextID::Fill(const QString &text, const QStringList &args)
{
    // One pass over the text: an argument is never searched for placeholders.
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) == QLatin1Char('{')) {
            qsizetype j = i + 1;
            while (j < text.size() && text.at(j).isDigit()) {
                ++j;
            }
            // At least one digit and a closing brace are needed, so "{}" and "{a}" are copied as
            // ordinary characters.
            if (j > i + 1 && j < text.size() && text.at(j) == QLatin1Char('}')) {
                bool ok = false;
                const int index = QStringView(text).mid(i + 1, j - i - 1).toInt(&ok);
                // A number too large for int or past the list copies just the brace, and the rest
                // follows as plain text: with args [A], "{0}-{1}" gives "A-{1}".
                if (ok && index < args.size()) {
                    out += args.at(index);
                    i = j + 1;
                    continue;
                }
            }
        }
        out += text.at(i);
        ++i;
    }
    return out;
}

void TextID::ChangeTxt()
{
    if (!myTxt) {
        myTxt = item();
    }
    if (!myTxt || !device()) {
        return;
    }
    if (m_target.bind(myTxt, log(), QStringLiteral("TextID"))) {
        const QString &text = LanguagesMng::of(*device()).GetText(QStringView(m_id));
        m_target.set(m_args.isEmpty() ? text : Fill(text, m_args));
    }
}

void TextID::SetAndUpdate(const QString &textId)
{
    setTextId(textId);
    // Needed even after setTextId, which writes nothing when the id is unchanged or the label is
    // inactive.
    ChangeTxt();
}

void TextID::start()
{
    if (!myTxt) {
        myTxt = item();
    }
    if (setOnStart) {
        ChangeTxt();
    }
}

void TextID::onEnable()
{
    // Dropping an earlier connection first keeps a single one, so one switch runs ChangeTxt once.
    unsubscribe();
    m_sub = connect(&LanguagesMng::of(*device()), &LanguagesMng::onChangedLanguage, this, &TextID::ChangeTxt);
    ChangeTxt();
}

void TextID::onDisable()
{
    unsubscribe();
}
void TextID::onDestroy()
{
    unsubscribe();
}

void TextID::unsubscribe()
{
    if (m_sub) {
        disconnect(m_sub);
        m_sub = {};
    }
}
