/*
 * Holds one sticker catalogue in memory, converts it to and from JSON, and answers queries by
 * scanning its lists. File and resource loads parse into a separate value and move it into m_data
 * only on success. Queries and edits go through allGifs(), which may swap in the packaged
 * catalogue first, whereas saving and importing use m_data directly. Categories and stickers are
 * tied by text alone: nothing checks that a sticker's categories appear in caregoryList. Failed
 * loads and saves end in fail(), whose false the caller returns.
 */
#include "Data/GIFSManager.h"

#include "Data/JsonText.h"
#include "engine/core/Device.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <charconv>

namespace {

// An absent member is a success that leaves `out` untouched, but a JSON null is not an array and
// fails. After a failure `out` may hold the items read so far, so the caller has to drop it.
bool readStrings(const QJsonObject &o, const QString &key, QStringList &out, QString &why)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined()) return true;
    if (!v.isArray()) {
        why = QStringLiteral("\"%1\" is not an array").arg(key);
        return false;
    }
    out.clear();
    for (const QJsonValue &item : v.toArray()) {
        if (!item.isString()) {
            why = QStringLiteral("\"%1\" holds something that is not a text").arg(key);
            return false;
        }
        out.append(item.toString());
    }
    return true;
}

// The shortest text that reads back as the same 32-bit float.
QByteArray floatText(float f)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    // to_chars writes no terminating zero, so the length comes from the end pointer. For example
    // 0.1f gives "0.1", where widening it to double first would give 0.10000000149011612.
    return QByteArray(buf, static_cast<qsizetype>(r.ptr - buf));
}

} // namespace

// The text is put together by hand because a QJsonObject keeps its keys sorted and would write
// "categories" before "url", breaking the fixed member order.
QByteArray AllGIFS::toJson() const
{
    QByteArray out;
    // Only a guess at the final size to limit reallocations: ten stickers reserve 64 + 10 * 80 =
    // 864 bytes, and longer text still grows the buffer.
    out.reserve(64 + gifsList.size() * 80);
    out.append("{\"caregoryList\":");
    out.append(JsonText::stringArray(caregoryList));
    out.append(",\"gifsList\":[");
    for (qsizetype i = 0; i < gifsList.size(); ++i) {
        const GIFData &g = gifsList[i];
        if (i) out.append(',');
        out.append("{\"url\":");
        JsonText::appendString(out, g.url);
        out.append(",\"categories\":");
        out.append(JsonText::stringArray(g.categories));
        out.append(",\"size\":");
        out.append(floatText(g.size));
        out.append('}');
    }
    out.append("]}");
    return out;
}

std::optional<AllGIFS> AllGIFS::fromJson(const QByteArray &json, QString *error)
{
    QString why;
    // Returning through this helper fills the optional error text and gives nullopt in one step,
    // so the partly filled `out` never leaves the function.
    const auto failed = [&](const QString &reason) -> std::optional<AllGIFS> {
        if (error) *error = reason;
        return std::nullopt;
    };
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        return failed(QStringLiteral("%1 at offset %2").arg(pe.errorString()).arg(pe.offset));
    }
    if (!doc.isObject()) return failed(QStringLiteral("the root is not an object"));
    const QJsonObject root = doc.object();
    AllGIFS out;
    if (!readStrings(root, QStringLiteral("caregoryList"), out.caregoryList, why)) return failed(why);
    const QJsonValue list = root.value(QStringLiteral("gifsList"));
    if (!list.isUndefined()) {
        if (!list.isArray()) return failed(QStringLiteral("\"gifsList\" is not an array"));
        for (const QJsonValue &item : list.toArray()) {
            if (!item.isObject()) return failed(QStringLiteral("a sticker is not an object"));
            const QJsonObject o = item.toObject();
            GIFData g;
            const QJsonValue url = o.value(QStringLiteral("url"));
            // A null address counts as absent and leaves the url empty. The size below has no such
            // allowance: a null there is refused as not a number.
            if (!url.isUndefined() && !url.isNull()) {
                if (!url.isString()) return failed(QStringLiteral("a sticker's \"url\" is not a text"));
                g.url = url.toString();
            }
            if (!readStrings(o, QStringLiteral("categories"), g.categories, why)) return failed(why);
            const QJsonValue size = o.value(QStringLiteral("size"));
            if (!size.isUndefined()) {
                if (!size.isDouble()) return failed(QStringLiteral("a sticker's \"size\" is not a number"));
                g.size = static_cast<float>(size.toDouble());
            }
            out.gifsList.append(std::move(g));
        }
    }
    return out;
}

