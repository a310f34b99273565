/*
 * Keeps the state behind the card editing screens: the filtered card list, the one card open for
 * editing, the undo steps and the current file. SimpleCardsManager holds the cards, while the list
 * model holds only positions in them, so showList has to run after cards are added, removed or
 * replaced. An edit calls remember() first to copy the data for undo, then alters it, then calls
 * changed() to mark it unsaved. An existing card is edited in place; a new one stays in m_newCard
 * until finalizeCard adds it. Deletions wait for an answer in the warning window before they touch
 * the data.
 */
#include "CardEditor.h"

#include "Data/GIFSManager.h"
#include "Data/SimpleCardsManager.h"
#include "Utils/LevenshteinDistance.h"
#include "engine/core/Device.h"

#include <algorithm>
#include <numeric>

namespace {

// Most steps that remember() keeps before it drops the oldest. A step holds the whole card data,
// not just the difference.
constexpr qsizetype kUndoDepth = 50;

QString boolText(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

// Makes one entry for each known name. With names A, B and ticked B, C, the result is A off and B
// on; C gets no entry, as it is not a known name.
QVariantList toggles(const QStringList &names, const QStringList &ticked)
{
    QVariantList out;
    out.reserve(names.size());
    for (const QString &n : names)
        out.append(QVariantMap{{QStringLiteral("name"), n}, {QStringLiteral("on"), ticked.contains(n)}});
    return out;
}

} // namespace

QVariant CardListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    // A row is not a card position: with rows {2, 5}, row 1 shows card 5.
    const int card = m_rows[index.row()];
    // value() gives an empty card for a position that no longer exists, so a row left over from
    // before a deletion shows no text instead of reading past the end.
    if (role == TextRole || role == Qt::DisplayRole) return m_data->cards.value(card).text;
    if (role == CardIndexRole) return card;
    return {};
}

QHash<int, QByteArray> CardListModel::roleNames() const
{
    return {{TextRole, "cardText"}, {CardIndexRole, "cardIndex"}};
}

