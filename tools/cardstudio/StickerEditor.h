/*
 * Connects a sticker catalogue to QML through a list model for one category and an editor object
 * with the inspector and size-check state. Both hold a reference to the same GIFSManager, so the
 * model shows the entries as they are when a view asks. The inspector fields describe one sticker
 * at a time and are cleared when it opens or closes. Sizes come from SizeProbe after a delay, and
 * m_setupToken decides whether an answer still belongs to what is on display.
 */
#pragma once

#include "Data/GIFSManager.h"
#include "SizeProbe.h"
#include "WarningWindow.h"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace engine {
class Device;
}

// The stickers of the chosen category, with their stored sizes.
class StickerListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the sticker editor")

public:
    // StickerIndexRole gives the position in the whole catalogue, which is what setup() expects;
    // the view's row number differs once a category leaves stickers out.
    enum Role { UrlRole = Qt::UserRole + 1, SizeTextRole, SizeColorRole, StickerIndexRole };
    StickerListModel(GIFSManager &gifs, QObject *parent) : QAbstractListModel(parent), m_gifs(gifs) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows.size(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Has to be called again after stickers are removed, because the stored indices then point at
    // other entries.
    void setRows(QList<int> rows);
    const QList<int> &rows() const { return m_rows; }

private:
    GIFSManager &m_gifs;
    QList<int> m_rows;
};