GIFSManager::GIFSManager(engine::Device &device) : m_device(device) {}

// Logs the reason even when the caller passed no error pointer, so failures inside allGifs() still
// show up in the log.
bool GIFSManager::fail(const QString &reason, QString *error)
{
    m_device.log().error(reason);
    if (error) *error = reason;
    return false;
}

AllGIFS &GIFSManager::allGifs()
{
    // The test looks at stickers only, so a catalogue with categories but no stickers is replaced
    // as a whole. If the packaged load fails, the catalogue is returned as it was, and the next
    // call tries again and logs again.
    if (m_data.gifsList.isEmpty()) {
        ResourcesLoadGIFSData(kPackagedCatalogue);
    }
    return m_data;
}

bool GIFSManager::ResourcesLoadGIFSData(const QString &name, QString *error)
{
    const auto bytes = m_device.resources().load(name);
    if (!bytes) return fail(QStringLiteral("no packaged sticker catalogue ") + name, error);
    QString why;
    auto data = AllGIFS::fromJson(*bytes, &why);
    if (!data) return fail(QStringLiteral("packaged sticker catalogue %1 is unreadable: %2").arg(name, why), error);
    m_data = std::move(*data);
    return true;
}

bool GIFSManager::LoadGIFSData(const QString &path, QString *error)
{
    m_device.log().info(QStringLiteral("Loading Gif Data"));
    // This comes before opening the file because a file that does not exist yet is no error, while
    // one that exists and cannot be opened is.
    if (!QFileInfo::exists(path)) return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()), error);
    }
    QString why;
    auto data = AllGIFS::fromJson(f.readAll(), &why);
    if (!data) return fail(QStringLiteral("%1 is not a sticker catalogue: %2").arg(path, why), error);
    m_data = std::move(*data);
    // The packaged load skips this step, so exact lookups by a lower-case name can succeed after a
    // file load and miss on packaged data.
    lowerCaseNames();
    return true;
}

bool GIFSManager::SaveGIFSData(const QString &path, QString *error)
{
    m_device.log().info(QStringLiteral("Saving Gif Data"));
    // Takes m_data as it stands, so an empty catalogue is written as two empty lists and not as
    // the packaged stickers.
    const QByteArray bytes = m_data.toJson();
    QSaveFile f(path);
    // The target is replaced only by commit(), so a failed open or a short write ends the chain
    // before the old file is touched.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        const QString why = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        f.cancelWriting();
        return fail(why, error);
    }
    return true;
}

AllGIFS GIFSManager::parseOldData(const QString &source)
{
    // A doubled quote stands for one quote character; single quotes only
    // group text (they do not protect commas); a vertical bar in the data
    // becomes a quote as well.
    QString text = source;
    // The order of these three steps matters: doubled quotes are parked as bars, the remaining
    // single quotes are dropped, then the bars become quotes. The column "Say ""hi""" thus turns
    // into Say "hi".
    text.replace(QStringLiteral("\"\""), QStringLiteral("|"));
    text.remove(QLatin1Char('"'));
    text.replace(QLatin1Char('|'), QLatin1Char('"'));

    AllGIFS out;
    // Every line is a sticker, the first and an empty last one included;
    // carriage returns stay part of the text.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList columns = line.split(QLatin1Char(','));
        GIFData gif;
        gif.url = columns.value(0);
        for (qsizetype i = 1; i < columns.size(); ++i) {
            // Length is measured before trimming, so a lone carriage return or single letter is
            // skipped. The line "a.gif, Cats ,x" gives the address a.gif and the one category
            // cats.
            if (columns[i].size() < 2) continue;
            const QString name = columns[i].toLower().trimmed();
            if (!out.caregoryList.contains(name)) out.caregoryList.append(name);
            gif.categories.append(name);
        }
        out.gifsList.append(std::move(gif));
    }
    return out;
}