void CardListModel::setRows(QList<int> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Takes a card position, not a row. A card that the filter has left out has no row, so nothing is
// sent for it.
void CardListModel::refreshRow(int cardIndex)
{
    const qsizetype row = m_rows.indexOf(cardIndex);
    if (row >= 0) emit dataChanged(index(static_cast<int>(row)), index(static_cast<int>(row)), {TextRole});
}

// The model is given the address of the manager's data, so it reads edits straight away, but its
// views learn of them only through refreshRow or setRows.
CardEditor::CardEditor(engine::Device &device, QObject *parent)
    : QObject(parent), m_device(device), m_cards(device.service<SimpleCardsManager>()),
      m_gifs(device.service<GIFSManager>()), m_warning(new WarningWindow(this)),
      m_model(new CardListModel(&m_cards.cardsData(), this))
{
    // A database already holding something is listed at once.
    if (!m_cards.cardsData().cards.isEmpty() || !m_cards.cardsData().subCategories.isEmpty()) LoadedNewFiles();
}

SimpleCardsData &CardEditor::data()
{
    return m_cards.cardsData();
}

// Common ending of the file operations: success clears the last error, failure stores the new one,
// and the result is handed back so that callers can return it directly.
bool CardEditor::done(bool ok, const QString &error)
{
    m_error = ok ? QString() : error;
    emit fileChanged();
    return ok;
}

// Has to be called before the data is altered, because it copies the data as it stands.
void CardEditor::remember()
{
    m_undo.append(data());
    if (m_undo.size() > kUndoDepth) m_undo.removeFirst();
}

void CardEditor::changed()
{
    m_dirty = true;
    emit fileChanged();
}

void CardEditor::undo()
{
    if (m_undo.isEmpty()) return;
    // The open card is known only by its position, which may mean another card in the restored
    // data, so it is closed first.
    closeScreen();
    // The step is taken off the list and the present state is not kept, so an undo cannot itself
    // be undone.
    m_cards.setCardsData(m_undo.takeLast());
    m_dirty = true;
    rebuildDropdown();
    showList();
    emit fileChanged();
}

bool CardEditor::loadFile(const QString &path)
{
    QString why;
    if (!m_cards.LoadData(path, &why)) return done(false, why);
    // Reached only once the load has worked; a failed one leaves the undo steps, path and unsaved
    // mark alone. The old steps belong to the previous file and would bring its cards back into
    // this one.
    m_undo.clear();
    m_path = path;
    m_dirty = false;
    closeScreen();
    LoadedNewFiles();
    return done(true, {});
}

bool CardEditor::saveFile(const QString &path)
{
    QString why;
    if (!m_cards.SaveData(path, &why)) return done(false, why);
    m_path = path;
    m_dirty = false;
    return done(true, {});
}

bool CardEditor::saveSpellCheck(const QString &path)
{
    QString why;
    // The error is passed by reference, so done() sees the text written by the save whichever
    // argument is evaluated first. The current path and the unsaved mark stay as they are, since
    // this is not the card file itself.
    return done(m_cards.SaveSpellCheckData(path, &why), why);
}

bool CardEditor::loadSpellCheck(const QString &path)
{
    const SimpleCardsData before = data();
    QString why;
    if (!m_cards.LoadSpellCheckData(path, &why)) return done(false, why);
    // The copy was taken before the load but becomes an undo step only now, so a failed load adds
    // none.
    m_undo.append(before);
    m_dirty = true;
    closeScreen();
    LoadedNewFiles();
    return done(true, {});
}

bool CardEditor::loadOld(const QString &path)
{
    const SimpleCardsData before = data();
    QString why;
    if (!m_cards.LoadOldData(path, &why)) return done(false, why);
    m_undo.append(before);
    // Cards from an old file have no file of their own yet, so the path is emptied; loading
    // spell-checked text keeps it.
    m_path.clear();
    m_dirty = true;
    closeScreen();
    LoadedNewFiles();
    return done(true, {});
}

void CardEditor::checkForDuplicates()
{
    m_report = m_cards.CheckForDuplicates();
    emit reportChanged();
}

void CardEditor::makeAllStartWithUpperCase()
{
    remember();
    m_cards.MakeAllStartWithUpperCase();
    changed();
    rebuildDropdown();
    showList();
}

void CardEditor::makeAllEndWithDot(bool useDots)
{
    remember();
    m_cards.MakeAllEndWithDot(useDots);
    changed();
    rebuildDropdown();
    showList();
}

void CardEditor::LoadedNewFiles()
{
    m_device.log().info(QStringLiteral("LoadedNewFiles"));
    rebuildDropdown();
    showList();
}

// Puts "All" at index 0, so the categories start at 1. The filter goes back to "All" because the
// old index could now mean another category. The rows are not rebuilt here; callers run showList
// afterwards.
void CardEditor::rebuildDropdown()
{
    m_categoryItems = QStringList{QStringLiteral("All")} + data().subCategories;
    m_categoryIndex = 0;
    emit listChanged();
}

void CardEditor::setCategoryIndex(int index)
{
    if (index < 0 || index >= m_categoryItems.size() || index == m_categoryIndex) return;
    m_categoryIndex = index;
    showList();
}

void CardEditor::setFindText(const QString &text)
{
    if (text == m_findText) return;
    m_findText = text;
    showList();
}

// Collects the positions of the cards that pass both the category and the search text; a filter
// that is not set lets everything through. The search ignores case.
void CardEditor::showList()
{
    const SimpleCardsData &d = data();
    const QString category = m_categoryIndex > 0 ? m_categoryItems.value(m_categoryIndex) : QString();
    QList<int> rows;
    rows.reserve(d.cards.size());
    for (int i = 0; i < d.cards.size(); ++i) {
        const SimpleCard &c = d.cards[i];
        if (m_categoryIndex > 0 && !c.subCategories.contains(category)) continue;
        if (!m_findText.isEmpty() && !c.text.contains(m_findText, Qt::CaseInsensitive)) continue;
        rows.append(i);
    }
    m_model->setRows(std::move(rows));
    emit listChanged();
}

void CardEditor::addCategory(const QString &name)
{
    if (name.isEmpty()) return;
    // The copy has to be made before the attempt. If the manager refuses the name it is taken off
    // again, so undo has no step that changes nothing.
    remember();
    if (m_cards.AddNewCategory(name))
        changed();
    else
        m_undo.removeLast();
    rebuildDropdown();
    showList();
}

void CardEditor::removeCategory(const QString &name)
{
    if (name.isEmpty()) return;
    // Checked before existence, so a name that is still on some card gets this message even if it
    // is missing from the category list.
    if (!m_cards.FindCardsWitCategory(name).isEmpty()) {
        m_warning->show(name + QStringLiteral(" has Cards assosiated with it"),
                        QStringLiteral("Remove them before attempting to exclude."), false);
        return;
    }
    if (!m_cards.CategoryExists(name)) {
        m_warning->show(name + QStringLiteral(" does't exist"),
                        QStringLiteral("You are attempting to exclude a category that does not exist. Misspelled?"),
                        false);
        return;
    }
    m_warning->show(QStringLiteral("Deleting Category ") + name,
                    QStringLiteral("Are you sure you want to delete the category ") + name + QStringLiteral("?"), true,
                    [this, name]() {
                        // Runs only when the question is accepted, so the undo copy shows the data
                        // as it is then. The name is captured by value, since the caller's string
                        // may be gone by that time.
                        remember();
                        m_cards.RemoveCategory(name);
                        changed();
                        rebuildDropdown();
                        showList();
                        emit categoryInputCleared();
                    });
}

void CardEditor::openWindow(const QString &name)
{
    if (m_window == name) return;
    m_window = name;
    emit windowChanged();
}

void CardEditor::clearWindow()
{
    m_input.clear();
    m_selectedCategories.clear();
    m_selectedGIFCategories.clear();
    m_subToggles.clear();
    m_gifToggles.clear();
    m_gifPreviews.clear();
    m_suggestions.clear();
    // Lets the next card that is opened record its own undo step at its first text edit.
    m_editRemembered = false;
    emit suggestionsChanged();
}

// Returns the card in the list, or m_newCard when the position is -1 or out of range. The
// reference must not be kept while cards are added, removed or replaced.
SimpleCard &CardEditor::editedCard()
{
    if (m_cardIndex >= 0 && m_cardIndex < data().cards.size()) return data().cards[m_cardIndex];
    return m_newCard;
}

void CardEditor::setup(int index)
{
    m_device.log().info(QStringLiteral("Setup"));
    clearWindow();
    // With three cards, 0 to 2 open an existing one; 3 or -1 starts a new one.
    m_cardIndex = index >= 0 && index < data().cards.size() ? index : -1;
    m_open = true;
    openWindow(kCardWindow);
    // An existing card is its own closest match, so the first suggestion is shown only for a new
    // card.
    m_showFirstPrediction = m_cardIndex < 0;
    // Emptied before editedCard() is called, which returns this card when a new one is started.
    m_newCard = SimpleCard{};
    const SimpleCard &card = editedCard();
    m_input = card.text;
    m_selectedCategories = card.subCategories;
    m_selectedGIFCategories = card.gifCategories;
    updatePredictions(m_showFirstPrediction);
    createCategoriesUI();
    createGIFCategoriesUI();
    createGifPreviews();
    emit cardChanged();
}

void CardEditor::createCategoriesUI()
{
    m_device.log().info(QStringLiteral("CreateCategoriesUI"));
    m_subToggles = toggles(data().subCategories, m_selectedCategories);
}

void CardEditor::createGIFCategoriesUI()
{
    m_device.log().info(QStringLiteral("CreateGIFCategoriesUI"));
    m_gifToggles = toggles(m_gifs.allGifs().caregoryList, m_selectedGIFCategories);
}

void CardEditor::createGifPreviews()
{
    m_gifPreviews.clear();
    for (const QString &name : std::as_const(m_selectedGIFCategories)) {
        for (const GIFData &g : m_gifs.GetAllStickerFromCategory(name)) m_gifPreviews.append(g.url);
    }
}

// Sorts positions by edit distance, with ties kept in card order. For "cat" against dog, cat, cart
// the distances are 3, 0, 1, which gives cat, cart, dog; without showFirst the cat is skipped.
QStringList CardEditor::predictionTexts(const QString &text, const QStringList &candidates, bool showFirst)
{
    if (candidates.isEmpty()) return {};
    std::vector<int> distance(static_cast<std::size_t>(candidates.size()));
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        distance[static_cast<std::size_t>(i)] = LevenshteinDistance::Compute(text, candidates[i]);
    }
    std::vector<int> order(distance.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return distance[static_cast<std::size_t>(a)] < distance[static_cast<std::size_t>(b)];
    });
    QStringList out;
    // Stops after position 99: at most 100 texts with the first one, 99 without it.
    for (std::size_t i = showFirst ? 0 : 1; i < order.size() && i <= 99; ++i) out.append(candidates[order[i]]);
    return out;
}

