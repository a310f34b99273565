/*
 * Checks the packaged game content under a root folder, in two separate passes. One walks the
 * catalogue, the language tables and the card files and prints each inconsistency as it meets it.
 * The other looks for near-duplicate card texts, first inside each file and then across all
 * categories of a game in one language. Both build card file names as game/category_LANGUAGE and
 * leave out AI categories when looking for card files. The result is an exit code, with the
 * details on the given stream.
 */
#include "CardTool.h"

#include "Data/GameCatalogue.h"
#include "Data/SimpleCardsData.h"
#include "Language/LanguagesMng.h"
#include "Utils/NearDuplicates.h"
#include "engine/core/Resources.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <new>

namespace cardtool {

namespace {

QString packagedDir(const QString &root)
{
    return QDir(root).filePath(QStringLiteral("resources/packaged"));
}

// A language table is its fragments joined in name order, as the build joins
// them.
struct Table {
    // Ids from all fragments together, used to look up the text ids of the catalogue.
    QSet<QString> ids;
    QStringList problems;
    // True once at least one fragment was read, even if it held no entry. An absent table is thus
    // told apart from an empty one.
    bool found = false;
};

// Every line of a fragment is an entry ("#ID# text" from its first
// character), a "//" comment or blank. Anything else would be skipped by the
// game without a word: an indented entry, or a whole file read as one line
// because its lines end in CR alone.
void checkLines(const QString &text, const QString &fragment, QStringList &problems)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line(lines[i]);
        // Takes off the CR of a CR LF ending. Any CR still left lies inside the line, as when a
        // file with CR endings alone comes through the split as one long line.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // Line numbers here count from 1 within the one fragment.
        const QString where = QStringLiteral("Languages/%1: line %2: ").arg(fragment).arg(i + 1);
        if (line.contains(QLatin1Char('\r'))) {
            problems.append(where + QStringLiteral("carriage return inside the line (lines must end in LF or CR LF)"));
        } else if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')) && !line.startsWith(QLatin1String("//"))) {
            problems.append(where +
                            QStringLiteral("not an entry, comment or blank line (an entry starts with # at the line's "
                                           "start)"));
        }
    }
}

// Reads the fragments in name order, checks each by itself, then parses the joined text. Trouble
// is collected in the table instead of being printed, so the caller can count it.
Table loadTable(const QString &root, const QString &code)
{
    Table table;
    const QDir dir(QDir(root).filePath(QStringLiteral("resources/languages/") + code));
    const QStringList fragments = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    QString text;
    for (const QString &name : fragments) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            // The other fragments are still read, so one bad file does not hide problems in the
            // rest.
            table.problems.append(QStringLiteral("Languages/%1: cannot read fragment %2").arg(code, name));
            continue;
        }
        QString part = QString::fromUtf8(f.readAll());
        checkLines(part, code + QLatin1Char('/') + name, table.problems);
        // Without this, a fragment lacking a final line break would run into the next: "#A# x" and
        // "#B# y" would join as one line and the second entry would be lost.
        if (!part.endsWith(QLatin1Char('\n'))) part.append(QLatin1Char('\n'));
        text += part;
        table.found = true;
    }
    std::vector<LanguagesMng::Problem> problems;
    for (const LanguagesMng::Entry &e : LanguagesMng::parseTable(text, &problems)) table.ids.insert(e.id);
    // Asked only when a fragment was read; a table with none is reported by validate() as missing.
    if (table.found && table.ids.isEmpty())
        table.problems.append(QStringLiteral("Languages/%1: the table has no entries").arg(code));
    for (const LanguagesMng::Problem &p : problems)
        table.problems.append(QStringLiteral("Languages/%1: line %2: %3").arg(code).arg(p.line).arg(p.reason));
    return table;
}

engine::Resources resourcesAt(const QString &root)
{
    engine::Resources resources;
    resources.setPackagedRoots({packagedDir(root)});
    return resources;
}

