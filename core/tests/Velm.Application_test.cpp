// The program's application: an exception that leaves an event handler is shown and the loop
// goes on, one that leaves a paint is reported without a box, EAbort too; Qt's own buttons, calendars and
// file dialogs read in Chinese whatever the machine's locale (the tests run under LANG=C.UTF-8 as well).
#include "core/Exception.h"
#include "core/UIService.h"
#include "core/Velm.Application.h"
#include "core/Velm.PaintReport.h"
#include "core/tests/TestShots.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// This executable runs on the program's own application object, made before any test asks
// for an application.
const bool Made = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "core_tests";
    static char* argv[] = {name, nullptr};
    new TGuardedApplication(argc, argv);
    return true;
}();

class TGuardedApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Made); }
    TScriptedUIService ui;
};

} // namespace

// A handler that throws past its own code (a paint or key handler, not a connected slot):
// the application shows the text in the error box and the loop delivers the next event.
TEST_F(TGuardedApplicationTest, ApplicationShowsAnExceptionThatLeavesAnEventHandler) {
    struct TThrowing : QWidget {
        int Keys = 0;
        void keyPressEvent(QKeyEvent*) override {
            ++Keys;
            throw Exception(QStringLiteral("选择配件失败"));
        }
    } widget;
    ASSERT_NE(dynamic_cast<TGuardedApplication*>(QApplication::instance()), nullptr);
    for (int i = 0; i < 2; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&widget, &press);
    }
    EXPECT_EQ(widget.Keys, 2);
    ASSERT_EQ(ui.ShownOf(TUIKind::Error).size(), 2);
    EXPECT_EQ(ui.Shown[0].Text, QStringLiteral("选择配件失败"));
}

// A paint that throws part-way, a refused read's EAbort as well as any other failure, never
// passes in silence: the report names the widget and the cause (the program logs it, the tests'
// main fails the test), no box opens in the middle of painting, and the loop goes on.
TEST_F(TGuardedApplicationTest, AnExceptionThatLeavesAPaintIsReportedEvenAnAbort) {
    struct TCase {
        const char* Name;
        std::function<void()> Raise;
        QString Said;
    };
    const TCase cases[] = {
        {"a stopped read", [] { Abort(); }, QStringLiteral("(EAbort)")},
        {"a failed read", [] { throw Exception(QStringLiteral("帐套连接已断开")); },
         QStringLiteral("帐套连接已断开")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        struct TFailingPaint : QWidget {
            std::function<void()> Raise;
            int Paints = 0;
            void paintEvent(QPaintEvent*) override {
                ++Paints;
                Raise();
            }
        } widget;
        widget.setObjectName(QStringLiteral("Lines"));
        widget.Raise = c.Raise;
        widget.resize(120, 40);
        QStringList reports;
        const TPaintFailureHandler before =
            SetPaintFailureHandler([&](const QString& Text) { reports << Text; });
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        widget.repaint();
        SetPaintFailureHandler(before);
        EXPECT_GE(widget.Paints, 1);
        ASSERT_EQ(reports.size(), widget.Paints) << "every failed paint is reported";
        EXPECT_TRUE(reports[0].contains(QStringLiteral("QWidget Lines"))) << reports[0].toStdString();
        EXPECT_TRUE(reports[0].contains(c.Said)) << reports[0].toStdString();
        EXPECT_TRUE(ui.Shown.isEmpty()) << "no box in the middle of painting";
    }
}

// The Qt service's question box, as a user sees it: its buttons read in Chinese.
TEST_F(TGuardedApplicationTest, QtMessageBoxButtonsReadInChinese) {
    ASSERT_TRUE(LoadQtTranslations());
    struct Row {
        TUIKind kind;
        QStringList buttons;
    } rows[] = {{TUIKind::OkCancel, {QStringLiteral("确定"), QStringLiteral("取消")}},
                {TUIKind::YesNo, {QStringLiteral("是"), QStringLiteral("否")}}};
    SetUIService(nullptr);
    for (const Row& row : rows) {
        QStringList seen;
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            for (QAbstractButton* button : box->buttons())
                seen << button->text().remove(QLatin1Char('&')).section(QLatin1Char('('), 0, 0);
            box->reject();
        });
        UIService().MessageBox(row.kind, QStringLiteral("删除"), QStringLiteral("确实要删除吗?"));
        seen.sort();
        QStringList expected = row.buttons;
        expected.sort();
        EXPECT_EQ(seen, expected);
    }
    SetUIService(&ui);
}

namespace {

bool HasLatinWord(const QString& Text) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    return Text.contains(word);
}

} // namespace

// The date field's pop-up calendar, opened by a click on its arrow: month and day names are
// Chinese.
TEST_F(TGuardedApplicationTest, CalendarPopUpSpeaksChinese) {
    QDateEdit edit(QDate(2026, 12, 13));
    edit.setCalendarPopup(true);
    edit.resize(160, 28);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(edit.width() - 8, edit.height() / 2));
    QCalendarWidget* calendar = edit.calendarWidget();
    ASSERT_TRUE(QTest::qWaitFor([calendar] { return calendar->isVisible(); }, 60000));
    auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_TRUE(month);
    EXPECT_EQ(month->text(), QStringLiteral("十二月"));
    auto* days = calendar->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_TRUE(days);
    QStringList names;
    for (int column = 0; column < 7; ++column) names << days->model()->index(0, column).data().toString();
    EXPECT_TRUE(names.contains(QStringLiteral("周一"))) << names.join(u' ').toStdString();
    EXPECT_FALSE(HasLatinWord(names.join(u' '))) << names.join(u' ').toStdString();
    calendar->window()->grab().save(ShotPath(QStringLiteral("calendar-popup.png")));
}

// Qt's own file dialog: column headers from Qt's catalogue, and the list's kinds, sizes and
// times, which that catalogue and the machine's locale leave English, in Chinese.
TEST_F(TGuardedApplicationTest, FileDialogListsInChinese) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("单据")));
    QFile file(dir.filePath(QStringLiteral("readme.zzq")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'x'));
    file.close();
    QFileDialog dialog(nullptr, QStringLiteral("打开"), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(700, 420);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(list);
    QAbstractItemModel* model = list->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(list->rootIndex()) == 2; }, 60000));
    QStringList headers;
    for (int column = 0; column < 4; ++column) headers << model->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("名称"), QStringLiteral("体积"), QStringLiteral("类型"),
                                    QStringLiteral("修改日期")}));
    QMap<QString, QStringList> rows;
    for (int row = 0; row < 2; ++row) {
        QStringList cells;
        for (int column = 0; column < 4; ++column) cells << model->index(row, column, list->rootIndex()).data().toString();
        rows[cells[0]] = cells;
    }
    ASSERT_EQ(rows.keys(), (QStringList{QStringLiteral("readme.zzq"), QStringLiteral("单据")}));
    EXPECT_EQ(rows[QStringLiteral("单据")][2], QStringLiteral("文件夹"));
    EXPECT_EQ(rows[QStringLiteral("readme.zzq")][1], QStringLiteral("2KB"));
    for (const QStringList& cells : rows) {
        EXPECT_FALSE(cells[3].isEmpty());
        EXPECT_FALSE(HasLatinWord(cells[3])) << cells.join(u'|').toStdString();
    }
    dialog.grab().save(ShotPath(QStringLiteral("file-dialog.png")));
}