void CardEditor::updatePredictions(bool showFirst)
{
    m_device.log().info(QStringLiteral("Chamou Text Prediction"));
    m_suggestions = predictionTexts(m_input, m_cards.GetAllCardsTexts(), showFirst);
    emit suggestionsChanged();
}

void CardEditor::editCardText(const QString &text)
{
    if (!m_open) return;
    // Typing in an existing card makes one undo step in all: the first edit copies the data and
    // the flag holds back the rest until the window is cleared. A new card is not in the data yet,
    // so it needs none.
    if (m_cardIndex >= 0 && !m_editRemembered) {
        remember();
        m_editRemembered = true;
    }
    m_input = text;
    // Stored before the suggestions are made, so that the card's own text is still the exact match
    // that gets skipped.
    editedCard().text = text;
    if (m_cardIndex >= 0) {
        // Only this row is refreshed. The list is not filtered again, so the card stays in view
        // while typing even if it no longer matches the search.
        m_model->refreshRow(m_cardIndex);
        changed();
    }
    updatePredictions(m_showFirstPrediction);
    emit cardChanged();
}

void CardEditor::endEditCardText(const QString &text)
{
    editCardText(text);
}

void CardEditor::changeSelectedCategory(const QString &name, bool on)
{
    if (!m_open) return;
    m_device.log().info(QStringLiteral("ChangeSelectedCategory:%1 - %2").arg(name, boolText(on)));
    // Unlike typing, each tick on an existing card is an undo step of its own.
    if (m_cardIndex >= 0) remember();
    if (on) {
        if (!m_selectedCategories.contains(name)) m_selectedCategories.append(name);
    } else {
        m_selectedCategories.removeAll(name);
    }
    editedCard().subCategories = m_selectedCategories;
    if (m_cardIndex >= 0) changed();
    m_subToggles = toggles(data().subCategories, m_selectedCategories);
    // Under a category filter the change may add this card to the list or take it out; under "All"
    // it cannot.
    if (m_categoryIndex > 0) showList();
    emit cardChanged();
}

