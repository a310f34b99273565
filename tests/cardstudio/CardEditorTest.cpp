// The card editor, driven as its screens drive it: load a card file, list
// and filter, add, edit and remove cards, suggestions, the category guard,
// undo, save and reload; and the window listing a 10,000-card file.
#include "CardEditor.h"
#include "../cards/QtPrint.h"
#include "Data/SimpleCardsManager.h"
#include "Studio.h"
#include "StudioWindow.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <tuple>

namespace {

using testing_support::TestDevice;

// Writes a file of three cards and builds a studio around a test device, but loads nothing: each
// test that needs the cards calls loadFile itself. The cards are chosen for the checks: party is
// used by the first and third, solo by none, and only the second has a GIF category.
class CardEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::TestApp::ensure();
        ASSERT_TRUE(tmp.isValid());
        dev = std::make_unique<TestDevice>("studio", 4);
        studio = std::make_unique<Studio>(dev->device());
        // The editor belongs to the studio, and this pointer is valid only as long as the studio
        // is.
        editor = studio->cards();
        SimpleCardsData d;
        d.subCategories = {QStringLiteral("party"), QStringLiteral("solo")};
        d.cards = {SimpleCard{QStringLiteral("Never have I ever danced."), {}, {QStringLiteral("party")}},
                   SimpleCard{QStringLiteral("Never have I ever sang."), {QStringLiteral("laugh")}, {}},
                   SimpleCard{QStringLiteral("Never have I ever swum at night."), {}, {QStringLiteral("party")}}};
        // Closed and flushed when SetUp returns, before a test body can load it.
        QFile f(path(QStringLiteral("cards.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(d.toJson());
    }
    QString path(const QString &name) const { return QDir(tmp.path()).filePath(name); }
    QStringList info() const { return (*dev)->log().texts(engine::LogLevel::Info); }
    // Reads the rows through the list model, so it shows what the current filter lets through,
    // whereas data() holds the full database.
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < editor->cards()->rowCount(); ++i) {
            out << editor->cards()->data(editor->cards()->index(i), CardListModel::TextRole).toString();
        }
        return out;
    }

    // The order matters on teardown: members go in reverse, so the studio is destroyed before the
    // device it was built on.
    QTemporaryDir tmp;
    std::unique_ptr<TestDevice> dev;
    std::unique_ptr<Studio> studio;
    CardEditor *editor = nullptr;
};

