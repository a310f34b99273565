/*
 * Holds the state a card-editing screen in QML binds to: a flat list model of card rows, and an
 * editor object with the list filter, the open card and the file status. QML reads this state
 * through properties and acts on it through the invokable methods; categoryIndex and findText are
 * the only two properties it can also write. Several properties share one notify signal, so a
 * whole group has to be consistent before its signal goes out. The card and sticker managers are
 * held by reference, while the text and categories of the card being edited have fields of their
 * own.
 */
#pragma once

#include "Data/SimpleCardsData.h"
#include "WarningWindow.h"

#include <QAbstractListModel>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class GIFSManager;
class SimpleCardsManager;

namespace engine {
class Device;
}

// The rows of a list of cards: only the rows a view shows are ever asked for.
class CardListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the card editor")

public:
    // Numbers start above Qt::UserRole to stay clear of the roles Qt defines itself.
    enum Role { TextRole = Qt::UserRole + 1, CardIndexRole };
    explicit CardListModel(const SimpleCardsData *data, QObject *parent = nullptr)
        : QAbstractListModel(parent), m_data(data)
    {
    }

    // A flat list has no children, so a valid parent gives 0; otherwise a view or proxy could take
    // each row for a branch.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows.size(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(QList<int> rows);
    // Takes a card index, not a view row: the two differ as soon as the filter leaves cards out of
    // m_rows.
    void refreshRow(int cardIndex);
    const QList<int> &rows() const { return m_rows; }

private:
    // Not owned, so the data has to outlive the model's use of it.
    const SimpleCardsData *m_data;
    QList<int> m_rows;
};

