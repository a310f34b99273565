/*
 * Drives the dialogs through a real DialogHost on a test device, with the device clock moved by
 * hand. A test fills a record, opens it through DialogManager and looks at the dialog while time
 * passes: buttons are locked for a delay, a press or tap starts the hide, and the dialog is
 * removed some time after the hide animation ends. The clock has to be advanced past the lock
 * before a press counts. Root items are held in QPointer, which turns null on removal.
 */
#include "TestDevice.h"
#include "UI/Dialog/ButtonHook.h"
#include "UI/Dialog/Dialog.h"
#include "UI/Dialog/DialogManager.h"
#include "UI/Dialog/DialogYesNo.h"
#include "UI/Dialog/LoadingDialog.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPointer>

namespace dialogbuttons {
// A dialog button can be pressed: its `interactive` state where it has one
// (bound to the dialog's lock), else `enabled`.
bool isPressable(const QQuickItem *button)
{
    if (button->metaObject()->indexOfProperty("interactive") >= 0) {
        return button->property("interactive").toBool();
    }
    return button->isEnabled();
}
} // namespace dialogbuttons
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::TestDevice;

namespace {

constexpr double kFrame = 1.0 / 60.0;

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(dir.path()).mkpath(QStringLiteral("Languages"));
        QFile f(dir.path() + QStringLiteral("/Languages/PRT.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The doubled backslash writes a backslash and the letter n to the file, not a line break;
        // the dialog turns that pair into a break when it shows the message.
        f.write("#MSG# Mensagem\\ncom quebra\n#OK# Certo\n#NO# Não\n#DIALOG_TAP_TO_CLOSE# Toque para fechar\n");
        f.close();
        dev->resources().prependPackagedRoot(dir.path());
        dev.create("import QtQuick\nimport Game\nItem { width: 1080; height: 1920; DialogHost {} }\n");
        // One frame passes before the manager is fetched. A failed assertion in SetUp keeps the
        // test body from running with a null mng.
        dev->step();
        mng = DialogManager::instance(&dev.device());
        ASSERT_NE(mng, nullptr);
    }

    // Opening a dialog hides the ordinary one that was open, and the manager then reports the new
    // one. The pointer is good until that dialog is removed.
    Dialog *open(DialogUI_SC r, Dialog::Action a1 = {}, Dialog::Action a2 = {})
    {
        mng->ShowDialog(r, std::move(a1), std::move(a2));
        return mng->showingDialog();
    }
    static DialogUI_SC record(QString text, QString b1, QString b2, bool pure = false)
    {
        DialogUI_SC r;
        r.textID = std::move(text);
        r.button1TextID = std::move(b1);
        r.button2TextID = std::move(b2);
        // The second button is asked for exactly when it has a text; whether it shows also depends
        // on the id being found in the table.
        r.hasButton2 = !r.button2TextID.isEmpty();
        r.pureTexts = pure;
        return r;
    }
    // Time from opening until the buttons answer, and until a hidden dialog is gone.
    double lockTime() const { return mng->dialogDelay; }
    static double removeTime(const Dialog *d) { return d->showHideAnimationDuration + Dialog::kRemoveDelay; }

    QTemporaryDir dir;
    TestDevice dev{"dialogs"};
    DialogManager *mng = nullptr;
};

struct SetupCase {
    const char *name;
    DialogUI_SC record;
    int buttons;
    QString caption1;
    QString caption2;
};

TEST_F(DialogsTest, RecordsGiveTheirButtons)
{
    // NOT_IN_TABLE has no entry, so its button is hidden as if no text were given. Pure texts skip
    // the table, so OK stays OK there instead of becoming Certo.
    const SetupCase cases[] = {
        {"TwoButtons", record("MSG", "OK", "NO"), 2, "Certo", "Não"},
        {"SecondTextEmpty", record("MSG", "OK", ""), 1, "Certo", ""},
        {"MissingIdHidesButton", record("MSG", "OK", "NOT_IN_TABLE"), 1, "Certo", ""},
        {"NoButtons", record("MSG", "", ""), 0, "", ""},
        {"PureTextsAsWritten", record("Hello", "OK", "Go", true), 2, "OK", "Go"},
    };
    for (const SetupCase &c : cases) {
        SCOPED_TRACE(c.name);
        Dialog *d = open(c.record);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->visibleButtonCount(), c.buttons);
        EXPECT_EQ(d->option1->property("text").toString(), c.caption1);
        EXPECT_EQ(d->option2->property("text").toString(), c.caption2);
    }
}

