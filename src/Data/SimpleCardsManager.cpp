/*
 * Holds one editable set of cards and provides the operations of an authoring tool on it: loading
 * and saving card files, importing old CSV or TSV tables, a plain text round trip for spell
 * checking, and bulk edits. File loads read and parse into a local value first and replace the
 * held set only on success. Failures of the member loads and saves go through fail(), which logs
 * the reason and passes it to the caller. The bulk edits change memory only, so SaveData has to
 * follow to keep them.
 */
#include "Data/SimpleCardsManager.h"

#include "Utils/NearDuplicates.h"
#include "engine/core/Device.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <csv.h>

namespace {

std::optional<QByteArray> readAll(const QString &path, QString *why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    // readAll() returns whatever it got even when reading stops early, so the error state is the
    // only sign of a short read.
    if (f.error() != QFileDevice::NoError) {
        *why = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    return bytes;
}

// QSaveFile writes to a temporary file and puts it in place of the target at commit(), so a failed
// write leaves the existing file as it was.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *why)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    // commit() runs only after the full byte count was accepted; a short write never replaces the
    // target.
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        *why = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        f.cancelWriting();
        return false;
    }
    return true;
}

// State passed through libcsv's callbacks: `row` collects the cells of the current record until
// its end moves it into `rows`.
struct CsvRows {
    QList<QList<QString>> rows;
    QList<QString> row;
};

// Called by libcsv once per cell. The length is taken from `len`, not from a terminator, so the
// whole cell is decoded.
void onCsvField(void *data, std::size_t len, void *state)
{
    auto *rows = static_cast<CsvRows *>(state);
    rows->row.append(data ? QString::fromUtf8(static_cast<const char *>(data), static_cast<qsizetype>(len))
                          : QString());
}

void onCsvRowEnd(int, void *state)
{
    auto *rows = static_cast<CsvRows *>(state);
    rows->rows.append(std::move(rows->row));
    // The list was moved from, so it is cleared to give the next record a known empty start.
    rows->row.clear();
}

// Cells keep their spaces: a card text is taken exactly as it stands.
int noSpace(unsigned char)
{
    return 0;
}

} // namespace

SimpleCardsManager::SimpleCardsManager(engine::Device &device) : m_device(device) {}

// Always returns false, so a caller can log, report and leave with one `return fail(...)`. The
// caller's `error` may be null.
bool SimpleCardsManager::fail(const QString &reason, QString *error)
{
    m_device.log().error(reason);
    if (error) *error = reason;
    return false;
}

bool SimpleCardsManager::LoadData(const QString &path, QString *error)
{
    m_device.log().info(QStringLiteral("Loading Simple Card Data"));
    QString why;
    const auto bytes = readAll(path, &why);
    if (!bytes) return fail(why, error);
    auto data = SimpleCardsData::fromJson(*bytes, &why);
    if (!data) return fail(QStringLiteral("%1 is not a card file: %2").arg(path, why), error);
    // Reached only when the file was read and parsed, so a failed load keeps the cards held
    // before.
    m_data = std::move(*data);
    return true;
}

bool SimpleCardsManager::SaveData(const QString &path, QString *error)
{
    m_device.log().info(QStringLiteral("Saving Simple Card Data"));
    QString why;
    if (!writeAtomically(path, m_data.toJson(), &why)) return fail(why, error);
    return true;
}

// Returns the parsed cards without touching m_data. Both a resource that cannot be loaded and one
// that does not parse give nullopt, with no reason passed on.
std::optional<SimpleCardsData> SimpleCardsManager::ResourcesLoadAndReturnData(const QString &name) const
{
    const auto bytes = m_device.resources().load(name);
    if (!bytes) return std::nullopt;
    return SimpleCardsData::fromJson(*bytes);
}

// Writes one line per card in list order. The lines carry no key, so the position is the only link
// back to a card.
bool SimpleCardsManager::SaveSpellCheckData(const QString &path, QString *error)
{
    m_device.log().info(QStringLiteral("Saving Spell Check Data"));
    QByteArray out;
    for (const SimpleCard &card : std::as_const(m_data.cards)) {
        out.append(card.text.toUtf8());
        out.append('\n');
    }
    QString why;
    if (!writeAtomically(path, out, &why)) return fail(why, error);
    return true;
}