// The card editor: the list of all cards filtered by sub-category, the file
// operations and bulk fixes ("Functions"), and the card window ("Card
// Screen") that creates, edits and deletes one card, with suggestions of
// similar texts and the stickers its sticker categories would show.
class CardEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the studio")
    Q_PROPERTY(QStringList categoryItems READ categoryItems NOTIFY listChanged)
    Q_PROPERTY(int categoryIndex READ categoryIndex WRITE setCategoryIndex NOTIFY listChanged)
    Q_PROPERTY(QString findText READ findText WRITE setFindText NOTIFY listChanged)
    Q_PROPERTY(QString cardsCounter READ cardsCounter NOTIFY listChanged)
    Q_PROPERTY(CardListModel *cards READ cards CONSTANT)
    Q_PROPERTY(QString currentWindow READ currentWindow NOTIFY windowChanged)
    Q_PROPERTY(bool cardOpen READ cardOpen NOTIFY cardChanged)
    Q_PROPERTY(bool isNewCard READ isNewCard NOTIFY cardChanged)
    Q_PROPERTY(QString cardText READ cardText NOTIFY cardChanged)
    Q_PROPERTY(bool createEnabled READ createEnabled NOTIFY cardChanged)
    Q_PROPERTY(QVariantList subCategoryToggles READ subCategoryToggles NOTIFY cardChanged)
    Q_PROPERTY(QVariantList gifCategoryToggles READ gifCategoryToggles NOTIFY cardChanged)
    Q_PROPERTY(QStringList gifPreviews READ gifPreviews NOTIFY cardChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(QStringList duplicateReport READ duplicateReport NOTIFY reportChanged)
    Q_PROPERTY(bool dirty READ dirty NOTIFY fileChanged)
    Q_PROPERTY(QString filePath READ filePath NOTIFY fileChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY fileChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY fileChanged)
    Q_PROPERTY(WarningWindow *warning READ warning CONSTANT)

public:
    static inline const QString kFunctionsWindow = QStringLiteral("Functions");
    static inline const QString kCardWindow = QStringLiteral("Card Screen");

    explicit CardEditor(engine::Device &device, QObject *parent = nullptr);

    // Main screen.
    Q_INVOKABLE bool loadFile(const QString &path);
    Q_INVOKABLE bool saveFile(const QString &path);
    Q_INVOKABLE bool saveSpellCheck(const QString &path);
    Q_INVOKABLE bool loadSpellCheck(const QString &path);
    Q_INVOKABLE bool loadOld(const QString &path);
    Q_INVOKABLE void checkForDuplicates();
    Q_INVOKABLE void makeAllStartWithUpperCase();
    Q_INVOKABLE void makeAllEndWithDot(bool useDots);
    Q_INVOKABLE void addCategory(const QString &name);
    Q_INVOKABLE void removeCategory(const QString &name);
    Q_INVOKABLE void undo();
    // Not invokable, so QML cannot call it, only C++ code.
    void LoadedNewFiles();

    // Card window. `index` is a card of the database; -1 opens a new card.
    Q_INVOKABLE void setup(int index);
    Q_INVOKABLE void editCardText(const QString &text);
    Q_INVOKABLE void endEditCardText(const QString &text);
    Q_INVOKABLE void changeSelectedCategory(const QString &name, bool on);
    Q_INVOKABLE void changeSelectedGIFCategory(const QString &name, bool on);
    Q_INVOKABLE void finalizeCard();
    Q_INVOKABLE void deleteCardButton();
    Q_INVOKABLE void closeScreen();

    // Suggestions: the candidates sorted by edit distance to `text` (stable),
    // from position 0 (showFirst) or 1, up to position 99.
    static QStringList predictionTexts(const QString &text, const QStringList &candidates, bool showFirst);

    QStringList categoryItems() const { return m_categoryItems; }
    int categoryIndex() const { return m_categoryIndex; }
    void setCategoryIndex(int index);
    QString findText() const { return m_findText; }
    void setFindText(const QString &text);
    // Counts the model's rows, not the cards of the database, so the rows have to be set before
    // listChanged goes out.
    QString cardsCounter() const { return QString::number(m_model->rowCount()); }
    CardListModel *cards() const { return m_model; }
    QString currentWindow() const { return m_window; }
    bool cardOpen() const { return m_open; }
    // Both parts are needed: m_cardIndex starts at -1, so the index alone would report a new card
    // while none is open.
    bool isNewCard() const { return m_open && m_cardIndex < 0; }
    QString cardText() const { return m_input; }
    bool createEnabled() const { return !m_input.isEmpty(); }
    QVariantList subCategoryToggles() const { return m_subToggles; }
    QVariantList gifCategoryToggles() const { return m_gifToggles; }
    QStringList gifPreviews() const { return m_gifPreviews; }
    QStringList suggestions() const { return m_suggestions; }
    QStringList duplicateReport() const { return m_report; }
    bool dirty() const { return m_dirty; }
    QString filePath() const { return m_path; }
    // Has no signal of its own: a push to or removal from m_undo reaches QML only through
    // fileChanged.
    bool canUndo() const { return !m_undo.isEmpty(); }
    QString lastError() const { return m_error; }
    WarningWindow *warning() const { return m_warning; }
    SimpleCardsData &data();

signals:
    // Notifies the category items, the chosen index, the search text and the counter together.
    // Bindings read them again during the emit, so all four have to be up to date first.
    void listChanged();
    void windowChanged();
    void cardChanged();
    void suggestionsChanged();
    void reportChanged();
    void fileChanged();
    // The category name input is emptied (after a category was removed).
    void categoryInputCleared();

private:
    void rebuildDropdown();
    void showList();
    void clearWindow();
    void createCategoriesUI();
    void createGIFCategoriesUI();
    void createGifPreviews();
    void updatePredictions(bool showFirst);
    SimpleCard &editedCard();
    void remember();
    void changed();
    bool done(bool ok, const QString &error);
    void openWindow(const QString &name);

    engine::Device &m_device;
    SimpleCardsManager &m_cards;
    GIFSManager &m_gifs;
    // This pointer and m_model back CONSTANT properties, which QML does not watch for changes, so
    // neither may be replaced after construction.
    WarningWindow *m_warning;
    CardListModel *m_model;

    // One entry exists from the start, so index 0 points at a valid item before any file is
    // loaded.
    QStringList m_categoryItems{QStringLiteral("All")};
    int m_categoryIndex = 0;
    QString m_findText;
    QString m_window = kFunctionsWindow;

    bool m_open = false;
    int m_cardIndex = -1;
    SimpleCard m_newCard;
    QString m_input;
    bool m_showFirstPrediction = true;
    bool m_editRemembered = false;
    QStringList m_selectedCategories;
    QStringList m_selectedGIFCategories;
    // The toggles and previews are stored, and their getters only return them. They have to be
    // rebuilt before cardChanged, or QML reads the old ticks.
    QVariantList m_subToggles;
    QVariantList m_gifToggles;
    QStringList m_gifPreviews;
    QStringList m_suggestions;
    QStringList m_report;

    // Each entry is a complete SimpleCardsData value rather than a single difference, so memory
    // use can grow with both the database and the number of steps kept.
    QList<SimpleCardsData> m_undo;
    bool m_dirty = false;
    QString m_path;
    QString m_error;
};
