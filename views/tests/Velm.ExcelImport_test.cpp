// The import wizard as the user works it, over a fake import convert and the committed .xls:
// a file that is no workbook is refused at step 1, a header-only sheet at step 2; columns
// match by exact name, an unmatched one gives Null; Finish hands back the converted rows,
// Cancel nothing; an .xls whose reader program crashes is a damaged file; the wizard's tasks
// stop from the progress window over the modal wizard, by click and by key.
#include "views/Velm.ExcelImport.h"

#include "core/UIService.h"
#include "core/Velm.FmProgress.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestModal.h"
#include "core/tests/TestShots.h"
#include "core/velm.Ballon.h"
#include "elements/Sql.DbConvert.h"
#include "views/tests/TestViews.h"
#include "accountbook/tests/TestAccountBook.h"
#include "views/tests/TestXlsReader.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace kv;
using namespace kv::test;

namespace {

// Imports rows of (编号, 配件名称, 单位); a row without a name is refused.
class TFakeImportConvert : public TLifeObject, public virtual IImportConvert {
public:
    QString ElementType() override { return QStringLiteral("配件"); }
    QStringList GetColumnNames() override { return {"编号", "配件名称", "单位"}; }
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Flag) override {
        Flags << Flag;
        if (OnRow) OnRow();
        if (ArrList.value(1).IsClear()) return {};
        return Ref<IInterface>(static_cast<IPriorityListItem*>(MakeRef<TCellRow>(ArrList).get()));
    }
    QList<int> Flags;
    std::function<void()> OnRow; // runs at every row
};

const QString Xls = QStringLiteral(ZEZER_VIEWS_TEST_DATA "/wares.xls");

// A click on the dialog's button, handed over by the window system.
void Click(QDialog& dialog, const char* name) {
    ClickThroughWindow(*dialog.findChild<QPushButton*>(QString::fromLatin1(name)));
}

} // namespace

TEST(TEIWizContext, FromFileToConvertedRows) {
    kv::TestApp();
    QTemporaryDir dir;
    QFile foreign(dir.filePath(QStringLiteral("说明.pdf")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("%PDF-1.4");
    foreign.close();
    Ref<TFakeImportConvert> convert = MakeRef<TFakeImportConvert>();
    TScriptedUIService ui;
    QStringList titles, balloons;
    QList<int> sequence;
    int previewRows = 0, gridRows = 0;
    ui.AnswerDialog([&](QDialog& dialog) {
        titles << dialog.windowTitle();
        Click(dialog, "BtNext");
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("EFileName"));
        for (const QString& file : {QString(), dir.filePath(QStringLiteral("无.xls")), foreign.fileName(), Xls}) {
            name->setText(file); // paths hold Chinese: typed through the input method
            Click(dialog, "BtNext");
        }
        auto* tabs = dialog.findChild<QTabBar*>(QStringLiteral("Esheets"));
        tabs->setCurrentIndex(1); // the header-only sheet
        Click(dialog, "BtNext");
        tabs->setCurrentIndex(0);
        previewRows = dialog.findChild<QTableWidget*>(QStringLiteral("ESheeViewer"))->rowCount();
        Click(dialog, "BtNext");
        auto* editor = dialog.findChild<QTableWidget*>(QStringLiteral("ValueListEditor1"));
        for (int r = 0; r < editor->rowCount(); ++r)
            sequence << qobject_cast<QComboBox*>(editor->cellWidget(r, 1))->currentIndex() - 1;
        Click(dialog, "BtNext");
        gridRows = dialog.findChild<QTableView*>(QStringLiteral("PreGrid"))->model()->rowCount();
        Click(dialog, "BtNext"); // 完成
    });
    Ref<IInterfaceList> rows = TImportEvent::BatchExcelImport(convert.get());
    for (const auto& shown : ui.ShownOf(TUIKind::Balloon)) balloons << shown.Caption;
    EXPECT_EQ(titles, QStringList{QStringLiteral("[配件] Excel 文件数据批量导入")});
    EXPECT_EQ(balloons, (QStringList{"请选择数据源文件", "数据源文件不存在", "无效的Excel文件", "选择工作表"}));
    EXPECT_EQ(ui.ShownOf(TUIKind::Balloon)[3].Text, QStringLiteral("工作表数据无效"));
    EXPECT_EQ(previewRows, 3);
    EXPECT_EQ(sequence, (QList<int>{0, 1, -1})); // 编号 and 配件名称 by exact name; 单位 none
    EXPECT_EQ(gridRows, 3);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->Count(), 3);
    const Ref<IPriorityListItem> last = Supports<IPriorityListItem>(rows->Get(2));
    EXPECT_EQ(last->Values(0).ToString(), QStringLiteral("A-003"));
    EXPECT_EQ(last->Values(1).ToString(), QStringLiteral("火花塞"));
    EXPECT_TRUE(last->Values(2).IsNull());
    EXPECT_EQ(convert->Flags, (QList<int>{0, 0, 0}));
}