bool SimpleCardsManager::LoadSpellCheckData(const QString &path, QString *error)
{
    m_device.log().info(QStringLiteral("Loading Spell Check Card Data"));
    QString why;
    const auto bytes = readAll(path, &why);
    if (!bytes) return fail(why, error);
    QString text = QString::fromUtf8(*bytes);
    // Lets files saved with CRLF line ends split into the same lines as those with LF.
    text.remove(QLatin1Char('\r'));
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Lines are matched to cards by position, so cards must not be added, removed or reordered
    // between saving the text and loading it. Lines beyond the last card are ignored.
    qsizetype next = 0;
    for (SimpleCard &card : m_data.cards) {
        if (next >= lines.size()) return fail(QStringLiteral("Not all cards had ther spell checked!"), error);
        card.text = lines[next++];
    }
    return true;
}

// Reads a table into rows of cells, choosing the separator by file extension alone. Returns
// nullopt with a reason for another extension, an unreadable file or malformed quoting.
std::optional<QList<QList<QString>>> SimpleCardsManager::readCsv(const QString &path, QString *error)
{
    QString why;
    const QString suffix = QFileInfo(path).suffix();
    // suffix() gives the last part without its dot, so "cards.old.TSV" becomes ".TSV", which
    // matches ".tsv" below because case is ignored.
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    unsigned char delimiter = 0;
    if (extension.compare(QLatin1String(".csv"), Qt::CaseInsensitive) == 0)
        delimiter = CSV_COMMA;
    else if (extension.compare(QLatin1String(".tsv"), Qt::CaseInsensitive) == 0)
        delimiter = CSV_TAB;
    else {
        if (error) *error = QStringLiteral("Delimiter estimation failed. Unknown Extension: ") + extension;
        return std::nullopt;
    }
    const auto bytes = readAll(path, &why);
    if (!bytes) {
        if (error) *error = why;
        return std::nullopt;
    }
    // A byte order mark is not part of the first cell.
    qsizetype skip = bytes->startsWith("\xEF\xBB\xBF") ? 3 : 0;
    csv_parser parser;
    // CSV_STRICT makes misplaced quotes an error instead of guessing, and CSV_STRICT_FINI does the
    // same for a quote still open at the end of the file.
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0) {
        if (error) *error = QStringLiteral("cannot start the CSV reader");
        return std::nullopt;
    }
    // The delimiter and space function must be set after csv_init, which resets both to their
    // defaults.
    csv_set_delim(&parser, delimiter);
    csv_set_space_func(&parser, noSpace);
    CsvRows rows;
    const std::size_t len = static_cast<std::size_t>(bytes->size() - skip);
    const std::size_t done = csv_parse(&parser, bytes->constData() + skip, len, onCsvField, onCsvRowEnd, &rows);
    // csv_fini also delivers a last row that has no line end, so the rows are complete only after
    // it. It is skipped when csv_parse stopped early, which keeps that first error for the message
    // below.
    const bool parsed = done == len && csv_fini(&parser, onCsvField, onCsvRowEnd, &rows) == 0;
    if (!parsed) {
        // The line (as an editor counts them) of the byte the reader stopped
        // at; a quote left open is only noticed at the end of the file.
        const QByteArrayView seen(bytes->constData() + skip, static_cast<qsizetype>(done));
        const qsizetype line = seen.count('\n') + 1;
        if (error)
            *error = QStringLiteral("%1 is not valid CSV at line %2%3: %4")
                         .arg(path)
                         .arg(line)
                         .arg(done == len ? QStringLiteral(" (end of file)") : QString())
                         .arg(QString::fromUtf8(csv_strerror(csv_error(&parser))));
        // Freed only after csv_error has been read from the parser for the message.
        csv_free(&parser);
        return std::nullopt;
    }
    csv_free(&parser);
    return rows.rows;
}

