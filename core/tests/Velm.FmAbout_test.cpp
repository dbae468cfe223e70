// The About box through the program's ShowAbout: its texts, the logo from the resource
// library, else the program's own, else none (texts still shown), and the site link, plain
// text while no web host is set and opening the site when one is.
#include "core/UIService.h"
#include "core/Velm.FmAbout.h"
#include "core/Velm.Prog.h"
#include "core/Velm.ResDLL.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestServiceHost.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Opens the About box on a program object with fixed constants, whose resource library each test
// names. One test loads the form directly and reads its logo and labels; the other goes through
// ShowAbout and lets the scripted UI service click inside the dialog. Both share the global
// ProgramSlots, which is emptied after each test.
class TAboutProgram : public TVelmoraProgam {
public:
    explicit TAboutProgram(QString library) : FLibrary(std::move(library)) {}

protected:
    void InitProgConst(TProgConst& ProgDetail) override {
        ProgDetail.Program_Name = QStringLiteral("zezer(ar)");
        ProgDetail.Program_TxtVersion = QStringLiteral("14.35");
        ProgDetail.Program_DefaultRegPath = QStringLiteral("SOFTWARE\\Velmora\\Kv\\13");
        ProgDetail.Program_UIDLLName = FLibrary;
        ProgDetail.QQGroupCode = QStringLiteral("80012345");
    }

private:
    QString FLibrary;
};

class AboutTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    // The OpenURL slot may hold a lambda that refers to a finished test's local variables, so it
    // must be dropped before another test can call it.
    void TearDown() override { ProgramSlots() = {}; }
    TTempFoldersScope FFolders;
};

} // namespace

TEST_F(AboutTest, TextsAndTheLogoWithAndWithoutTheLibrary) {
    const QImage libraryLogo = TResDll{QStringLiteral("KvUI.dll")}.LoadBitmap(QStringLiteral("ProgLogo"));
    TFmAbout registersTheProgramsPictures;
    const QImage ownLogo(QString::fromLatin1(OwnProgLogo));
    ASSERT_FALSE(libraryLogo.isNull());
    ASSERT_FALSE(ownLogo.isNull());
    struct Row {
        const char* name;
        const char* library;
        const char* ownLogo;
        int result;
        QImage expected;
    };
    // The result is 0 when a logo was found in either place and 1 when there is none; the texts
    // below are checked in all three cases.
    const Row rows[] = {
        {"the library's logo", "KvUI.dll", OwnProgLogo, 0, libraryLogo},
        {"no library: the program's own", "Missing.dll", OwnProgLogo, 0, ownLogo},
        {"no logo at all", "Missing.dll", ":/Prog/None", 1, QImage()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<TAboutProgram> prog = MakeRef<TAboutProgram>(QString::fromLatin1(row.library));
        TFmAbout form;
        form.OwnLogo = QString::fromLatin1(row.ownLogo);
        form.LoadProg(prog.get());
        EXPECT_EQ(form.LoadLogo(), row.result);
        const QImage shown = form.ProgImage->pixmap().toImage();
        EXPECT_EQ(shown.isNull(), row.expected.isNull());
        if (!row.expected.isNull()) {
            // A trip through a pixmap can change an image's pixel format, and images of different
            // formats may compare unequal, so both sides are brought to one format first.
            EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), row.expected.convertToFormat(QImage::Format_RGB32));
        }
        EXPECT_EQ(form.windowTitle(), QStringLiteral("关于"));
        EXPECT_EQ(form.ProductName->text(), QStringLiteral("Velmora for zezer(ar)"));
        EXPECT_EQ(form.LbVersion->text(), QStringLiteral("Version 14.35"));
        EXPECT_EQ(form.lblQQg->text(), QStringLiteral("官方QQ群: 80012345"));
        EXPECT_FALSE(form.LDescription->text().isEmpty());
    }
}

// ShowAbout as the menu runs it: the site link is plain text without a web host; with one,
// a click on it opens the site; "确定" closes the box.
TEST_F(AboutTest, ShowAboutAndTheSiteLink) {
    Ref<TAboutProgram> prog = MakeRef<TAboutProgram>(QStringLiteral("KvUI.dll"));
    QStringList opened;
    ProgramSlots().OpenURL = [&](const QString& url) { opened << url; };
    for (const QString& host : {QString(), QStringLiteral("www.velmora.example")}) {
        SCOPED_TRACE(host.toStdString());
        prog->Get_Option()->Set_UpdateServer(host);
        // The slot's lambda keeps adding to this one list, so each pass starts it empty.
        opened.clear();
        TScriptedUIService ui;
        bool rich = false, accepted = false;
        // The answer is registered before ShowAbout, which runs it while the dialog is open; what
        // it sees is carried out through rich and accepted.
        ui.AnswerDialog([&](QDialog& dialog) {
            auto* link = dialog.findChild<QLabel*>(QStringLiteral("Label6"));
            rich = link->textFormat() == Qt::RichText;
            // The click lands near the left edge, where the link's text begins. It is made in both
            // passes, so the pass without a host also shows that a click on plain text opens
            // nothing.
            QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(12, link->height() / 2));
            // Connected before the button is clicked, since the signal is sent during that click.
            QObject::connect(&dialog, &QDialog::accepted, [&] { accepted = true; });
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtOK")), Qt::LeftButton);
        });
        EXPECT_EQ(prog->ShowAbout(), 0);
        ASSERT_EQ(ui.ShownOf(TUIKind::Dialog).size(), 1);
        EXPECT_EQ(ui.ShownOf(TUIKind::Dialog)[0].Caption, QStringLiteral("关于"));
        EXPECT_TRUE(accepted);
        EXPECT_EQ(rich, !host.isEmpty());
        // The host is stored bare; the opened address has the scheme in front and a slash at the
        // end.
        EXPECT_EQ(opened, host.isEmpty() ? QStringList() : QStringList{QStringLiteral("http://www.velmora.example/")});
    }
}