TEST(TEIWizContext, CancelHandsBackNothing) {
    kv::TestApp();
    Ref<TFakeImportConvert> convert = MakeRef<TFakeImportConvert>();
    TScriptedUIService ui;
    ui.AnswerQuestion(true);
    ui.AnswerDialog([&](QDialog& dialog) {
        Click(dialog, "BtNext");
        dialog.findChild<QLineEdit*>(QStringLiteral("EFileName"))->setText(Xls);
        Click(dialog, "BtNext");
        Click(dialog, "BtCancel");
    });
    EXPECT_FALSE(TImportEvent::BatchExcelImport(convert.get()));
    EXPECT_EQ(ui.ShownOf(TUIKind::OkCancel).value(0).Text, QStringLiteral("确认取消本次 [配件] Excel 文件数据批量导入 操作?"));
}

// The reader program crashes on the .xls: the user is told the file is damaged, as for any
// damaged file, and stays at the file's step; the next try, the reader whole, goes on.
TEST(TEIWizContext, AnXlsWhoseReaderCrashesIsADamagedFile) {
    kv::TestApp();
    Ref<TFakeImportConvert> convert = MakeRef<TFakeImportConvert>();
    TScriptedUIService ui;
    ui.AnswerQuestion(true); // the cancel at the end
    bool stayed = false;
    QStringList sheets;
    ui.AnswerDialog([&](QDialog& dialog) {
        Click(dialog, "BtNext");
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("EFileName"));
        name->setText(Xls);
        {
            const TXlsReaderFault crash("crash");
            Click(dialog, "BtNext");
        }
        stayed = name->isVisible();
        // The picture shows the balloon as the program shows it, where it points.
        ASSERT_EQ(ui.ShownOf(TUIKind::Balloon).size(), 1);
        const auto shown = ui.ShownOf(TUIKind::Balloon)[0];
        TQtUIService().Balloon(shown.Caption, shown.Text, bfInfo, name->mapToGlobal(name->rect().center()));
        TCtrBalloon& balloon = SharedBalloon();
        QPixmap shot = dialog.grab();
        QPainter(&shot).drawPixmap(balloon.mapToGlobal(QPoint()) - dialog.mapToGlobal(QPoint()), balloon.grab());
        shot.save(ShotPath(QStringLiteral("import-damaged-xls.png")));
        balloon.Close();

        Click(dialog, "BtNext");
        auto* tabs = dialog.findChild<QTabBar*>(QStringLiteral("Esheets"));
        for (int i = 0; i < tabs->count(); ++i) sheets << tabs->tabText(i);
        Click(dialog, "BtCancel");
    });
    EXPECT_FALSE(TImportEvent::BatchExcelImport(convert.get()));
    ASSERT_EQ(ui.ShownOf(TUIKind::Balloon).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Balloon)[0].Caption, QStringLiteral("无效的Excel文件"));
    EXPECT_EQ(ui.ShownOf(TUIKind::Balloon)[0].Text, QStringLiteral("无效的Excel文件"));
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
    EXPECT_TRUE(stayed);
    EXPECT_EQ(sheets, (QStringList{"配件", "空表"}));
}

