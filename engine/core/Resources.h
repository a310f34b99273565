#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace engine {

// Packaged read-only resources, looked up by name without extension
// ("NHIE/friends_PRT" finds "NHIE/friends_PRT.json", "Languages/PRT" finds
// "Languages/PRT.txt"), and packaged streaming files looked up by relative
// path ("Gifs/loading.gif").
//
// Roots are searched in order; the app uses the Qt resource roots
// ":/packaged" and ":/streaming", tests may put a folder of their own first.
class Resources {
public:
    Resources();

    void setPackagedRoots(QStringList roots);
    void prependPackagedRoot(const QString &root);
    void setStreamingRoots(QStringList roots);
    void prependStreamingRoot(const QString &root);

    // Full path of the packaged resource, or nullopt when none exists.
    std::optional<QString> find(const QString &name) const;
    // The bytes of the packaged resource, or nullopt when none exists or it
    // cannot be read.
    std::optional<QByteArray> load(const QString &name) const;
    std::optional<QString> loadText(const QString &name) const;
    bool exists(const QString &name) const { return find(name).has_value(); }

    // A URL for a packaged resource (for QML images), empty when missing.
    QString url(const QString &name) const;

    std::optional<QString> streamingPath(const QString &relativePath) const;
    QString streamingUrl(const QString &relativePath) const;

    static QString toUrl(const QString &path);

private:
    QStringList m_packaged;
    QStringList m_streaming;
    mutable QHash<QString, QString> m_cache;
};

} // namespace engine