void CardEditor::changeSelectedGIFCategory(const QString &name, bool on)
{
    if (!m_open) return;
    m_device.log().info(QStringLiteral("ChangeSelectedGIFCategory:%1 - %2").arg(name, boolText(on)));
    if (m_cardIndex >= 0) remember();
    if (on) {
        if (!m_selectedGIFCategories.contains(name)) m_selectedGIFCategories.append(name);
    } else {
        m_selectedGIFCategories.removeAll(name);
    }
    editedCard().gifCategories = m_selectedGIFCategories;
    if (m_cardIndex >= 0) changed();
    m_gifToggles = toggles(m_gifs.allGifs().caregoryList, m_selectedGIFCategories);
    createGifPreviews();
    emit cardChanged();
}

void CardEditor::finalizeCard()
{
    if (!m_open || m_input.isEmpty()) return;
    remember();
    // Built from the window's own fields, so it has to come before closeScreen, which empties
    // them. In SimpleCard the GIF categories come before the card categories.
    m_cards.AddCard(SimpleCard{m_input, m_selectedGIFCategories, m_selectedCategories});
    changed();
    showList();
    closeScreen();
}

void CardEditor::deleteCardButton()
{
    if (!m_open || m_cardIndex < 0) return;
    // The position is fixed when the question is asked, as m_cardIndex may have changed by the
    // time it is answered.
    const int index = m_cardIndex;
    m_warning->show(QStringLiteral("Warning!"),
                    QStringLiteral("This will delete the card and all related data!\nDo you want to continue?"), true,
                    [this, index]() {
                        remember();
                        m_cards.RemoveCard(index);
                        changed();
                        showList();
                        closeScreen();
                    });
}

void CardEditor::closeScreen()
{
    // Done before the check, so the functions window comes back even when no card is open. The
    // rest runs only for an open card, which makes a second call harmless.
    openWindow(kFunctionsWindow);
    if (!m_open) return;
    m_open = false;
    m_cardIndex = -1;
    m_newCard = SimpleCard{};
    clearWindow();
    emit cardChanged();
}