TEST_F(DialogsTest, MessageTurnsBackslashNIntoABreakButSetTextDoesNot)
{
    Dialog *d = open(record("MSG", "OK", ""));
    EXPECT_EQ(d->message(), QStringLiteral("Mensagem<br>com quebra"));
    d->SetText(QStringLiteral("a\\nb"));
    EXPECT_EQ(d->message(), QStringLiteral("a\\nb"));
}

TEST_F(DialogsTest, SignPictureAndColourFollowTheType)
{
    DialogUI_SC r = record("MSG", "OK", "");
    r.type = DialogTypes::Error;
    Dialog *d = open(r);
    EXPECT_EQ(d->sign->property("color").value<QColor>(), mng->signColor(DialogTypes::Error));
    const QUrl source = d->sign->property("source").toUrl();
    EXPECT_TRUE(source.toString().endsWith(QStringLiteral("Icons/Dialog/Error.svg")))
        << source.toString().toStdString();
    EXPECT_NE(mng->signColor(DialogTypes::Error), mng->signColor(DialogTypes::Success));
}

TEST_F(DialogsTest, ButtonsAreLockedForTheDialogDelay)
{
    int pressed = 0;
    Dialog *d = open(record("MSG", "OK", "NO"), [&] { ++pressed; });
    const auto buttons = dialogbuttons::buttonsUnder(d->item());
    ASSERT_GE(buttons.size(), 2);
    for (QQuickItem *b : buttons) {
        EXPECT_FALSE(dialogbuttons::isPressable(b));
    }
    // Three frames short of the lock a press is dropped, with no action and no hide. The next four
    // frames lead to one frame past the lock, where the same buttons answer.
    dev->advance(lockTime() - 3 * kFrame);
    d->PressOption(1);
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(d->hiding());
    dev->advance(4 * kFrame);
    for (QQuickItem *b : buttons) {
        EXPECT_TRUE(dialogbuttons::isPressable(b));
    }
    QMetaObject::invokeMethod(d->option1, "clicked"); // the way a tap arrives
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(d->hiding());
}