TEST_F(CardEditorTest, LoadListFilterAndCount)
{
    ASSERT_TRUE(editor->loadFile(path(QStringLiteral("cards.json"))));
    EXPECT_TRUE(info().contains(QStringLiteral("LoadedNewFiles")));
    // "All" is put in front of the file's categories, so a category's index here is one more than
    // its place in the file: party is 1 and solo is 2.
    EXPECT_EQ(editor->categoryItems(), (QStringList{"All", "party", "solo"}));
    EXPECT_EQ(editor->cardsCounter(), QStringLiteral("3"));
    editor->setCategoryIndex(1);
    // The counter follows the filter: two cards carry party, and the total of three returns only
    // with index 0.
    EXPECT_EQ(editor->cardsCounter(), QStringLiteral("2"));
    EXPECT_EQ(listed(), (QStringList{"Never have I ever danced.", "Never have I ever swum at night."}));
    editor->setCategoryIndex(2);
    EXPECT_EQ(editor->cardsCounter(), QStringLiteral("0"));
    // Back to "All" first, since no card has solo and the text search should be tested on the full
    // list.
    editor->setCategoryIndex(0);
    editor->setFindText(QStringLiteral("SANG"));
    // The search ignores case and matches inside the text.
    EXPECT_EQ(listed(), QStringList{"Never have I ever sang."});
    // Choosing a category or searching is not an edit.
    EXPECT_FALSE(editor->dirty());
    // A file that is not a card file keeps what is loaded.
    QFile bad(path(QStringLiteral("bad.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"cards\":7}");
    // Needed before the load: the object stays in scope, and its buffered bytes might not be in
    // the file yet.
    bad.close();
    EXPECT_FALSE(editor->loadFile(path(QStringLiteral("bad.json"))));
    EXPECT_FALSE(editor->lastError().isEmpty());
    // The refused file leaves the three cards in place and only sets an error.
    EXPECT_EQ(editor->data().cards.size(), 3);
}

// One long session in which each step builds on the state left by the one before, so the indexes
// and counts below depend on the order of the steps.
TEST_F(CardEditorTest, AddEditRemoveSaveAndReload)
{
    ASSERT_TRUE(editor->loadFile(path(QStringLiteral("cards.json"))));
    // A new card: the window opens, suggestions from position 0.
    editor->setup(-1);
    EXPECT_EQ(editor->currentWindow(), QStringLiteral("Card Screen"));
    EXPECT_TRUE(editor->isNewCard());
    // Creation is blocked while the new card has no text.
    EXPECT_FALSE(editor->createEnabled());
    // Empty text: shortest first, equal lengths in database order.
    EXPECT_EQ(editor->suggestions(), (QStringList{"Never have I ever sang.", "Never have I ever danced.",
                                                  "Never have I ever swum at night."}));
    editor->editCardText(QStringLiteral("Never have I ever sung."));
    EXPECT_TRUE(editor->createEnabled());
    // One replaced letter separates the two texts, so this card moves ahead of the others.
    EXPECT_EQ(editor->suggestions().value(0), QStringLiteral("Never have I ever sang."));
    EXPECT_EQ(editor->data().cards.size(), 3); // not in the database before Create
    editor->changeSelectedCategory(QStringLiteral("solo"), true);
    editor->changeSelectedGIFCategory(QStringLiteral("laugh"), true);
    // Only this call puts a new card into the database. It is appended, which is why it is found
    // at index 3, and the editor returns to the Functions window.
    editor->finalizeCard();
    EXPECT_EQ(editor->currentWindow(), QStringLiteral("Functions"));
    ASSERT_EQ(editor->data().cards.size(), 4);
    EXPECT_EQ(editor->data().cards[3], (SimpleCard{QStringLiteral("Never have I ever sung."), {"laugh"}, {"solo"}}));
    EXPECT_TRUE(editor->dirty());

    // An existing card: its own text is not suggested; edits go in at once.
    editor->setup(1);
    EXPECT_FALSE(editor->isNewCard());
    EXPECT_FALSE(editor->suggestions().contains(QStringLiteral("Never have I ever sang.")));
    // The card created above is now the nearest, at distance 1, because the open card's own text
    // is left out.
    EXPECT_EQ(editor->suggestions().value(0), QStringLiteral("Never have I ever sung."));
    editor->editCardText(QStringLiteral("Never have I ever sang in the rain."));
    // No finalizeCard is needed here. For an existing card each edit changes the database
    // directly, and the list model shows it as well.
    EXPECT_EQ(editor->data().cards[1].text, QStringLiteral("Never have I ever sang in the rain."));
    EXPECT_EQ(listed().value(1), QStringLiteral("Never have I ever sang in the rain."));
    editor->changeSelectedCategory(QStringLiteral("party"), true);
    EXPECT_TRUE(info().contains(QStringLiteral("ChangeSelectedCategory:party - True")));
    EXPECT_EQ(editor->data().cards[1].subCategories, QStringList{"party"});

    // Delete asks first; cancel keeps the card.
    editor->setup(0);
    editor->deleteCardButton();
    ASSERT_TRUE(editor->warning()->visible());
    EXPECT_EQ(editor->warning()->title(), QStringLiteral("Warning!"));
    EXPECT_EQ(editor->warning()->text(),
              QStringLiteral("This will delete the card and all related data!\nDo you want to continue?"));
    EXPECT_TRUE(editor->warning()->cancelVisible());
    // Cancelling keeps the card open too, so deleteCardButton can be pressed again without another
    // setup.
    editor->warning()->cancel();
    EXPECT_EQ(editor->data().cards.size(), 4);
    editor->deleteCardButton();
    // The delete happens on this confirmation, not on the button. It also closes the card, since
    // what was being edited no longer exists.
    editor->warning()->confirm();
    EXPECT_EQ(editor->data().cards.size(), 3);
    EXPECT_FALSE(editor->cardOpen());
    EXPECT_EQ(editor->cardsCounter(), QStringLiteral("3"));

    // Undo brings the card back, then the delete is made again by hand.
    ASSERT_TRUE(editor->canUndo());
    // A single undo step restores the whole card, at its old index 0 and with its categories, not
    // at the end of the list.
    editor->undo();
    EXPECT_EQ(editor->data().cards.size(), 4);
    EXPECT_EQ(editor->data().cards[0].text, QStringLiteral("Never have I ever danced."));
    ASSERT_TRUE(editor->data().cards.size() == 4 && editor->data().cards[0].subCategories == QStringList{"party"});

    // A copy taken before saving, to be compared with what a second studio reads.
    const SimpleCardsData expected = editor->data();
    ASSERT_TRUE(editor->saveFile(path(QStringLiteral("saved.json"))));
    EXPECT_FALSE(editor->dirty());
    // A separate device and studio share no state with the first, so equal data must have come
    // through the file.
    TestDevice other("studio-2", 4);
    Studio reopened(other.device());
    ASSERT_TRUE(reopened.cards()->loadFile(path(QStringLiteral("saved.json"))));
    EXPECT_EQ(reopened.cards()->data(), expected);
}

TEST_F(CardEditorTest, StickerPreviewsFollowTheTickedCategories)
{
    ASSERT_TRUE(editor->loadFile(path(QStringLiteral("cards.json"))));
    editor->setup(0);
    EXPECT_TRUE(info().contains(QStringLiteral("CreateGIFCategoriesUI")));
    EXPECT_EQ(editor->gifCategoryToggles().size(), 10);
    editor->changeSelectedGIFCategory(QStringLiteral("laugh"), true);
    EXPECT_TRUE(info().contains(QStringLiteral("ChangeSelectedGIFCategory:laugh - True")));
    // Six stickers belong to laugh, and ticking it shows them all.
    EXPECT_EQ(editor->gifPreviews().size(), 6);
    // A sticker in two ticked categories shows twice.
    editor->changeSelectedGIFCategory(QStringLiteral("cry"), true);
    EXPECT_EQ(editor->gifPreviews().count(QStringLiteral("laugh/cracking_up.gif")), 2);
    // Unticking removes only that category's previews, so both have to go before the list is
    // empty. The card opened is an existing one, so the ticks were written to it at once and are
    // taken out again here.
    editor->changeSelectedGIFCategory(QStringLiteral("laugh"), false);
    editor->changeSelectedGIFCategory(QStringLiteral("cry"), false);
    EXPECT_TRUE(editor->gifPreviews().isEmpty());
    EXPECT_TRUE(editor->data().cards[0].gifCategories.isEmpty());
}

TEST_F(CardEditorTest, CategoryRemovalGuard)
{
    ASSERT_TRUE(editor->loadFile(path(QStringLiteral("cards.json"))));
    // Each case ends in a different warning: a category still used by cards, a name that is not in
    // the list, and an unused category that may go. Only the last offers Cancel, because only
    // there is something to decide.
    struct Case {
        const char *name;
        const char *title;
        const char *text;
        bool cancel;
    };
    // The order matters: the first two leave the list unchanged, and solo comes last because
    // confirming it removes the name. Texts are compared character for character, so they must be
    // spelled as the editor spells them.
    const Case cases[] = {
        {"party", "party has Cards assosiated with it", "Remove them before attempting to exclude.", false},
        {"partty", "partty does't exist", "You are attempting to exclude a category that does not exist. Misspelled?",
         false},
        {"solo", "Deleting Category solo", "Are you sure you want to delete the category solo?", true},
    };
    for (const Case &c : cases) {
        editor->removeCategory(QString::fromLatin1(c.name));
        ASSERT_TRUE(editor->warning()->visible()) << c.name;
        EXPECT_EQ(editor->warning()->title(), QString::fromLatin1(c.title));
        EXPECT_EQ(editor->warning()->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(editor->warning()->cancelVisible(), c.cancel);
        // For the first two cases this merely dismisses the warning; for solo it carries out the
        // removal.
        editor->warning()->confirm();
        // Made into a std::string so that == compares the characters; two char pointers would be
        // compared by address.
        if (std::string(c.name) != "solo") {
            EXPECT_EQ(editor->categoryItems(), (QStringList{"All", "party", "solo"})) << c.name;
        }
    }
    EXPECT_EQ(editor->categoryItems(), (QStringList{"All", "party"}));
    editor->addCategory(QStringLiteral("new"));
    // New names go to the end, after those from the file.
    EXPECT_EQ(editor->categoryItems(), (QStringList{"All", "party", "new"}));
}

TEST_F(CardEditorTest, ClosingWithUnsavedEditsAsksFirst)
{
    ASSERT_TRUE(editor->loadFile(path(QStringLiteral("cards.json"))));
    // Built on the same studio as editor, so edits made through editor count as unsaved for this
    // window.
    StudioWindow window(dev->device(), *studio);
    ASSERT_TRUE(window.create(QSize(1200, 800)));
    window.window()->show();
    // The dialog is looked up by its object name and exists before it is shown; visibility is read
    // from its property.
    QObject *prompt = window.window()->findChild<QObject *>(QStringLiteral("unsavedDialog"));
    ASSERT_TRUE(prompt);
    // Nothing changed: the window closes.
    window.window()->close();
    EXPECT_FALSE(window.window()->isVisible());
    EXPECT_FALSE(prompt->property("visible").toBool());

    window.window()->show();
    editor->addCategory(QStringLiteral("new"));
    // Checks the precondition, since a clean studio would let the window close and the test would
    // fail for another reason.
    ASSERT_TRUE(studio->dirty());
    window.window()->close();
    // The close request is refused: the window stays up and the prompt appears instead.
    EXPECT_TRUE(window.window()->isVisible());
    EXPECT_TRUE(prompt->property("visible").toBool());
    // Saving clears the prompt's reason.
    ASSERT_TRUE(editor->saveFile(path(QStringLiteral("cards.json"))));
    // The studio's flag follows the editor's, so saving the cards is enough to clear it.
    EXPECT_FALSE(studio->dirty());
}

// The size fitter takes its content's size within 0 .. 550.
TEST_F(CardEditorTest, SizeFitterKeepsWithinItsLimits)
{
    StudioWindow window(dev->device(), *studio); // registers the studio's QML types
    ASSERT_TRUE(window.create(QSize(800, 600)));
    // Each pair goes over the limit on one side only: 800 x 100 becomes 550 x 100, and 200 x 900
    // becomes 200 x 550. The sides are limited separately, so the proportions are not kept.
    for (const auto &[w, h, fitW, fitH] : {std::tuple{800, 100, 550.0, 100.0}, std::tuple{200, 900, 200.0, 550.0}}) {
        const QByteArray qml =
            "import QtQuick\nimport Studio\nSizeFitter { Rectangle { width: " + QByteArray::number(w) +
            "; height: " + QByteArray::number(h) + " } }";
        // Gives null if the QML fails to produce an item, which the next line catches.
        auto *fitter = qobject_cast<QQuickItem *>(dev->create(qml));
        ASSERT_TRUE(fitter);
        EXPECT_EQ(fitter->implicitWidth(), fitW);
        EXPECT_EQ(fitter->implicitHeight(), fitH);
        (*dev)->destroyNow(fitter);
    }
}

TEST(CardSuggestions, StableByDistanceAndCapped)
{
    QStringList candidates;
    // Every third number becomes "x", so 50 of the 150 entries are exactly "card x". The rest keep
    // their number: six have one digit, distance 1, and sixty have two digits, distance 2. That is
    // 116 entries, so the cap of 100 falls among the two-digit ones.
    for (int i = 0; i < 150; ++i)
        candidates << QStringLiteral("card %1").arg(i % 3 == 0 ? QStringLiteral("x") : QString::number(i));
    // "card x" entries (distance 0 to "card x") first, in their order.
    const QStringList shown = CardEditor::predictionTexts(QStringLiteral("card x"), candidates, true);
    EXPECT_EQ(shown.size(), 100);
    EXPECT_EQ(shown.value(0), QStringLiteral("card x"));
    EXPECT_EQ(shown.mid(0, 50), QStringList(50, QStringLiteral("card x")));
    // Equal distances keep the order of the candidates: 1 and 2 are both one edit away, and 3 was
    // turned into "x".
    EXPECT_EQ(shown.value(50), QStringLiteral("card 1"));
    EXPECT_EQ(shown.value(51), QStringLiteral("card 2"));
    // With false the first position is skipped, which is where a card's own text sorts at distance
    // 0. The cap comes before the skip, so 99 texts are left and not 100.
    const QStringList fromSecond = CardEditor::predictionTexts(QStringLiteral("card x"), candidates, false);
    EXPECT_EQ(fromSecond.size(), 99);
    EXPECT_EQ(fromSecond, shown.mid(1));
    EXPECT_TRUE(CardEditor::predictionTexts(QStringLiteral("a"), {}, true).isEmpty());
}

// The window lists a 10,000-card file with rows made only for what is seen.
TEST_F(CardEditorTest, TheListMakesOnlyTheVisibleRows)
{
    SimpleCardsData big;
    for (int i = 0; i < 10000; ++i) big.cards.append(SimpleCard{QStringLiteral("Card number %1.").arg(i), {}, {}});
    QFile f(path(QStringLiteral("big.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(big.toJson());
    // Flushes the file, which stays in scope while the editor reads it.
    f.close();
    ASSERT_TRUE(editor->loadFile(path(QStringLiteral("big.json"))));
    StudioWindow window(dev->device(), *studio);
    ASSERT_TRUE(window.create(QSize(1200, 800)));
    // Draws a frame, so the list has been laid out and has made its rows before they are counted.
    const QImage shot = window.window()->grabWindow();
    ASSERT_FALSE(shot.isNull());
    auto *list = window.window()->findChild<QQuickItem *>(QStringLiteral("cardList"));
    ASSERT_TRUE(list);
    // This counts the entries of the model, all 10,000 of them, not the row items.
    EXPECT_EQ(list->property("count").toInt(), 10000);
    auto *content = list->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(content);
    // The row items are children of the list's content item. The bounds are loose because their
    // number depends on the row height and the window size; what matters is that it stays far
    // below 10,000.
    EXPECT_GT(content->childItems().size(), 5);
    EXPECT_LT(content->childItems().size(), 60);
}

TEST_F(CardEditorTest, FileDialogsUseTheirFiltersNamesAndLabels)
{
    StudioWindow window(dev->device(), *studio);
    ASSERT_TRUE(window.create(QSize(1200, 800)));
    // Both objects come from the window's QML and are found by object name, so renaming them there
    // breaks this test.
    QObject *functions = window.window()->findChild<QObject *>(QStringLiteral("functionsWindow"));
    QObject *dialog = window.window()->findChild<QObject *>(QStringLiteral("fileDialog"));
    ASSERT_TRUE(functions && dialog);
    struct Case {
        const char *method;
        const char *title;
        const char *button;
        bool saving;
    };
    // Both cases use the same dialog object, so its title, button label and mode have to be set
    // anew each time it opens.
    for (const Case &c : {Case{"save", "Save", "Save", true}, Case{"open", "Load", "Select", false}}) {
        // Calls the QML function by name; the result is false if there is no such function.
        ASSERT_TRUE(QMetaObject::invokeMethod(functions, c.method));
        EXPECT_EQ(dialog->property("title").toString(), QString::fromLatin1(c.title));
        EXPECT_EQ(dialog->property("acceptLabel").toString(), QString::fromLatin1(c.button));
        EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList{QStringLiteral("Card files (*.json)")});
        if (c.saving) {
            // Only saving suggests a file name, so the loading case skips this.
            EXPECT_TRUE(dialog->property("selectedFile").toUrl().toString().endsWith(QLatin1String("/Cards.json")));
        }
        // Pictures are written only when this variable names a directory; the checks do not depend
        // on them.
        if (qEnvironmentVariableIsSet("STUDIO_SHOTS")) {
            // Several rounds of stepping, event handling and drawing give the dialog time to
            // appear before the picture is taken.
            for (int i = 0; i < 10; ++i) {
                (*dev)->step();
                QCoreApplication::processEvents();
                (void)window.window()->grabWindow();
            }
            window.window()->grabWindow().save(qEnvironmentVariable("STUDIO_SHOTS") +
                                               QStringLiteral("/dialog_%1.png").arg(c.method));
        }
        // Closes the dialog without choosing a file, so that the next case starts with it closed
        // and nothing is loaded or saved.
        QMetaObject::invokeMethod(dialog, "reject");
    }
    // A warning shows as a modal window with its texts.
    editor->removeCategory(QStringLiteral("partty"));
    (*dev)->step();
    const QImage shot = window.window()->grabWindow();
    if (qEnvironmentVariableIsSet("STUDIO_SHOTS"))
        shot.save(qEnvironmentVariable("STUDIO_SHOTS") + QStringLiteral("/warning.png"));
    // Stays false if no object bears the title, so a missing warning fails the test just like a
    // hidden one.
    bool shown = false;
    for (QObject *o : window.window()->findChildren<QObject *>()) {
        // The warning is found by its title here. Objects without such a property return an
        // invalid value, which reads as an empty string and does not match.
        if (o->property("title").toString() == QLatin1String("partty does't exist"))
            shown = o->property("visible").toBool();
    }
    EXPECT_TRUE(shown);
}

} // namespace