bool GIFSManager::LoadOldData(const QString &path, QString *error)
{
    m_device.log().info(QStringLiteral("Loading Old Gif Data"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()), error);
    }
    // The import replaces the held catalogue and does not merge with it. Unlike LoadGIFSData, a
    // file that does not exist is an error here.
    m_data = parseOldData(QString::fromUtf8(f.readAll()));
    return true;
}

void GIFSManager::lowerCaseNames()
{
    for (QString &name : m_data.caregoryList) name = name.toLower();
    for (GIFData &g : m_data.gifsList) {
        for (QString &name : g.categories) name = name.toLower();
    }
}

bool GIFSManager::AddNewCategory(const QString &name)
{
    AllGIFS &all = allGifs();
    if (all.caregoryList.contains(name)) return false;
    all.caregoryList.append(name);
    return true;
}

bool GIFSManager::RemoveCategory(const QString &name)
{
    // A category still listed by a sticker is kept. Otherwise the result is true, even when the
    // name was not in the list.
    if (CategoryHasGIFS(name)) return false;
    allGifs().caregoryList.removeAll(name);
    return true;
}

bool GIFSManager::CategoryExists(const QString &name)
{
    return allGifs().caregoryList.contains(name);
}

bool GIFSManager::CategoryHasGIFS(const QString &name)
{
    const AllGIFS &all = allGifs();
    return std::any_of(all.gifsList.cbegin(), all.gifsList.cend(),
                       [&](const GIFData &g) { return g.categories.contains(name); });
}

template <class F>
void GIFSManager::forEachInCategory(const QString &name, bool anyCase, F &&f)
{
    const Qt::CaseSensitivity cs = anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // as_const keeps the loop from detaching the list. The callback receives references into the
    // catalogue itself, so it must not add or remove stickers.
    for (const GIFData &g : std::as_const(allGifs().gifsList)) {
        if (g.categories.contains(name, cs)) f(g);
    }
}

QList<GIFData> GIFSManager::GetAllStickerFromCategory(const QString &name)
{
    QList<GIFData> out;
    forEachInCategory(name, false, [&](const GIFData &g) { out.append(g); });
    return out;
}

QString GIFSManager::GetRandomGIFFromCategory(const QString &name)
{
    return GetRandomGIFFromCategory(QStringList{name});
}

QString GIFSManager::GetRandomGIFFromCategory(const QStringList &names,
                                              const std::function<bool(const QString &)> &accept)
{
    // Any packaged fallback happens before pointers are collected. The pool points into the
    // catalogue's own list, so `accept` must not change the catalogue.
    allGifs();
    // The pick asks for names in lower case; names stored with capitals
    // (added as typed in the editor, or kept from the packaged file) must
    // still be found, so the match ignores case.
    QList<const GIFData *> pool;
    for (const QString &name : names) {
        forEachInCategory(name.toLower(), true, [&](const GIFData &g) {
            // With two names, a sticker in both and another in just one give a pool of three
            // entries, so the first is picked two times in three.
            if (!accept || accept(g.url)) pool.append(&g);
        });
    }
    if (pool.isEmpty()) {
        for (const QString &name : names) {
            m_device.log().error(name);
        }
        return QString();
    }
    // The result is used directly as an index, so range() has to leave its upper bound out.
    const int i = m_device.random().range(0, static_cast<int>(pool.size()));
    return pool[i]->url;
}

void GIFSManager::AddGIF(const GIFData &gif)
{
    allGifs().gifsList.append(gif);
}

bool GIFSManager::RemoveGIF(const GIFData &gif)
{
    const qsizetype i = allGifs().gifsList.indexOf(gif);
    // indexOf gives -1 when nothing matches, which the index overload turns into false.
    return RemoveGIF(i);
}

bool GIFSManager::RemoveGIF(qsizetype index)
{
    AllGIFS &all = allGifs();
    if (index < 0 || index >= all.gifsList.size()) return false;
    all.gifsList.removeAt(index);
    return true;
}

void GIFSManager::DebugAllCategories()
{
    const AllGIFS &all = allGifs();
    m_device.log().info(QString::number(all.gifsList.size()));
    for (const QString &name : all.caregoryList) {
        m_device.log().info(name);
    }
}