TEST_F(DialogsTest, EveryOptionClosesItsDialogWithOrWithoutAnAction)
{
    struct Case {
        const char *name;
        int option;
        bool withActions;
    };
    const Case cases[] = {
        {"FirstWithAction", 1, true}, {"FirstBare", 1, false}, {"SecondWithAction", 2, true}, {"SecondBare", 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int first = 0;
        int second = 0;
        Dialog *d = c.withActions ? open(
                                        record("MSG", "OK", "NO"), [&] { ++first; }, [&] { ++second; })
                                  : open(record("MSG", "OK", "NO"));
        QPointer<QQuickItem> root = d->item();
        dev->advance(lockTime() + kFrame);
        d->PressOption(c.option);
        EXPECT_EQ(first, c.withActions && c.option == 1 ? 1 : 0);
        EXPECT_EQ(second, c.withActions && c.option == 2 ? 1 : 0);
        EXPECT_TRUE(mng->IsShowingDialog()); // still there while it animates out
        dev->advance(removeTime(d) + 2 * kFrame);
        EXPECT_TRUE(root.isNull());
        EXPECT_FALSE(mng->IsShowingDialog());
    }
}

TEST_F(DialogsTest, OneButtonFormAndTwoButtonFormCloseOnTheirButtons)
{
    Dialog *d = open(record("MSG", "", ""));
    QPointer<QQuickItem> root = d->item();
    // Setup runs again on a dialog opened without buttons. Its delay of 0.0 ends the lock at once,
    // so a single frame is enough before the press.
    d->Setup(QStringLiteral("one"), QUrl(), Qt::red, 0.0, QStringLiteral("OK"));
    EXPECT_EQ(d->visibleButtonCount(), 1);
    dev->step();
    d->PressOption(1);
    dev->advance(removeTime(d) + 2 * kFrame);
    EXPECT_TRUE(root.isNull());

    int yes = 0;
    d = open(record("MSG", "", ""));
    root = d->item();
    d->Setup(
        QStringLiteral("two"), QUrl(), Qt::red, 0.0, [&] { ++yes; }, QStringLiteral("Yes"), QStringLiteral("No"));
    EXPECT_EQ(d->visibleButtonCount(), 2);
    dev->step();
    d->PressOption(2);
    EXPECT_EQ(yes, 0);
    dev->advance(removeTime(d) + 2 * kFrame);
    EXPECT_TRUE(root.isNull());
}

TEST_F(DialogsTest, NewDialogReplacesTheOpenOneWhichGoesAfterItsHide)
{
    Dialog *first = open(record("MSG", "OK", ""));
    QPointer<QQuickItem> firstRoot = first->item();
    dev->advance(0.5);
    Dialog *second = open(record("MSG", "OK", "NO"));
    ASSERT_NE(first, second);
    EXPECT_TRUE(first->hiding());
    EXPECT_FALSE(second->hiding());
    const double gone = removeTime(first);
    double t = 0;
    // The loop ends with t between two frames and one frame before the expected removal. Until
    // then the old root must exist, and the three frames after it reach at least one frame past
    // the removal time.
    while (t + kFrame < gone - kFrame) {
        dev->step(kFrame);
        t += kFrame;
        ASSERT_FALSE(firstRoot.isNull()) << "removed early, at " << t;
        EXPECT_TRUE(mng->IsShowingDialog());
    }
    // The hide animation itself has ended before the removal.
    EXPECT_NEAR(first->card->scale(), 0.0, 1e-9);
    EXPECT_NEAR(first->panel->opacity(), 0.0, 1e-9);
    dev->advance(3 * kFrame);
    EXPECT_TRUE(firstRoot.isNull());
    EXPECT_TRUE(mng->IsShowingDialog());
    EXPECT_EQ(mng->showingDialog(), second);
}

TEST_F(DialogsTest, ShowAnimatesBackdropAndCardIn)
{
    Dialog *d = open(record("MSG", "OK", ""));
    EXPECT_DOUBLE_EQ(d->panel->opacity(), 0.0);
    EXPECT_DOUBLE_EQ(d->card->scale(), 0.0);
    dev->advance(d->showHideAnimationDuration / 2);
    // Halfway the scale is checked within wide bounds, so the easing curve can vary. One and a
    // half durations after opening, the end values must be exact.
    EXPECT_GT(d->card->scale(), 0.3);
    EXPECT_LT(d->card->scale(), 1.0);
    dev->advance(d->showHideAnimationDuration);
    EXPECT_DOUBLE_EQ(d->panel->opacity(), Dialog::kBackdropOpacity);
    EXPECT_DOUBLE_EQ(d->card->scale(), 1.0);
}

TEST_F(DialogsTest, BackdropTapClosesOnlyADialogWithoutButtons)
{
    Dialog *withButtons = open(record("MSG", "OK", ""));
    dev->advance(lockTime() + kFrame);
    withButtons->BackdropTapped();
    EXPECT_FALSE(withButtons->hiding());

    Dialog *bare = open(record("MSG", "", ""));
    bare->BackdropTapped(); // still locked: a tap meant for the screen behind
    EXPECT_FALSE(bare->hiding());
    dev->advance(lockTime() + kFrame);
    bare->BackdropTapped();
    EXPECT_TRUE(bare->hiding());
    dev->advance(removeTime(bare) + 2 * kFrame);
    EXPECT_FALSE(mng->IsShowingDialog());
}

// A dialog without buttons says how it closes; a dialog with buttons shows
// no such line.
TEST_F(DialogsTest, ADialogWithoutButtonsSaysHowToCloseIt)
{
    auto hintOf = [](Dialog *d) { return d->item()->findChild<QQuickItem *>(QStringLiteral("dialogCloseHint")); };
    Dialog *withButtons = open(record("MSG", "OK", ""));
    ASSERT_NE(hintOf(withButtons), nullptr);
    EXPECT_FALSE(hintOf(withButtons)->isVisible());

    Dialog *bare = open(record("MSG", "", ""));
    QQuickItem *hint = hintOf(bare);
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->property("text").toString(), QStringLiteral("Toque para fechar"));
    dev->advance(lockTime() + kFrame);
    bare->BackdropTapped();
    EXPECT_TRUE(bare->hiding());
}

