/*
 * Loads one language's text table and answers lookups by id from it. The first lookup triggers
 * ensureLoaded, which tries the stored language and then the default; ChangeLanguage swaps the
 * table later. Both go through LoadLanguage, which reads the resource, lets parseTable split it
 * into entries and fills the lookup map and the file order together.
 */
#include "Language/LanguagesMng.h"

#include "Settings/SettingsSave.h"

#include "engine/core/Device.h"

#include <QQmlEngine>

namespace {
const QString kEmpty;
constexpr QChar kHash = u'#';
constexpr QChar kQuote = u'"';
constexpr QChar kCR = u'\r';
} // namespace

LanguagesMng::LanguagesMng(engine::Device &device) : m_device(device) {}

LanguagesMng &LanguagesMng::of(engine::Device &device)
{
    return device.service<LanguagesMng>();
}

// Reads lines of the form #id#, one separator character, then the text. For #a#,"Hi" the closing #
// is at 2, so the text starts at 4 and loses its quotes: Hi. Lines not starting with # are skipped
// silently; malformed or repeated ones are reported if problems is given.
std::vector<LanguagesMng::Entry> LanguagesMng::parseTable(QStringView text, std::vector<Problem> *problems)
{
    std::vector<Entry> entries;
    Table seen;
    auto report = [problems](int line, QString reason) {
        if (problems) {
            problems->push_back({line, std::move(reason)});
        }
    };
    int lineNo = 0;
    qsizetype pos = 0;
    // The <= lets a last line without a line end through; after a final line end it yields one
    // empty line, which is skipped.
    while (pos <= text.size()) {
        qsizetype end = text.indexOf(u'\n', pos);
        if (end < 0) {
            end = text.size();
        }
        QStringView line = text.sliced(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // A CR LF table reads exactly as the same table with LF ends.
        if (line.endsWith(kCR)) {
            line.chop(1);
        }
        if (line.isEmpty() || line.front() != kHash) {
            continue;
        }
        const qsizetype close = line.indexOf(kHash, 1);
        if (close < 0) {
            report(lineNo, QStringLiteral("no closing # after the id"));
            continue;
        }
        if (close + 1 >= line.size()) {
            report(lineNo, QStringLiteral("the line ends at the closing # (no separator)"));
            continue;
        }
        const QStringView id = line.sliced(1, close - 1);
        QStringView value = line.sliced(close + 2);
        // Quotes go only when both ends have one, and then all of them at each end; a lone quote
        // becomes an empty text.
        if (value.size() >= 1 && value.front() == kQuote && value.back() == kQuote) {
            while (!value.isEmpty() && value.front() == kQuote) {
                value = value.sliced(1);
            }
            while (!value.isEmpty() && value.back() == kQuote) {
                value.chop(1);
            }
        }
        if (seen.find(id) != seen.end()) {
            report(lineNo, QStringLiteral("repeated id \"%1\" (the first one is kept)").arg(id));
            continue;
        }
        seen.emplace(id.toString(), QString());
        entries.push_back({id.toString(), value.toString()});
    }
    return entries;
}

void LanguagesMng::ensureLoaded()
{
    if (m_loaded) {
        return;
    }
    const QString stored = SettingsSave::of(m_device).language();
    if (!LoadLanguage(stored) && stored != SettingsSave::kDefaultLanguage) {
        LoadLanguage(SettingsSave::kDefaultLanguage);
    }
    // Even without any table the lookups must not retry the load on every
    // label: the empty table stands.
    if (!m_loaded) {
        m_loaded = true;
        emit loadedChanged();
    }
}

// The reference points into the table, so it holds only until the next successful load clears it.
// An unknown id gives the shared empty string.
const QString &LanguagesMng::GetText(QStringView id)
{
    ensureLoaded();
    if (id.isNull()) {
        return kEmpty;
    }
    const auto it = m_texts.find(id);
    return it == m_texts.end() ? kEmpty : it->second;
}

void LanguagesMng::ChangeLanguage(const QString &code)
{
    if (code == m_loadedLanguage) {
        return;
    }
    if (LoadLanguage(code)) {
        emit onChangedLanguage();
    }
}

bool LanguagesMng::LoadLanguage(const QString &code)
{
    const QString name = QStringLiteral("Languages/") + code;
    const std::optional<QString> text = m_device.resources().loadText(name);
    // Leaves before anything is cleared, so a failed load keeps the current texts.
    if (!text) {
        m_device.log().warning(QStringLiteral("No language table \"%1\"; keeping \"%2\"").arg(name, m_loadedLanguage));
        return false;
    }
    std::vector<Problem> problems;
    std::vector<Entry> entries = parseTable(*text, &problems);
    for (const Problem &p : problems) {
        m_device.log().warning(QStringLiteral("Language table %1 line %2: %3").arg(name).arg(p.line).arg(p.reason));
    }
    m_texts.clear();
    m_order.clear();
    m_texts.reserve(entries.size());
    m_order.reserve(static_cast<qsizetype>(entries.size()));
    for (Entry &e : entries) {
        // The id is copied here before the next line moves it away.
        m_order.push_back(e.id);
        m_texts.emplace(std::move(e.id), std::move(e.text));
    }
    const bool codeChanged = m_loadedLanguage != code;
    const bool wasLoaded = m_loaded;
    m_loadedLanguage = code;
    m_loaded = true;
    // Signals go out only after table, code and flag are all set, so a slot that looks up a text
    // gets the new language.
    if (codeChanged) {
        emit loadedLanguageChanged();
    }
    if (!wasLoaded) {
        emit loadedChanged();
    }
    return true;
}

void LanguagesMng::DebugLanguageTexts()
{
    QString message = QStringLiteral("Language Loaded:\nID - Text\n");
    for (const QString &id : m_order) {
        // The find needs no check: LoadLanguage fills m_order and m_texts from the same entries,
        // whose ids are unique.
        message += id + QStringLiteral(" - ") + m_texts.find(QStringView(id))->second + u'\n';
    }
    m_device.log().info(message);
}