// Turns each cell of the table, in any row or column, into one card. The part before the first '~'
// is the text and the rest are gif categories: "Never~Party ~x" gives the text "Never" and the
// single category "party", as "x" is too short.
std::optional<SimpleCardsData> SimpleCardsManager::parseOldData(const QString &path, QString *error)
{
    const auto rows = readCsv(path, error);
    if (!rows) return std::nullopt;
    SimpleCardsData data;
    for (const QList<QString> &row : *rows) {
        for (const QString &cell : row) {
            if (cell.isEmpty()) continue;
            const QStringList pieces = cell.split(QLatin1Char('~'));
            // A text of fewer than two characters drops the whole cell, including its categories.
            if (pieces.first().size() < 2) continue;
            SimpleCard card;
            card.text = pieces.first();
            for (qsizetype i = 1; i < pieces.size(); ++i) {
                // The length is tested before trimming. The categories are lowercased and trimmed,
                // while the card text above is kept exactly as it stands.
                if (pieces[i].size() >= 2) card.gifCategories.append(pieces[i].toLower().trimmed());
            }
            data.cards.append(std::move(card));
        }
    }
    return data;
}

bool SimpleCardsManager::LoadOldData(const QString &path, QString *error)
{
    m_device.log().info(QStringLiteral("Loading Old Gif Data"));
    QString why;
    auto data = parseOldData(path, &why);
    if (!data) return fail(why, error);
    // Replaces the whole set. Old tables carry no sub-categories, so that list is empty
    // afterwards.
    m_data = std::move(*data);
    return true;
}

QStringList SimpleCardsManager::CheckForDuplicates()
{
    // The check works on texts alone and only reports; no card is changed or removed.
    const QStringList report = NearDuplicates::Report(GetAllCardsTexts());
    if (!report.isEmpty()) {
        m_device.log().error(QStringLiteral("Duplicates found!"));
        for (const QString &line : report) m_device.log().error(line);
    }
    return report;
}

void SimpleCardsManager::MakeAllStartWithUpperCase()
{
    for (SimpleCard &card : m_data.cards) {
        // Guards the access to the first character below.
        if (card.text.isEmpty()) continue;
        card.text[0] = card.text[0].toUpper();
    }
}

// With useDot, "Hi" becomes "Hi." while "Hi!" and "Hi?" stay. Without it, "Hi." becomes "Hi" but
// "Wait..." keeps its ellipsis.
void SimpleCardsManager::MakeAllEndWithDot(bool useDot)
{
    for (SimpleCard &card : m_data.cards) {
        QString &t = card.text;
        if (useDot) {
            if (!t.endsWith(QLatin1Char('.')) && !t.endsWith(QLatin1Char('!')) && !t.endsWith(QLatin1Char('?')))
                t.append(QLatin1Char('.'));
        } else if (t.endsWith(QLatin1Char('.')) && !t.endsWith(QLatin1String("..."))) {
            t.chop(1);
        }
    }
}

void SimpleCardsManager::AddCard(const SimpleCard &card)
{
    m_data.cards.append(card);
}

bool SimpleCardsManager::RemoveCard(qsizetype index)
{
    // Also catches the -1 that the overload below passes on when indexOf finds no equal card.
    if (index < 0 || index >= m_data.cards.size()) return false;
    m_data.cards.removeAt(index);
    return true;
}

bool SimpleCardsManager::RemoveCard(const SimpleCard &card)
{
    // Removes only the first equal card; further copies stay in the list.
    return RemoveCard(m_data.cards.indexOf(card));
}

bool SimpleCardsManager::AddNewCategory(const QString &name)
{
    // Keeps names added here unique. The comparison is exact, so names that differ only in case
    // count as different.
    if (m_data.subCategories.contains(name)) return false;
    m_data.subCategories.append(name);
    return true;
}

bool SimpleCardsManager::CategoryExists(const QString &name) const
{
    return m_data.subCategories.contains(name);
}

bool SimpleCardsManager::RemoveCategory(const QString &name)
{
    // Changes only the set's own list; cards that carry the name in their subCategories are left
    // as they are.
    return m_data.subCategories.removeOne(name);
}

QList<SimpleCard> SimpleCardsManager::FindCardsWitCategory(const QString &name) const
{
    QList<SimpleCard> out;
    for (const SimpleCard &card : m_data.cards) {
        // An empty name asks for the cards that have no sub-category at all. The result holds
        // copies, so editing them does not change the set.
        if (name.isEmpty() ? card.subCategories.isEmpty() : card.subCategories.contains(name)) out.append(card);
    }
    return out;
}

QStringList SimpleCardsManager::GetAllCardsTexts() const
{
    QStringList texts;
    texts.reserve(m_data.cards.size());
    // One entry per card, empty texts included, so entry i belongs to card i.
    for (const SimpleCard &card : m_data.cards) texts.append(card.text);
    return texts;
}
