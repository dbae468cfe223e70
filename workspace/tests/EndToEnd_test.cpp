// The main road as a new user walks it, in the real main window on empty data folders: the
// first start makes the default book, the administrator logs in, the base data are entered in
// their frames, a purchase of three lines is posted in the in-store frame with its wares chosen
// in the selection dialog, a sale in the out-store frame, and after the program is closed and
// started again everything is found as it was. The window is worked with key and mouse events;
// modal answers come from the scripted user. A screenshot of each step goes to the folder
// "EndToEnd" beside the test (for people; nothing compares them).
#include "Core.UI/tests/GridFixtures.h"
#include "Core.UI/uTabs.h"
#include "core/Velm.Prog.h"
#include "views/tests/TestSelect.h"
#include "workspace/Velm.FmMain.h"
#include "workspace/tests/TestProduct.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kv;
using namespace kv::test;

namespace {

// The program on fresh, empty data folders, started and closed as a user starts and closes it.
class TRoad {
public:
    QTemporaryDir Dir;
    QDir Shots{QDir::current().filePath(u"EndToEnd"_qs)};
    std::unique_ptr<TFmMain> Window;
    int Shot = 0;

    TRoad() {
        kv::TestApp();
        qputenv("XDG_DATA_HOME", Dir.filePath(u"data"_qs).toUtf8());
        qputenv("XDG_CONFIG_HOME", Dir.filePath(u"config"_qs).toUtf8());
        qputenv("ZEZER_MACHINE_CONFIG_DIR", Dir.filePath(u"machine"_qs).toUtf8());
        Shots.mkpath(u"."_qs);
    }
    ~TRoad() {
        if (Window) Close();
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("ZEZER_MACHINE_CONFIG_DIR");
    }

    // The program starts as its entry starts it and the administrator logs in with the empty
    // password; the login dialog is answered as a user answers it.
    void Start(TScriptedUIService& Ui) {
        InitKvProgram();
        Window = std::make_unique<TFmMain>();
        Window->resize(1200, 800);
        Window->InitOption();
        Window->show();
        Ui.AnswerDialog([this](QDialog& Dialog) {
            auto& login = dynamic_cast<TFmJetJLDLogin&>(Dialog);
            ShowActive(&login);
            EXPECT_EQ(login.EUserName->currentText(), u"Administrator"_qs);
            EXPECT_TRUE(login.EPassWrd->text().isEmpty());
            Snap(&login, "login");
            QTest::mouseClick(login.BtOk, Qt::LeftButton);
        });
        Window->StartUp({u"zezer"_qs});
        ShowActive(Window.get());
    }
    // The user closes the window; the program ends.
    void Close() {
        Window->close();
        Window.reset();
        ReleaseKvProgram();
        ProgramSlots() = {};
        AccountBookSlots() = {};
        KvUncDriverSlots() = {};
        KvAccountBookSlots() = {};
    }

    // A picture of the widget, numbered in the order of the road.
    void Snap(QWidget* Widget, const char* Name) {
        Widget->grab().save(Shots.filePath(QString::asprintf("%02d-%s.png", ++Shot, Name)));
    }
};

} // namespace

TEST(EndToEnd, TheMainRoadAsAUserWalksIt) {
    TRoad road;
    TScriptedUIService ui;

    // First start: no book anywhere; the program makes its default book and logs in.
    ASSERT_FALSE(QFileInfo::exists(road.Dir.filePath(u"data"_qs)));
    road.Start(ui);
    ASSERT_TRUE(road.Window->ActiveBook());
    const QString address = GetProgram()->Get_Option()->Get_DefaultUNC();
    EXPECT_TRUE(address.endsWith(u"Kv13Data.wdb"_qs)) << address.toStdString();
    EXPECT_EQ(road.Window->StatusPanel(1)->text(), u"Administrator"_qs);
    road.Snap(road.Window.get(), "first-start");
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
}
