/*
 * Turns resource names into file paths by trying a list of root folders in order, then offers the
 * result as bytes, text or a URL. Packaged names go through find(), which tries known extensions
 * and remembers each hit in m_cache. Streaming paths already carry their extension and are looked
 * up on disk at every call.
 */
#include "Resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace engine {

namespace {
// The order decides between files that share a name: with a.json and a.png in one root, "a" gives
// a.json. Roots rank above extensions, so a.png in the first root beats a.json in the second.
const char *const kExtensions[] = {".json", ".txt", ".svg", ".png", ".jpg", ".csv",
                                   ".wav",  ".gif", ".qml", ".ttf", ".otf", ".webm"};
}

Resources::Resources() : m_packaged{QStringLiteral(":/packaged")}, m_streaming{QStringLiteral(":/streaming")} {}

void Resources::setPackagedRoots(QStringList roots)
{
    m_packaged = std::move(roots);
    // Cached paths came from the old roots and would otherwise keep winning.
    m_cache.clear();
}

void Resources::prependPackagedRoot(const QString &root)
{
    m_packaged.prepend(root);
    m_cache.clear();
}

void Resources::setStreamingRoots(QStringList roots)
{
    m_streaming = std::move(roots);
}

void Resources::prependStreamingRoot(const QString &root)
{
    m_streaming.prepend(root);
}

std::optional<QString> Resources::find(const QString &name) const
{
    // Two dots in a row anywhere in the name are refused, so even "a..b" finds nothing.
    if (name.isEmpty() || name.contains(QLatin1String(".."))) {
        return std::nullopt;
    }
    if (const auto it = m_cache.constFind(name); it != m_cache.constEnd()) {
        return *it;
    }
    for (const QString &root : m_packaged) {
        const QString base = root + QLatin1Char('/') + name;
        for (const char *ext : kExtensions) {
            const QString candidate = base + QLatin1String(ext);
            if (QFileInfo(candidate).isFile()) {
                m_cache.insert(name, candidate);
                return candidate;
            }
        }
        // The name as given comes last, for callers that include the extension.
        if (QFileInfo(base).isFile()) {
            m_cache.insert(name, base);
            return base;
        }
    }
    // Misses are not cached, so a file that appears later can still be found.
    return std::nullopt;
}

std::optional<QByteArray> Resources::load(const QString &name) const
{
    const auto path = find(name);
    if (!path) {
        return std::nullopt;
    }
    QFile f(*path);
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // An empty file gives an empty array, not nullopt.
    return f.readAll();
}

std::optional<QString> Resources::loadText(const QString &name) const
{
    const auto bytes = load(name);
    if (!bytes) {
        return std::nullopt;
    }
    return QString::fromUtf8(*bytes);
}

QString Resources::toUrl(const QString &path)
{
    if (path.startsWith(QLatin1String(":/"))) {
        // For example, ":/packaged/a.png" becomes "qrc:/packaged/a.png".
        return QStringLiteral("qrc") + path;
    }
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
}

QString Resources::url(const QString &name) const
{
    const auto path = find(name);
    return path ? toUrl(*path) : QString();
}

std::optional<QString> Resources::streamingPath(const QString &relativePath) const
{
    if (relativePath.isEmpty() || relativePath.contains(QLatin1String(".."))) {
        return std::nullopt;
    }
    for (const QString &root : m_streaming) {
        const QString candidate = root + QLatin1Char('/') + relativePath;
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return std::nullopt;
}

QString Resources::streamingUrl(const QString &relativePath) const
{
    const auto path = streamingPath(relativePath);
    return path ? toUrl(*path) : QString();
}

} // namespace engine
