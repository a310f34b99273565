/*
 * Edits a sticker catalogue held by the shared GIFSManager: it filters stickers by category, edits
 * or adds one in an inspector, and measures their sizes over the network. The list model stores
 * only catalogue indices and reads the entries on demand, so edits that change membership or
 * positions are followed by resetScreen(). Changes to the catalogue go through changed(), which
 * marks it unsaved. Network replies and dialog answers arrive later, when the catalogue or the
 * inspector may have moved on, so they compare addresses, entries or a token before they write.
 */
#include "StickerEditor.h"

#include "Stickers/StickerStore.h"
#include "engine/core/Device.h"

#include <QPointer>

namespace {

QString boolText(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

QVariant StickerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    // Translates the view row into a catalogue index. value() returns a default entry if that
    // index is past the end, so rows that are out of date for a moment do not read out of bounds.
    const int i = m_rows[index.row()];
    const GIFData g = m_gifs.current().gifsList.value(i);
    switch (role) {
    case Qt::DisplayRole:
    case UrlRole:
        return g.url;
    case SizeTextRole:
        return g.size == 0.0f ? QStringLiteral("?") : SizeProbe::sizeText(g.size);
    case SizeColorRole:
        return SizeProbe::sizeColor(g.size);
    case StickerIndexRole:
        return i;
    default:
        return {};
    }
}

QHash<int, QByteArray> StickerListModel::roleNames() const
{
    return {
        {UrlRole, "url"}, {SizeTextRole, "sizeText"}, {SizeColorRole, "sizeColor"}, {StickerIndexRole, "stickerIndex"}};
}

void StickerListModel::setRows(QList<int> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Members are initialised in the order the class declares them: m_gifs has to come before m_model,
// whose constructor takes it.
StickerEditor::StickerEditor(engine::Device &device, QObject *parent)
    : QObject(parent), m_device(device), m_gifs(device.service<GIFSManager>()), m_warning(new WarningWindow(this)),
      m_model(new StickerListModel(m_gifs, this)),
      m_probe(new SizeProbe([&device](const QString &line) { device.log().error(line); }, this))
{
    m_base = device.service<StickerStore>().baseUrl().toString();
    const AllGIFS &all = m_gifs.allGifs();
    // The manager is a shared service and may already hold a catalogue, in which case the list is
    // filled at once.
    if (!all.gifsList.isEmpty() || !all.caregoryList.isEmpty()) LoadedNewFiles();
}

void StickerEditor::setServerBase(const QString &base)
{
    if (base == m_base) return;
    m_base = base;
    emit serverBaseChanged();
}

QUrl StickerEditor::resolve(const QString &address) const
{
    const QUrl url(address);
    if (!url.isRelative() || m_base.isEmpty()) return url;
    QUrl base(m_base);
    // Without the final slash, URL resolution replaces the last path segment: base path /stickers
    // and cat.gif would give /cat.gif instead of /stickers/cat.gif.
    if (!base.path().endsWith(QLatin1Char('/'))) base.setPath(base.path() + QLatin1Char('/'));
    return base.resolved(url);
}

// Stores or clears the error and passes ok through, so callers can return its result directly. It
// emits fileChanged, so m_dirty has to be set before the call.
bool StickerEditor::done(bool ok, const QString &error)
{
    m_error = ok ? QString() : error;
    emit fileChanged();
    return ok;
}

void StickerEditor::changed()
{
    m_dirty = true;
    emit fileChanged();
}

void StickerEditor::LoadedNewFiles()
{
    m_device.log().info(QStringLiteral("LoadedNewFiles"));
    rebuildDropdown();
    resetScreen();
}

// Goes back to the first category but leaves the rows alone; callers run resetScreen() next so
// that the rows match the new index.
void StickerEditor::rebuildDropdown()
{
    m_categoryIndex = 0;
    emit listChanged();
}

void StickerEditor::setCategoryIndex(int index)
{
    // The range check also turns down the -1 a combo box reports when nothing is selected.
    if (index == m_categoryIndex || index < 0 || index >= m_gifs.current().caregoryList.size()) return;
    m_categoryIndex = index;
    resetScreen();
}

// Collects the catalogue indices of the stickers in the chosen category. With no valid category,
// as in an empty catalogue, the list becomes empty.
void StickerEditor::resetScreen()
{
    QList<int> rows;
    const AllGIFS &all = m_gifs.current();
    if (m_categoryIndex >= 0 && m_categoryIndex < all.caregoryList.size()) {
        const QString name = all.caregoryList[m_categoryIndex];
        for (int i = 0; i < all.gifsList.size(); ++i) {
            if (all.gifsList[i].categories.contains(name)) rows.append(i);
        }
    }
    m_model->setRows(std::move(rows));
    emit listChanged();
}

void StickerEditor::addCategory(const QString &typed)
{
    if (typed.isEmpty()) return;
    // The name is stored in lower case. The catalogue is marked unsaved only if the manager
    // reports that it added the category, but the view returns to the first category either way.
    if (m_gifs.AddNewCategory(typed.toLower())) changed();
    rebuildDropdown();
    resetScreen();
}

void StickerEditor::removeCategory(const QString &typed)
{
    if (typed.isEmpty()) return;
    const QString name = typed.toLower();
    if (m_gifs.CategoryHasGIFS(name)) {
        m_warning->show(name + QStringLiteral(" has GIFS"), QStringLiteral("Remove them before attempting to exclude."),
                        false);
        return;
    }
    if (!m_gifs.CategoryExists(name)) {
        m_warning->show(name + QStringLiteral(" does't exist"),
                        QStringLiteral("You are attempting to exclude a category that does not exist. Misspelled?"),
                        false);
        return;
    }
    // Nothing is removed here: the work sits in the callback, which captures the name by value
    // because this method has returned by the time it runs.
    m_warning->show(QStringLiteral("Deleting Category ") + name,
                    QStringLiteral("Are you sure you want to delete the category ") + name + QStringLiteral("?"), true,
                    [this, name]() {
                        m_gifs.RemoveCategory(name);
                        changed();
                        emit categoryInputCleared();
                        rebuildDropdown();
                        resetScreen();
                    });
}

bool StickerEditor::saveFile(const QString &path)
{
    QString why;
    if (!m_gifs.SaveGIFSData(path, &why)) return done(false, why);
    m_dirty = false;
    return done(true, {});
}

bool StickerEditor::loadFile(const QString &path)
{
    QString why;
    if (!m_gifs.LoadGIFSData(path, &why)) return done(false, why);
    m_dirty = false;
    // The inspector refers to a sticker by its index in the old catalogue, so it is closed before
    // the new one is shown.
    closeInspector();
    LoadedNewFiles();
    return done(true, {});
}

bool StickerEditor::loadOld(const QString &path)
{
    QString why;
    if (!m_gifs.LoadOldData(path, &why)) return done(false, why);
    // Imported data counts as unsaved, unlike data read by loadFile().
    m_dirty = true;
    closeInspector();
    LoadedNewFiles();
    return done(true, {});
}

void StickerEditor::checkAllGifsSizes()
{
    if (m_checking) return;
    m_checking = true;
    m_toRemove.clear();
    m_progressVisible = true;
    m_progressText.clear();
    emit progressChanged();
    // The total is fixed here, so stickers added during the check are not measured. An empty
    // catalogue goes straight to finishSizeCheck().
    runBatch(0, static_cast<int>(m_gifs.allGifs().gifsList.size()));
}

// Sends one batch of requests and lets its last reply start the next. With 250 stickers the
// batches are 0-99, 100-199 and 200-249, and the call with start 250 ends the check.
void StickerEditor::runBatch(int start, int total)
{
    if (start >= total) {
        finishSizeCheck();
        return;
    }
    const int end = std::min(total, start + kBatch);
    // Shared by the callbacks of this batch and set to its full size before the first request, so
    // it reaches zero only when each of them has answered, failures included.
    auto waiting = std::make_shared<int>(end - start);
    QPointer<StickerEditor> self(this);
    for (int i = start; i < end; ++i) {
        const QString url = m_gifs.current().gifsList.value(i).url;
        m_probe->measure(resolve(url), [self, i, url, waiting, end, total](bool ok, float size) {
            if (!self) return;
            QList<GIFData> &list = self->m_gifs.allGifs().gifsList;
            // The list may have changed while the request was out, so the result is used only if
            // the same address still sits at this index.
            if (ok && i < list.size() && list[i].url == url) {
                if (list[i].size != size) self->changed();
                list[i].size = size;
                if (size == kCorruptedSize) self->m_toRemove.append(i);
            }
            if (--*waiting == 0) self->runBatch(end, total);
        });
        // Counts requests sent, not answers received: the text reaches 100/250 as soon as the
        // first batch is out.
        m_progressText = QStringLiteral("Checking: %1/%2").arg(i + 1).arg(total);
        emit progressChanged();
    }
}

void StickerEditor::finishSizeCheck()
{
    m_checking = false;
    m_progressVisible = false;
    emit progressChanged();
    resetScreen();
    if (m_toRemove.isEmpty()) {
        emit sizeCheckFinished(0);
        return;
    }
    // A good sticker can round to the same size as the known corrupted one
    // (any file of 238,552 to 239,599 bytes does), so the author sees the
    // list and decides.
    std::sort(m_toRemove.begin(), m_toRemove.end());
    QStringList urls;
    for (int i : std::as_const(m_toRemove)) urls.append(m_gifs.current().gifsList.value(i).url);
    // The dialog callback works on its own copy, so a later check can refill m_toRemove without
    // changing what this question is about.
    const QList<int> marked = m_toRemove;
    m_toRemove.clear();
    m_warning->show(
        QStringLiteral("Warning"),
        QStringLiteral("%1 stickers have the size of a known corrupted GIF (0.228 MiB), which good stickers can have "
                       "too:\n%2\nRemove them?")
            .arg(marked.size())
            .arg(urls.join(QLatin1Char('\n'))),
        true,
        [this, marked, urls]() {
            QList<GIFData> &list = m_gifs.allGifs().gifsList;
            int removed = 0;
            // Goes from the highest index down, which is why the list was sorted: with 3 and 7
            // marked, removing 7 first leaves 3 in place, while the reverse order would move 7 to
            // 6.
            for (auto it = marked.crbegin(); it != marked.crend(); ++it) {
                if (*it < list.size() && urls.contains(list[*it].url)) {
                    list.removeAt(*it);
                    ++removed;
                }
            }
            changed();
            closeInspector();
            resetScreen();
            m_warning->show(QStringLiteral("Warning"),
                            QStringLiteral("{0} where removed because they had the same size as a corrupted GIF")
                                .replace(QStringLiteral("{0}"), QString::number(removed)),
                            false);
            emit sizeCheckFinished(removed);
        },
        [this]() { emit sizeCheckFinished(0); });
}

void StickerEditor::clearInspector()
{
    m_selected.clear();
    m_link.clear();
    m_sizeText = QStringLiteral("Size: ?");
    m_sizeColor = Qt::white;
    m_sizeNumber = 0.0f;
    m_preview.clear();
    // Makes replies still on their way to the previous inspector contents count as outdated.
    // Emitting inspectorChanged is left to the caller.
    ++m_setupToken;
}

void StickerEditor::measure(const QString &address, std::function<void(float)> onSize)
{
    // Remembers which inspector state asked. The reply is dropped if the token has moved on since,
    // or if the request failed, and the displayed size then stays as it is. Callers therefore
    // raise the token before calling, never after.
    const quint64 token = m_setupToken;
    QPointer<StickerEditor> self(this);
    m_probe->measure(resolve(address), [self, token, onSize = std::move(onSize)](bool ok, float size) {
        if (!self || token != self->m_setupToken || !ok) return;
        onSize(size);
        emit self->inspectorChanged();
    });
}

void StickerEditor::setup(int index)
{
    m_device.log().info(QStringLiteral("Setup"));
    clearInspector();
    const QList<GIFData> &list = m_gifs.allGifs().gifsList;
    // An index outside the catalogue opens the form for a new sticker, just as -1 does.
    m_index = index >= 0 && index < list.size() ? index : -1;
    m_open = true;
    if (m_index >= 0) {
        const GIFData &g = list[m_index];
        m_link = g.url;
        // Shows the stored size until the fresh measurement replaces it. m_sizeNumber stays 0
        // meanwhile, since it holds measured values only.
        if (g.size != 0.0f) {
            m_sizeText = SizeProbe::sizeText(g.size) + QStringLiteral("Mb");
            m_sizeColor = SizeProbe::sizeColor(g.size);
        }
        m_selected = g.categories;
        const int i = m_index;
        const QString url = g.url;
        measure(url, [this, i, url](float size) {
            m_sizeNumber = size;
            m_sizeText = QStringLiteral("Size: ") + SizeProbe::sizeText(size) + QStringLiteral("Mb");
            m_sizeColor = SizeProbe::sizeColor(size);
            QList<GIFData> &all = m_gifs.allGifs().gifsList;
            // The inspector may still be open after the catalogue changed, so the address is
            // compared before the size is written back.
            if (i < all.size() && all[i].url == url) {
                if (all[i].size != size) changed();
                all[i].size = size;
            }
            m_preview = url;
        });
    } else {
        m_sizeText = QStringLiteral("? mb");
    }
    m_device.log().info(QStringLiteral("CreateCategoriesUI"));
    emit inspectorChanged();
}

QVariantList StickerEditor::toggles() const
{
    QVariantList out;
    for (const QString &n : m_gifs.current().caregoryList) {
        out.append(QVariantMap{{QStringLiteral("name"), n}, {QStringLiteral("on"), m_selected.contains(n)}});
    }
    return out;
}

void StickerEditor::endEditLink(const QString &text)
{
    if (!m_open) return;
    const bool adding = m_index < 0;
    // Only a new sticker takes over the typed address. For an existing one the text changes the
    // preview and the displayed size, and the catalogue entry keeps its address.
    if (adding) m_link = text;
    m_preview = text;
    ++m_setupToken;
    measure(text, [this, adding](float size) {
        m_sizeNumber = size;
        m_sizeColor = SizeProbe::sizeColor(size);
        m_sizeText = adding ? SizeProbe::sizeText(size) + QStringLiteral("mb")
                            : QStringLiteral("Size: ") + SizeProbe::sizeText(size) + QStringLiteral("Mb");
    });
    emit inspectorChanged();
}

void StickerEditor::changeSelectedCategory(const QString &name, bool on)
{
    if (!m_open) return;
    m_device.log().info(QStringLiteral("ChangeSelectedCategory:%1 - %2").arg(name, boolText(on)));
    if (on) {
        if (!m_selected.contains(name)) m_selected.append(name);
    } else {
        m_selected.removeAll(name);
    }
    if (m_index >= 0) {
        QList<GIFData> &list = m_gifs.allGifs().gifsList;
        if (m_index < list.size()) {
            // An existing sticker is updated at once, with no confirming step. The rows are
            // rebuilt because it may just have left the category on display. For a new sticker the
            // ticks stay in m_selected until finalizeGif().
            list[m_index].categories = m_selected;
            changed();
            resetScreen();
        }
    }
    emit inspectorChanged();
}

void StickerEditor::addCategoryAsTyped(const QString &name)
{
    if (name.isEmpty()) return;
    if (m_gifs.AddNewCategory(name)) changed();
    // The ticks are cleared even if the category was already there. A stored sticker keeps its
    // categories, as only m_selected is touched.
    m_selected.clear();
    emit listChanged();
    emit inspectorChanged();
}

void StickerEditor::finalizeGif()
{
    if (!m_open || !finalizeEnabled()) return;
    m_gifs.AddGIF(GIFData{m_link, m_selected, m_sizeNumber});
    changed();
    resetScreen();
    // Comes last because closing clears the link, categories and size that AddGIF() is given.
    closeInspector();
}

void StickerEditor::deleteGifButton()
{
    if (!m_open || m_index < 0) return;
    const int index = m_index;
    // A copy, so the callback can tell whether the same entry still sits at this index when the
    // answer comes.
    const GIFData gif = m_gifs.allGifs().gifsList.value(index);
    m_warning->show(QStringLiteral("Warning!"),
                    QStringLiteral("This will delete the gif and all related data!\nDo you want to continue?"), true,
                    [this, index, gif]() {
                        // That very entry (an equal one may sit elsewhere in the list).
                        if (m_gifs.current().gifsList.value(index) == gif) {
                            m_gifs.RemoveGIF(index);
                        } else {
                            m_gifs.RemoveGIF(gif);
                        }
                        changed();
                        closeInspector();
                        resetScreen();
                    });
}

void StickerEditor::closeInspector()
{
    if (!m_open) return;
    m_open = false;
    m_index = -1;
    clearInspector();
    emit inspectorChanged();
}