TEST_F(DialogsTest, HidingTwiceRunsOnHideTwiceAndRemovesOnce)
{
    Dialog *d = open(record("MSG", "OK", ""));
    int hides = 0;
    int hiddenSignals = 0;
    // onHide runs for both calls, but the second call 0.1 s later must not cause a second removal.
    // Waiting a full removeTime after it covers the removal whichever call it is counted from.
    d->onHide = [&] { ++hides; };
    QObject::connect(d, &Dialog::hidden, [&] { ++hiddenSignals; });
    d->Hide(true);
    dev->advance(0.1);
    d->Hide(true);
    EXPECT_EQ(hides, 2);
    dev->advance(removeTime(d) + 2 * kFrame);
    EXPECT_FALSE(mng->IsShowingDialog());
    EXPECT_EQ(hiddenSignals, 1);
}

TEST_F(DialogsTest, SecondHostRemovesItself)
{
    // create gives the outer Item, which stays; the DialogManager inside it has to be gone after
    // one frame, with the first one still registered for the device.
    auto *other = dev.create("import QtQuick\nimport Game\nItem { DialogManager { objectName: \"second\" } }\n");
    ASSERT_NE(other, nullptr);
    dev->step();
    EXPECT_EQ(DialogManager::instance(&dev.device()), mng);
    EXPECT_EQ(dev.find("second"), nullptr);
}

class LoadingTest : public DialogsTest {};

TEST_F(LoadingTest, FillStopsAtItsCapAndTheLimitRunsItsAction)
{
    int limitRuns = 0;
    // The arguments are a cap of 0.9, ten seconds for a full bar and a limit of twenty seconds.
    // The bar gains 0.1 a second: 0.45 after 4.5 s, 0.9 after 9 s, and from there it waits at the
    // cap up to 19.9 s.
    LoadingDialog *l = mng->ShowLoadingDialog(0.9, 10.0, 20.0, [&] { ++limitRuns; });
    ASSERT_NE(l, nullptr);
    QPointer<QQuickItem> root = l->item();
    dev->advance(4.5);
    EXPECT_NEAR(l->loadingProgress(), 0.45, 0.01);
    dev->advance(4.5);
    EXPECT_NEAR(l->loadingProgress(), 0.9, 0.01);
    dev->advance(10.9);
    EXPECT_DOUBLE_EQ(l->loadingProgress(), 0.9);
    EXPECT_EQ(limitRuns, 0);
    // Just past 20 s since it opened.
    while (dev->time() - l->startLoadingTime() <= 20.0) {
        // Time is measured from the dialog's own start, and the count is checked before each step,
        // so the action must wait until more than 20 s have passed.
        EXPECT_EQ(limitRuns, 0);
        dev->step(kFrame);
    }
    EXPECT_EQ(limitRuns, 1);
    EXPECT_TRUE(l->hiding());
    dev->advance(l->showHideAnimationDuration + LoadingDialog::kRemoveDelay + 2 * kFrame);
    EXPECT_TRUE(root.isNull());
    EXPECT_EQ(limitRuns, 1);
}

