// The login dialog on the offscreen platform: its states with and without a book, the options
// button, the empty password box, the open dialog that cannot close on a file that is no book,
// and the choice of a book from a file or from the recent account books.
#include "accountbook/JetJLD.FmLogin.h"

#include "TestDriver.h"
#include "core/UIService.h"

#include <QAction>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// What the dialog shows while the driver's login runs it.
struct TLoginState {
    QString Caption;
    // Whether the options panel is open, independent of whether the dialog itself is on the
    // screen.
    bool PanelShown;
    bool OkEnabled;
    int Height;
    QString OptionText;
    QString Book;
};

// Copies plain values out of the form, because the dialog may be gone by the time the test
// compares them. isVisibleTo asks whether the panel would show if the form did; isVisible would
// also be false for an open panel in a hidden form.
TLoginState StateOf(TFmJetJLDLogin& form) {
    return {form.windowTitle(), form.PlMore->isVisibleTo(&form), form.BtOk->isEnabled(),
            form.height(),      form.AcOption->text(),           form.EAccoutBook->text()};
}

// A registered account book that stands for Link.
class TFakeShortCut : public TLifeObject, public virtual IShortCutElement {
public:
    TFakeShortCut(QString caption, Ref<IInterface> link)
        : FCaption(std::move(caption)), FLink(std::move(link)) {}
    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return FCaption; }
    QString Hint() override { return FCaption; }
    QString TypeName() override { return u"帐套快捷方式"_qs; }
    // A null link plays a registered book that can no longer be opened; the rows of the last test
    // use this for their error case.
    Ref<IInterface> QueryLinkElement() override { return FLink; }

private:
    QString FCaption;
    Ref<IInterface> FLink;
};

} // namespace

// The state is caught from inside the running dialog: the answer function is registered first,
// Login then runs the dialog, and the function copies what it shows. With a book the panel is
// closed and the height is 298 - 80 = 218; without one the panel is open at the full 298 and the
// OK button is disabled, as there is nothing to log in to.
TEST(TFmJetJLDLogin, OpensClosedWithABookAndOpenWithout) {
    TProgramScope scope;
    TBookFile book;
    Ref<TTestDriver> driver = MakeRef<TTestDriver>();
    QString reason;
    // The same opened book is handed to the first row; the second row passes an empty reference.
    Ref<IAccountBookInfoElement> info = driver->OpenUNC(Unc(book), nullptr, reason);
    ASSERT_TRUE(info);
    const QString app = QGuiApplication::applicationDisplayName();
    struct TRow {
        const char* name;
        Ref<IAccountBookInfoElement> given;
        TLoginState expected;
    } rows[] = {
        {"with a book",
         info,
         {u"登录-"_qs + PlaceholderCompanyName() + u"-"_qs + app, false, true, 298 - 80, u"选项(&O)>>"_qs,
          PlaceholderCompanyName()}},
        {"without", {}, {u"登录-"_qs + app, true, false, 298, u"选项(&O)<<"_qs, QString()}},
    };
    for (TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TScriptedUIService ui;
        // Stays empty if no dialog came up. The ASSERT after Login checks this before the value is
        // used, so a login without a dialog fails cleanly.
        std::optional<TLoginState> seen;
        ui.AnswerDialog([&seen](QDialog& dialog) { seen = StateOf(dynamic_cast<TFmJetJLDLogin&>(dialog)); });
        Ref<ISqlAccountBookElement> opened;
        Ref<IAccountElement> account;
        QString user;
        driver->Login(row.given, opened, account, user);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->Caption, row.expected.Caption);
        EXPECT_EQ(seen->PanelShown, row.expected.PanelShown);
        EXPECT_EQ(seen->OkEnabled, row.expected.OkEnabled);
        EXPECT_EQ(seen->Height, row.expected.Height);
        EXPECT_EQ(seen->OptionText, row.expected.OptionText);
        EXPECT_EQ(seen->Book, row.expected.Book);
    }
}

TEST(TFmJetJLDLogin, OkOnlyWithABookAndThePasswordBoxStartsEmpty) {
    TProgramScope scope;
    Ref<TFakeInfo> book = MakeRef<TFakeInfo>(KvProgConst().AccountBook_TypeIID);
    Ref<TTestDriver> driver = MakeRef<TTestDriver>();
    TFmJetJLDLogin form(driver.get());
    EXPECT_FALSE(form.BtOk->isEnabled());
    form.SetAccountBook(book);
    EXPECT_TRUE(form.BtOk->isEnabled());
    EXPECT_EQ(form.EUserName->count(), 1);
    EXPECT_EQ(form.EUserName->currentText(), u"Administrator"_qs);
    // Taking the book away must undo what setting it did: the button goes back to disabled and the
    // name is cleared.
    form.SetAccountBook({});
    EXPECT_FALSE(form.BtOk->isEnabled());
    EXPECT_TRUE(form.EAccoutBook->text().isEmpty());

    form.show();
    EXPECT_TRUE(form.EPassWrd->text().isEmpty());
    form.EPassWrd->setText(u"abc"_qs);
    // The event is sent straight to the field, so this part does not depend on the window becoming
    // active. Without a call of KeepTypedPassword beforehand, gaining the focus empties the box.
    QFocusEvent focusIn(QEvent::FocusIn);
    QCoreApplication::sendEvent(form.EPassWrd, &focusIn);
    EXPECT_TRUE(form.EPassWrd->text().isEmpty());
    form.hide();
}