// Sets the reason only on failure; the pointer must not be null.
std::optional<QByteArray> readFile(const QString &path, QString *why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.errorString();
        return std::nullopt;
    }
    return f.readAll();
}

} // namespace

// Lists files in catalogue order, then by language. A file that cannot be found is left out
// silently here; validate() is the one that reports it. The errors pointer may be null, and
// otherwise its list is replaced, not added to.
QList<CardFile> packagedCardFiles(const QString &root, QStringList *errors)
{
    engine::Resources resources = resourcesAt(root);
    const GameCatalogue::LoadResult catalogue = GameCatalogue::load(resources);
    if (errors) *errors = catalogue.errors;
    QList<CardFile> files;
    for (const GameData &game : catalogue.games) {
        for (const CategoryData &category : game.categories) {
            if (category.isAICategory) continue;
            for (const QString &code : kLanguages) {
                const QString name = game.gameName + QLatin1Char('/') + category.categoryName + QLatin1Char('_') + code;
                if (const auto path = resources.find(name)) files.append({name, *path});
            }
        }
    }
    return files;
}

// Carries on after a problem wherever it can, so one run shows as many as possible. Returns 0 when
// nothing was printed as a problem and 1 otherwise.
int validate(const QString &root, QTextStream &out)
{
    int problems = 0;
    // All findings must go through here: the count decides both the closing line and the exit
    // code.
    auto problem = [&](const QString &line) {
        out << line << '\n';
        ++problems;
    };

    // Stops at once, since a wrong root would otherwise yield a long list of follow-on problems.
    if (!QDir(packagedDir(root)).exists()) {
        problem(QStringLiteral("%1: no resources/packaged folder").arg(root));
        out.flush();
        return 1;
    }
    engine::Resources resources = resourcesAt(root);
    const GameCatalogue::LoadResult catalogue = GameCatalogue::load(resources);
    for (const QString &e : catalogue.errors) problem(QStringLiteral("Catalogue: ") + e);
    if (catalogue.games.isEmpty()) problem(QStringLiteral("Catalogue: no games"));

    QHash<QString, Table> tables;
    for (const QString &code : kLanguages) {
        Table t = loadTable(root, code);
        if (!t.found) problem(QStringLiteral("Languages/%1: no language table").arg(code));
        for (const QString &p : std::as_const(t.problems)) problem(p);
        // Stored for every language, found or not, because checkId() looks up each code.
        tables.insert(code, std::move(t));
    }
    // Reports an id once for each language lacking it. An empty id counts as not set, and a
    // language without any table is passed over, as it was already reported once and would
    // otherwise repeat for every id.
    auto checkId = [&](const QString &owner, const char *field, const QString &id) {
        if (id.isEmpty()) return;
        for (const QString &code : kLanguages) {
            if (tables[code].found && !tables[code].ids.contains(id))
                problem(QStringLiteral("%1: %2 \"%3\" is missing from Languages/%4")
                            .arg(owner, QLatin1String(field), id, code));
        }
    };

    int categories = 0;
    QHash<QString, int> cardsPerLanguage;
    for (const GameData &game : catalogue.games) {
        checkId(game.gameName, "nameTextId", game.nameTextId);
        checkId(game.gameName, "descriptionTextId", game.descriptionTextId);
        for (const CategoryData &category : game.categories) {
            const QString owner = game.gameName + QLatin1Char('/') + category.categoryName;
            checkId(owner, "nameTextId", category.nameTextId);
            checkId(owner, "smallDescriptionTextId", category.smallDescriptionTextId);
            checkId(owner, "fullDescriptionTextId", category.fullDescriptionTextId);
            if (category.isFamilySafe && category.is18plus)
                problem(QStringLiteral("%1: marked both family-safe and 18+").arg(owner));
            // AI categories have had their text ids and age marks checked above; the card file
            // checks and the category count do not apply to them.
            if (category.isAICategory) continue;
            ++categories;
            for (const QString &code : kLanguages) {
                const QString name = owner + QLatin1Char('_') + code;
                const auto bytes = resources.load(name);
                if (!bytes) {
                    problem(QStringLiteral("%1: missing card file for language %2").arg(name, code));
                    continue;
                }
                QString why;
                const auto data = SimpleCardsData::fromJson(*bytes, &why);
                if (!data) {
                    problem(QStringLiteral("%1: cannot be read: %2").arg(name, why));
                    continue;
                }
                // Summed over all categories for the closing line, so it includes files that have
                // problems of their own.
                cardsPerLanguage[code] += static_cast<int>(data->cards.size());
                if (data->cards.size() < kMinimumCards)
                    problem(QStringLiteral("%1: %2 cards, fewer than the minimum of %3")
                                .arg(name)
                                .arg(data->cards.size())
                                .arg(kMinimumCards));
                // The catalogue keeps the number as text, so it is compared only if the whole text
                // is a number: "50" against a file of 48 is a problem, while "50+" is not
                // compared.
                bool shownIsNumber = false;
                const int shown = category.cardsNumber.toInt(&shownIsNumber);
                if (shownIsNumber && shown != data->cards.size())
                    problem(QStringLiteral("%1: the catalogue shows %2 cards, the file has %3")
                                .arg(name)
                                .arg(shown)
                                .arg(data->cards.size()));
                // One set finds repeats, the other keeps each text to a single report: a text on
                // cards 1, 4 and 9 is printed once, at card 4. The comparison is exact, so case
                // and spacing matter; near matches are left to duplicates().
                QSet<QString> seen;
                QSet<QString> reported;
                for (qsizetype i = 0; i < data->cards.size(); ++i) {
                    const QString &text = data->cards[i].text;
                    if (text.trimmed().isEmpty()) {
                        problem(QStringLiteral("%1: card %2 has no text").arg(name).arg(i + 1));
                        // Blank cards are not remembered, so several of them are not also reported
                        // as identical texts.
                        continue;
                    }
                    if (seen.contains(text)) {
                        if (!reported.contains(text))
                            problem(QStringLiteral("%1: identical text more than once: %2").arg(name, text));
                        reported.insert(text);
                    }
                    seen.insert(text);
                }
            }
        }
    }

    if (problems == 0) {
        out << QStringLiteral("OK: %1 games, %2 categories").arg(catalogue.games.size()).arg(categories);
        for (const QString &code : kLanguages)
            out << QStringLiteral(", %1 %2 cards").arg(cardsPerLanguage.value(code)).arg(code);
        out << '\n';
    } else {
        out << problems << (problems == 1 ? " problem\n" : " problems\n");
    }
    out.flush();
    return problems == 0 ? 0 : 1;
}