// The wizard runs modally, as the program runs it, and each of its tasks shows the progress
// window over it: the reading of an .xls whose reader hangs, and the converting of the rows.
// The user's click on "中止(T)" or Alt+T, handed over by the window system, stops the task
// there. The wizard stays at the step, usable, with no word of an error, and goes on when
// asked again.
TEST(TEIWizContext, ItsTasksStopByClickOrKeyOnTheProgressWindow) {
    TProgramScope program; // its progress window
    enum class TTask { Reading, Converting };
    for (const TTask kind : {TTask::Reading, TTask::Converting})
        for (const TStopPress how : {TStopPress::Click, TStopPress::Key}) {
            SCOPED_TRACE(kind == TTask::Reading ? "reading" : "converting");
            SCOPED_TRACE(how == TStopPress::Click ? "click" : "Alt+T");
            Ref<TFakeImportConvert> convert = MakeRef<TFakeImportConvert>();
            TModalUIService ui;
            ui.AnswerQuestion(true); // the cancel at the end
            QString task;
            bool taken = false, pressed = false, wasEnabled = true, stayed = false, usable = false;
            QStringList sheets;
            int gridRows = 0;
            ui.AnswerModally([&](QDialog& dialog) {
                Click(dialog, "BtNext");
                auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("EFileName"));
                name->setText(Xls);
                QWidget* step = name; // the step the task starts from
                std::optional<TXlsReaderFault> hang;
                if (kind == TTask::Reading) {
                    TXlsReaderChild limits = XlsReaderChild();
                    limits.WallSeconds = 600; // the stop ends it, not the clock
                    hang.emplace("hang", limits);
                } else {
                    Click(dialog, "BtNext");
                    Click(dialog, "BtNext");
                    step = dialog.findChild<QTableWidget*>(QStringLiteral("ValueListEditor1"));
                    // A slow convert: the first row shows the window, the next waits for the stop.
                    convert->OnRow = [&] {
                        if (convert->Flags.size() == 1) return QTest::qWait(50);
                        for (QDeadlineTimer until(120000); !pressed && !until.hasExpired();) QTest::qWait(5);
                    };
                }
                {
                    TWhenProgressShows user([&](TFmProgress& window) {
                        task = window.LTaskName->text();
                        wasEnabled = dialog.isEnabled();
                        if (how == TStopPress::Click) {
                            QPixmap shot = dialog.grab();
                            QPainter(&shot).drawPixmap(window.mapToGlobal(QPoint()) - dialog.mapToGlobal(QPoint()),
                                                       window.grab());
                            shot.save(ShotPath(kind == TTask::Reading ? u"import-xls-reading.png"_qs
                                                                      : u"import-converting.png"_qs));
                        }
                        taken = PressStop(window, how);
                        if (!taken) window.Estop->click(); // past the blocking, so the test ends
                        pressed = true;
                    });
                    Click(dialog, "BtNext");
                }
                hang.reset();
                convert->OnRow = nullptr;
                stayed = step->isVisible();
                usable = dialog.isEnabled() && dialog.findChild<QPushButton*>(QStringLiteral("BtNext"))->isEnabled();
                if (how == TStopPress::Click) dialog.grab().save(ShotPath(u"import-stopped.png"_qs));
                Click(dialog, "BtNext"); // asked again, the step goes on
                if (kind == TTask::Reading) {
                    auto* tabs = dialog.findChild<QTabBar*>(QStringLiteral("Esheets"));
                    for (int i = 0; tabs && i < tabs->count(); ++i) sheets << tabs->tabText(i);
                } else if (auto* grid = dialog.findChild<QTableView*>(QStringLiteral("PreGrid"))) {
                    gridRows = grid->model()->rowCount();
                }
                Click(dialog, "BtCancel");
            });
            EXPECT_FALSE(TImportEvent::BatchExcelImport(convert.get()));
            EXPECT_TRUE(taken) << "the modal wizard kept the press from the progress window";
            EXPECT_EQ(task, kind == TTask::Reading ? u"读取 Excel 文件"_qs : u"[配件] Excel 文件数据批量导入"_qs);
            EXPECT_FALSE(wasEnabled) << "the wizard takes no input while its task runs";
            EXPECT_TRUE(stayed);
            EXPECT_TRUE(usable);
            EXPECT_TRUE(ui.ShownOf(TUIKind::Balloon).isEmpty());
            EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
            if (kind == TTask::Reading)
                EXPECT_EQ(sheets, (QStringList{"配件", "空表"}));
            else
                EXPECT_EQ(gridRows, 3);
        }
}