// After the user's own stop the dialog shows again with his password: it stays while the dialog
// gives the field the focus (showing, coming back active), empties when he clicks into the field,
// and the showing after that empties it as always.
TEST(TFmJetJLDLogin, ThePasswordTypedStaysInTheShowingAfterAStopUntilTheUserMovesIntoIt) {
    TProgramScope scope;
    Ref<TTestDriver> driver = MakeRef<TTestDriver>();
    TFmJetJLDLogin form(driver.get());
    form.SetAccountBook(MakeRef<TFakeInfo>(KvProgConst().AccountBook_TypeIID));
    // A second window that takes the activation away, so that the dialog can lose it and get it
    // back.
    QWidget other;
    // Waits until the window is really active, since activation arrives through the event loop. It
    // returns false on a timeout, which is why the calls stand in ASSERT_TRUE.
    const auto showActive = [](QWidget& w) {
        w.show();
        w.activateWindow();
        return QTest::qWaitForWindowActive(w.windowHandle());
    };
    form.EPassWrd->setText(u"abc"_qs);
    // Has to come after the text is set and before the showing it is meant for.
    form.KeepTypedPassword();
    ASSERT_TRUE(showActive(form));
    EXPECT_EQ(form.EPassWrd->text(), u"abc"_qs) << "kept through the showing";
    ASSERT_TRUE(showActive(other));
    ASSERT_TRUE(showActive(form));
    EXPECT_TRUE(form.EPassWrd->hasFocus());
    EXPECT_EQ(form.EPassWrd->text(), u"abc"_qs) << "kept as the dialog comes back active";
    // The click on the user name moves the focus away first. The password field has it already,
    // and a click into a field that holds the focus brings no new focus event, so the second click
    // alone would test nothing.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                      form.EUserName->mapTo(&form, form.EUserName->rect().center()));
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                      form.EPassWrd->mapTo(&form, form.EPassWrd->rect().center()));
    EXPECT_TRUE(form.EPassWrd->hasFocus());
    EXPECT_TRUE(form.EPassWrd->text().isEmpty()) << "the user's own move into the field empties it";

    form.EPassWrd->setText(u"abc"_qs);
    form.hide();
    // The keeping is used up by the next showing. That one is shown and hidden at once, so the
    // text typed afterwards meets an ordinary showing and is emptied.
    form.KeepTypedPassword();
    form.show();
    form.hide();
    form.EPassWrd->setText(u"abc"_qs);
    ASSERT_TRUE(showActive(form));
    EXPECT_TRUE(form.EPassWrd->text().isEmpty()) << "only the one showing keeps it";
    form.hide();
}

// A newly built form starts with the panel closed, so the first trigger opens it. The action and
// Button1 are two ways to the same switch: one opens the panel here, the other closes it again.
TEST(TFmJetJLDLogin, OptionsButtonOpensAndClosesThePanel) {
    TProgramScope scope;
    Ref<TTestDriver> driver = MakeRef<TTestDriver>();
    TFmJetJLDLogin form(driver.get());
    form.AcOption->trigger();
    EXPECT_TRUE(form.PlMore->isVisibleTo(&form));
    EXPECT_EQ(form.AcOption->text(), u"选项(&O)<<"_qs);
    EXPECT_EQ(form.height(), form.FullHeight);
    form.Button1->click();
    EXPECT_FALSE(form.PlMore->isVisibleTo(&form));
    EXPECT_EQ(form.AcOption->text(), u"选项(&O)>>"_qs);
    // The closed form is shorter by the height of the panel. The two checks below make sure that
    // the OK button moved up with it: it lies under the password box and still inside the shorter
    // form.
    EXPECT_EQ(form.height(), form.FullHeight - form.OptionHeight);
    EXPECT_GT(form.BtOk->geometry().top(), form.EPassWrd->geometry().bottom());
    EXPECT_LE(form.BtOk->geometry().bottom(), form.height());
}