// Returns 0 for no findings, 1 for some and 2 when something could not be checked. With no files
// given it takes the packaged ones and also compares across categories; named files are checked
// one by one only.
int duplicates(const QString &root, const QStringList &files, QTextStream &out)
{
    QList<CardFile> targets;
    if (files.isEmpty()) {
        QStringList errors;
        targets = packagedCardFiles(root, &errors);
        // Catalogue errors are printed for information and do not change the exit code by
        // themselves.
        for (const QString &e : errors) out << "Catalogue: " << e << '\n';
        if (targets.isEmpty()) {
            out << "no packaged card files under " << root << '\n';
            out.flush();
            return 2;
        }
    } else {
        // A file named on the command line is shown in the report under the path as given.
        for (const QString &f : files) targets.append({f, f});
    }

    bool unreadable = false;
    int findings = 0;
    // Packaged files are also checked as one deck per game and language
    // ("NHIE/..._PRT"): a card must not repeat one of another category.
    QStringList groups;
    // The separate list of group names keeps the order in which groups were first met, which a
    // hash does not.
    QHash<QString, QStringList> groupTexts;
    // Lines already printed for single files, each prefixed with its group name and a line break,
    // so that equal lines from two games stay apart.
    QSet<QString> reported;
    // Groups with a line that no longer fitted in the set above. The cap covers all groups
    // together, so a group can land here because earlier ones filled the set.
    QSet<QString> tooMany;
    constexpr qsizetype kMaxRemembered = 100000;
    for (const CardFile &file : std::as_const(targets)) {
        QString why;
        const auto bytes = readFile(file.path, &why);
        // The reason is filled in by whichever step fails, the reading or the parsing.
        const auto data = bytes ? SimpleCardsData::fromJson(*bytes, &why) : std::nullopt;
        if (!data) {
            out << file.resource << ": cannot be read: " << why << '\n';
            unreadable = true;
            continue;
        }
        QStringList texts;
        texts.reserve(data->cards.size());
        for (const SimpleCard &c : data->cards) texts.append(c.text);
        // Counted first, then written line by line as found: a report of
        // millions of findings is never held in memory.
        try {
            // The report runs twice over the same texts: this pass counts, so the total can be
            // printed ahead of the lines without storing them.
            qint64 count = 0;
            NearDuplicates::Report(texts, [&](const QString &) { ++count; });
            out << file.resource << ": " << texts.size() << " cards, " << count
                << (count == 1 ? " finding\n" : " findings\n");
            // Pairs inside one file are reported under that file only; the
            // check across a game's categories skips them. Remembering them
            // is bounded: past the cap that game is not checked across.
            const bool group = files.isEmpty();
            // Built from the part before the first slash and the part after the last underscore:
            // "NHIE/Party_PRT" gives "NHIE (every category) PRT".
            const QString groupName = file.resource.section(QLatin1Char('/'), 0, 0) +
                                      QStringLiteral(" (every category) ") +
                                      file.resource.section(QLatin1Char('_'), -1);
            NearDuplicates::Report(texts, [&](const QString &line) {
                out << line << '\n';
                if (group && !tooMany.contains(groupName)) {
                    if (reported.size() < kMaxRemembered) {
                        reported.insert(groupName + QLatin1Char('\n') + line);
                    } else {
                        tooMany.insert(groupName);
                    }
                }
            });
            // Counts files with findings, not the findings themselves; the exit code needs only
            // zero or not.
            findings += count > 0 ? 1 : 0;
            if (group) {
                if (!groupTexts.contains(groupName)) groups.append(groupName);
                // Reached only after both passes succeed, so a file that ran out of memory adds no
                // texts to its group.
                groupTexts[groupName] += texts;
            }
        } catch (const std::bad_alloc &) {
            // Lines found so far are written out before the message. The run then goes on with the
            // next file, and the final code becomes 2.
            out.flush();
            out << file.resource << ": cannot be checked: out of memory (" << texts.size() << " cards)\n";
            unreadable = true;
        }
    }
    for (const QString &group : std::as_const(groups)) {
        const QStringList &texts = groupTexts[group];
        if (tooMany.contains(group)) {
            // A group is here because one of its files had findings, so the exit code is already
            // not 0.
            out << group << ": " << texts.size() << " cards, not checked across categories (too many findings inside"
                << " its files)\n";
            continue;
        }
        try {
            qint64 across = 0;
            // Adds 1 for each line not printed earlier for a file of this group. This relies on a
            // pair giving the same line in the joined deck as it did in its own file.
            NearDuplicates::Report(
                texts, [&](const QString &line) { across += !reported.contains(group + QLatin1Char('\n') + line); });
            out << group << ": " << texts.size() << " cards, " << across
                << (across == 1 ? " finding across categories\n" : " findings across categories\n");
            // Second pass with the same filter as the count, so the lines printed match the number
            // above them.
            NearDuplicates::Report(texts, [&](const QString &line) {
                if (!reported.contains(group + QLatin1Char('\n') + line)) out << line << '\n';
            });
            findings += across > 0 ? 1 : 0;
        } catch (const std::bad_alloc &) {
            out.flush();
            out << group << ": cannot be checked across categories: out of memory (" << texts.size() << " cards)\n";
            unreadable = true;
        }
    }
    out.flush();
    // An incomplete check outranks findings: with both, the code is 2.
    if (unreadable) return 2;
    return findings == 0 ? 0 : 1;
}

} // namespace cardtool
