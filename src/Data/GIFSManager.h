#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace engine {
class Device;
}

// One sticker of the catalogue: its address (absolute, or relative to the
// configured sticker server), the categories it belongs to and its file size
// in mebibytes (bytes / 1048576, three decimals; 0 when not measured).
struct GIFData {
    QString url;
    QStringList categories;
    float size = 0.0f;

    bool operator==(const GIFData &) const = default;
};

// The sticker catalogue. JSON: {"caregoryList":[...],"gifsList":[{"url":..,
// "categories":[..],"size":..}]}, compact, members in this order (the first
// member's name is spelled as stored files have it).
struct AllGIFS {
    QStringList caregoryList;
    QList<GIFData> gifsList;

    bool operator==(const AllGIFS &) const = default;

    QByteArray toJson() const;
    // Absent members keep their defaults, unknown members are ignored; a
    // parse error, a root that is not an object or a member of the wrong type
    // gives nullopt and, when `error` is given, a one-line reason.
    static std::optional<AllGIFS> fromJson(const QByteArray &json, QString *error = nullptr);
};

// The sticker catalogue of the device and its operations (one per device:
// device.service<GIFSManager>()). The game only picks random stickers; the
// authoring tools edit, save, load and import the catalogue.
//
// Every operation reads the catalogue through allGifs(), so an empty one is
// replaced by the packaged catalogue first. Category names compare exactly, except in the random pick, which matches
// them without regard to case (a name stored with capitals is found too).
class GIFSManager {
public:
    static inline const QString kPackagedCatalogue = QStringLiteral("Stickers");

    explicit GIFSManager(engine::Device &device);

    // The catalogue; while it holds no sticker, a read loads the packaged
    // catalogue in its place first.
    AllGIFS &allGifs();
    void setAllGifs(AllGIFS gifs) { m_data = std::move(gifs); }
    // The catalogue as it is, without the packaged fallback.
    const AllGIFS &current() const { return m_data; }

    // The packaged resource, names kept as stored. False (catalogue kept)
    // when it is missing or unreadable.
    bool ResourcesLoadGIFSData(const QString &name, QString *error = nullptr);
    // A catalogue file; names are lower-cased. No file: nothing changes (and
    // true). An unreadable file keeps the catalogue and returns false.
    bool LoadGIFSData(const QString &path, QString *error = nullptr);
    // Written atomically: a failed save keeps the previous file.
    bool SaveGIFSData(const QString &path, QString *error = nullptr);
    // The older list: one sticker per line, its address, then its
    // categories, separated by commas (see parseOldData).
    bool LoadOldData(const QString &path, QString *error = nullptr);

    bool AddNewCategory(const QString &name);
    bool RemoveCategory(const QString &name);
    bool CategoryExists(const QString &name);
    bool CategoryHasGIFS(const QString &name);
    QList<GIFData> GetAllStickerFromCategory(const QString &name);
    // Pool of every requested category's stickers (a sticker in two of them
    // is in the pool twice), one picked uniformly; empty text, and one error
    // line per name, when the pool is empty. `accept`, when given, keeps only
    // the addresses it accepts in the pool.
    QString GetRandomGIFFromCategory(const QString &name);
    QString GetRandomGIFFromCategory(const QStringList &names, const std::function<bool(const QString &)> &accept = {});
    void AddGIF(const GIFData &gif);
    // Removes the first sticker equal to `gif`; false when there is none.
    bool RemoveGIF(const GIFData &gif);
    bool RemoveGIF(qsizetype index);
    void DebugAllCategories();

    // The import without a device: quotes, lines and columns as the older
    // list writes them (see the .cpp).
    static AllGIFS parseOldData(const QString &text);

private:
    bool fail(const QString &reason, QString *error);
    void lowerCaseNames();
    // Stickers listing `name`; with `anyCase`, listing it in any case.
    template <class F>
    void forEachInCategory(const QString &name, bool anyCase, F &&f);

    engine::Device &m_device;
    AllGIFS m_data;
};