TEST_F(LoadingTest, BarWidthFollowsProgressAndFullBarClosesTheDialog)
{
    // The bar fills in two seconds, and a last value of 0 sets no time limit. After 1 s it is half
    // full; after 2.1 s it has reached 1.0 and the dialog hides by itself.
    LoadingDialog *l = mng->ShowLoadingDialog(1.0, 2.0, 0.0);
    QPointer<QQuickItem> root = l->item();
    const QPointF mm = l->loadingMaskSizeMinMax;
    ASSERT_GT(mm.y(), mm.x());
    dev->advance(1.0);
    // The point's x and y hold the smallest and largest width. With 20 and 220, say, half progress
    // would give 20 + 0.5 * 200 = 120.
    EXPECT_NEAR(l->loadingMask->width(), mm.x() + l->loadingProgress() * (mm.y() - mm.x()), 1e-6);
    EXPECT_FALSE(l->hiding());
    dev->advance(1.1);
    EXPECT_DOUBLE_EQ(l->loadingProgress(), 1.0);
    EXPECT_TRUE(l->hiding());
    dev->advance(l->showHideAnimationDuration + LoadingDialog::kRemoveDelay + 2 * kFrame);
    EXPECT_TRUE(root.isNull());
}

TEST_F(LoadingTest, BoostAddsAboutItsSizeNeverBeyondTheCap)
{
    // A fill time of 0 means the bar doesn't move by itself, so the progress seen here comes from
    // AddProgress.
    LoadingDialog *l = mng->ShowLoadingDialog(0.9, 0.0, 0.0);
    dev->step();
    l->AddProgress(0.25);
    dev->advance(6.0);
    // The bar closes in on the boost from below and after six seconds is still a little short of
    // 0.25. The far larger boost that follows is cut at the cap, giving exactly 0.9.
    EXPECT_NEAR(l->loadingProgress(), 0.25, 0.01);
    EXPECT_LT(l->loadingProgress(), 0.25);
    l->AddProgress(5.0);
    dev->advance(6.0);
    EXPECT_DOUBLE_EQ(l->loadingProgress(), 0.9);
    l->SetTargetProgress(0.5);
    // What is left to add is the target minus the present progress, here 0.5 - 0.9 = -0.4; it
    // isn't raised to zero for a target behind the bar.
    EXPECT_NEAR(l->loadingProgressToAdd(), 0.5 - 0.9, 1e-12);
}

TEST_F(LoadingTest, TextHiddenUntilSetAndOrdinaryDialogClosesOnOpen)
{
    Dialog *d = open(record("MSG", "OK", ""));
    LoadingDialog *l = mng->ShowLoadingDialog(1.0, 0.0, 0.0);
    // The two kinds don't treat each other alike: a loading dialog hides an open ordinary dialog,
    // but an ordinary dialog opened later doesn't touch the loading one.
    EXPECT_TRUE(d->hiding());
    EXPECT_FALSE(l->textUI->isVisible());
    l->SetText(QStringLiteral("Criando..."));
    EXPECT_TRUE(l->textUI->isVisible());
    EXPECT_EQ(l->textUI->property("text").toString(), QStringLiteral("Criando..."));
    // A later ordinary dialog leaves the loading dialog alone.
    open(record("MSG", "OK", ""));
    EXPECT_FALSE(l->hiding());
}

TEST(DialogYesNoTest, AddsOnlyGivenActionsToTheButtons)
{
    TestDevice dev{"yesno"};
    dev.create("import QtQuick\nimport Game\nItem {\n"
               "  PillButton { id: y; objectName: \"yes\" } PillButton { id: n; objectName: \"no\" }\n"
               "  DialogYesNo { objectName: \"yn\"; yesButton: y; noButton: n }\n}\n");
    dev->step();
    auto *yn = dev.find<DialogYesNo>("yn");
    ASSERT_NE(yn, nullptr);
    int yes = 0;
    yn->SetYesButton([&] { ++yes; });
    // An empty action adds no ButtonHook to the button, so the last check finds none. The hook on
    // the yes button stays in place after a click, so two clicks count two.
    yn->SetNoButton({});
    QMetaObject::invokeMethod(dev.find("no"), "clicked");
    EXPECT_EQ(yes, 0);
    QMetaObject::invokeMethod(dev.find("yes"), "clicked");
    QMetaObject::invokeMethod(dev.find("yes"), "clicked");
    EXPECT_EQ(yes, 2);
    EXPECT_EQ(dev.find("no")->findChildren<ButtonHook *>().size(), 0);
}

} // namespace