TEST(TFmJetJLDLogin, TheOpenDialogCannotCloseOnAFileThatIsNoBook) {
    TProgramScope scope;
    TBookFile book;
    // Starts as a proper book file and then has its content replaced by a line of text, so the
    // file exists and can be selected but does not open as a book.
    TBookFile text;
    text.Replace("这不是账套\n");
    Ref<TTestDriver> driver = MakeRef<TTestDriver>();
    TScriptedUIService ui;
    TFmOpenAccountBookFile dialog(driver.get(), nullptr);
    dialog.show();
    dialog.selectFile(text.FileName);
    dialog.accept();
    // A refused accept leaves the dialog on the screen with Info empty and one warning shown. The
    // same dialog is then used with a real book, which shows that the refusal does not block a
    // later choice.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.Info);
    ASSERT_EQ(ui.ShownOf(TUIKind::Warning).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Warning).first().Caption, u"文件类型错误"_qs);
    EXPECT_TRUE(
        ui.ShownOf(TUIKind::Warning).first().Text.contains(u"该文件不是帐套文件或帐套文件版本不正确"_qs));

    dialog.selectFile(book.FileName);
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.Info);
    EXPECT_EQ(dialog.Info->Caption(), PlaceholderCompanyName());
}

TEST(TFmJetJLDLogin, ABookChosenFromAFolderIsShownWithItsUsers) {
    TProgramScope scope;
    TBookFile book;
    Ref<TTestDriver> driver = MakeRef<TTestDriver>();
    TScriptedUIService ui;
    const QString file = book.FileName;
    // Plays the user in the file dialog: it selects the file and accepts. It must be registered
    // before the trigger, which runs the dialog.
    ui.AnswerDialog([file](QDialog& dialog) {
        dynamic_cast<QFileDialog&>(dialog).selectFile(file);
        dialog.accept();
    });
    TFmJetJLDLogin form(driver.get());
    // Selects the file system as the source; the test of the recent books leaves this button alone
    // and gets the program's own selection instead.
    form.RFromFolder->setChecked(true);
    form.AcSelectAccountBook->trigger();
    EXPECT_EQ(ui.ShownOf(TUIKind::Dialog).first().Caption, u"打开"_qs);
    EXPECT_EQ(form.EAccoutBook->text(), PlaceholderCompanyName());
    EXPECT_TRUE(form.BtOk->isEnabled());
    EXPECT_EQ(form.EUserName->itemText(0), u"Administrator"_qs);
    EXPECT_EQ(form.windowTitle(), u"登录-"_qs + PlaceholderCompanyName() + u"-zezer(ar)"_qs);
}

TEST(TFmJetJLDLogin, ARecentBookIsShownOnlyWhenItOpensAsABookOfThisProgram) {
    TProgramScope scope;
    TBookFile book;
    Ref<TTestDriver> driver = MakeRef<TTestDriver>();
    QString reason;
    Ref<IInterface> info = driver->OpenUNC(Unc(book), nullptr, reason);
    // The slot below holds this variable by reference, so each row sets what the selection returns
    // without installing the slot again.
    Ref<IInterface> chosen;
    ProgramSlots().NewCollection = [](const TNewCollectionArgs& Args) {
        return Ref<IInterface>(Args.Detail);
    };
    ProgramSlots().SelectElement = [&chosen](IProgram*, IInterface*, const QString&) { return chosen; };
    const QString mine = u"登录-"_qs + PlaceholderCompanyName() + u"-zezer(ar)"_qs;
    // With no book the name between the two dashes is empty, so both dashes remain.
    const QString none = u"登录--zezer(ar)"_qs;
    struct TRow {
        const char* name;
        Ref<IInterface> chosen;
        QString book;
        QString caption;
        QString error;
    } rows[] = {
        {"a book of this program",
         MakeRef<TFakeShortCut>(u"总帐"_qs, info),
         PlaceholderCompanyName(),
         mine,
         {}},
        {"a book that no longer opens",
         MakeRef<TFakeShortCut>(u"旧帐"_qs, nullptr),
         {},
         none,
         u"无法解析帐套 旧帐"_qs},
        {"another program's book",
         MakeRef<TFakeShortCut>(u"别家"_qs, Ref<IInterface>(MakeRef<TFakeInfo>(CreateRandomGUID()))),
         {},
         none,
         u"无法解析帐套 别家"_qs},
        {"no shortcut", MakeRef<TFakeElement>(u"别的"_qs), u"前一个"_qs, u"前一个标题"_qs, {}},
    };
    for (TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TScriptedUIService ui;
        TFmJetJLDLogin form(driver.get());
        // Texts from before the choice, which tell a cleared field from an untouched one. A
        // shortcut whose book fails empties them and shows an error with the shortcut's caption,
        // while an element that is no shortcut leaves them as they were and shows none.
        form.EAccoutBook->setText(u"前一个"_qs);
        form.setWindowTitle(u"前一个标题"_qs);
        chosen = row.chosen;
        form.AcSelectAccountBook->trigger();
        EXPECT_EQ(form.EAccoutBook->text(), row.book);
        EXPECT_EQ(form.windowTitle(), row.caption);
        const auto errors = ui.ShownOf(TUIKind::Error);
        // Exactly one error where a text is expected and none otherwise; the texts are compared
        // only if there is an error to look at.
        EXPECT_EQ(errors.size(), row.error.isEmpty() ? 0 : 1);
        if (!errors.isEmpty()) {
            EXPECT_EQ(errors.first().Caption, u"帐套错误"_qs);
            EXPECT_EQ(errors.first().Text, row.error);
        }
    }
}