// The sticker editor: stickers by category, category operations, loading,
// saving and importing the catalogue, the size check of the whole catalogue,
// and the sticker window ("GIF Inspector") that edits one sticker or, opened
// on none, adds a new one.
class StickerEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the studio")
    Q_PROPERTY(QStringList categoryItems READ categoryItems NOTIFY listChanged)
    Q_PROPERTY(int categoryIndex READ categoryIndex WRITE setCategoryIndex NOTIFY listChanged)
    Q_PROPERTY(QString gifsCounter READ gifsCounter NOTIFY listChanged)
    Q_PROPERTY(StickerListModel *gifs READ gifs CONSTANT)
    Q_PROPERTY(bool progressVisible READ progressVisible NOTIFY progressChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    Q_PROPERTY(QString serverBase READ serverBase WRITE setServerBase NOTIFY serverBaseChanged)
    Q_PROPERTY(bool inspectorOpen READ inspectorOpen NOTIFY inspectorChanged)
    Q_PROPERTY(bool addMode READ addMode NOTIFY inspectorChanged)
    Q_PROPERTY(QString linkText READ linkText NOTIFY inspectorChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY inspectorChanged)
    Q_PROPERTY(QColor sizeColor READ sizeColor NOTIFY inspectorChanged)
    Q_PROPERTY(QVariantList toggles READ toggles NOTIFY inspectorChanged)
    Q_PROPERTY(bool finalizeEnabled READ finalizeEnabled NOTIFY inspectorChanged)
    Q_PROPERTY(QString previewUrl READ previewUrl NOTIFY inspectorChanged)
    Q_PROPERTY(bool dirty READ dirty NOTIFY fileChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY fileChanged)
    Q_PROPERTY(WarningWindow *warning READ warning CONSTANT)

public:
    static inline const QString kInspectorWindow = QStringLiteral("GIF Inspector");
    // Compared with == on purpose: measured sizes are rounded to three decimals, so a matching
    // file yields this very float and not just a close one.
    static constexpr float kCorruptedSize = 0.228f;
    // Upper limit on the size-check requests open at once, since a batch starts only after the one
    // before it has been answered.
    static constexpr int kBatch = 100;

    explicit StickerEditor(engine::Device &device, QObject *parent = nullptr);

    Q_INVOKABLE void LoadedNewFiles();
    Q_INVOKABLE void addCategory(const QString &name);
    Q_INVOKABLE void removeCategory(const QString &name);
    Q_INVOKABLE bool saveFile(const QString &path);
    Q_INVOKABLE bool loadFile(const QString &path);
    Q_INVOKABLE bool loadOld(const QString &path);
    Q_INVOKABLE void checkAllGifsSizes();

    // Sticker window: a sticker of the catalogue, or -1 for a new one.
    Q_INVOKABLE void setup(int index);
    Q_INVOKABLE void endEditLink(const QString &text);
    Q_INVOKABLE void changeSelectedCategory(const QString &name, bool on);
    // A category typed on the add-sticker form, stored as typed.
    Q_INVOKABLE void addCategoryAsTyped(const QString &name);
    Q_INVOKABLE void finalizeGif();
    Q_INVOKABLE void deleteGifButton();
    Q_INVOKABLE void closeInspector();

    QUrl resolve(const QString &address) const;

    // Read straight from the catalogue with no copy in the editor, so a new category shows up as
    // soon as listChanged is emitted.
    QStringList categoryItems() const { return m_gifs.current().caregoryList; }
    int categoryIndex() const { return m_categoryIndex; }
    void setCategoryIndex(int index);
    QString gifsCounter() const { return QString::number(m_model->rowCount()); }
    StickerListModel *gifs() const { return m_model; }
    bool progressVisible() const { return m_progressVisible; }
    QString progressText() const { return m_progressText; }
    QString serverBase() const { return m_base; }
    void setServerBase(const QString &base);
    bool inspectorOpen() const { return m_open; }
    // m_index is also -1 while the inspector is closed, hence the test of m_open.
    bool addMode() const { return m_open && m_index < 0; }
    QString linkText() const { return m_link; }
    QString sizeText() const { return m_sizeText; }
    QColor sizeColor() const { return m_sizeColor; }
    QVariantList toggles() const;
    // A size of 0 means not measured yet or no usable length from the server. Very small files
    // count as 0 too: 524 bytes round to 0.000, while 525 round to 0.001.
    bool finalizeEnabled() const { return !m_link.isEmpty() && !m_selected.isEmpty() && m_sizeNumber != 0.0f; }
    QString previewUrl() const { return m_preview; }
    bool dirty() const { return m_dirty; }
    QString lastError() const { return m_error; }
    WarningWindow *warning() const { return m_warning; }
    SizeProbe &probe() { return *m_probe; }
    GIFSManager &manager() { return m_gifs; }

signals:
    void listChanged();
    void progressChanged();
    void serverBaseChanged();
    void inspectorChanged();
    void fileChanged();
    // Follows each completed check once its question, if there is one, is answered; the value is 0
    // when nothing was marked or the removal was declined.
    void sizeCheckFinished(int removed);
    void categoryInputCleared();

private:
    void rebuildDropdown();
    void resetScreen();
    void clearInspector();
    void measure(const QString &address, std::function<void(float)> onSize);
    void runBatch(int start, int total);
    void finishSizeCheck();
    void changed();
    bool done(bool ok, const QString &error);

    // The device and the manager are references and are not owned, so both have to outlive the
    // editor. The warning window, model and probe are its QObject children and are deleted with
    // it.
    engine::Device &m_device;
    GIFSManager &m_gifs;
    WarningWindow *m_warning;
    StickerListModel *m_model;
    SizeProbe *m_probe;
    // Index into the catalogue's category list. It can be out of range when that list is empty, so
    // resetScreen() checks it before use.
    int m_categoryIndex = 0;
    QString m_base;

    bool m_progressVisible = false;
    QString m_progressText;
    QList<int> m_toRemove; // catalogue indices found broken by the size check
    // Blocks a second check while replies are pending; it is cleared before the removal question
    // appears.
    bool m_checking = false;

    bool m_open = false;
    // Catalogue index of the sticker in the inspector, or -1 for a new sticker and while closed.
    int m_index = -1;
    // Goes up whenever the inspector is cleared or another address is entered. A reply carrying an
    // older number is ignored.
    quint64 m_setupToken = 0;
    QString m_link;
    QString m_sizeText;
    QColor m_sizeColor = Qt::white;
    // The last size measured in this inspector session, not the stored one; finalizeGif() saves it
    // with a new sticker.
    float m_sizeNumber = 0.0f;
    QStringList m_selected;
    // Stays empty for an existing sticker until its measurement succeeds or a link is entered.
    QString m_preview;

    bool m_dirty = false;
    QString m_error;
};
