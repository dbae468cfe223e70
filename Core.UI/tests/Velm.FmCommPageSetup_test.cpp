// The page set-up dialog as a user works it (paper chosen with the keys, sizes typed, OK
// clicked) and the default paper it stores.
#include "Core.UI/Velm.FmCommPageSetup.h"

#include "Core.UI/Mneyedit.h"
#include "Core.UI/tests/GridFixtures.h"
#include "Core.UI/tests/TestEdits.h"
#include "accountbook/tests/TestAccountBook.h"
#include "core/UIService.h"
#include "core/tests/TestShots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The edit may already show a size, so its text is selected and deleted first; otherwise the typed
// text would be added to it.
void TypeInto(QLineEdit* Edit, const QString& Text) {
    Edit->setFocus();
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Edit, Qt::Key_Delete);
    TypeText(Edit, Text);
}

// The paper after the user chose a paper by keys (End: "自定义", Home: "A4"), typed the sizes
// when given and clicked OK; whether the dialog closed.
struct TRun {
    // What PageSetupDialog returns: 0 when the paper was accepted, 1 when it was not.
    int Result;
    bool ClosedByOK;
};
TRun RunDialog(TScriptedUIService& Ui, TPrintPaperInfo& Paper, Qt::Key PaperKey, const QString& Width,
               const QString& Height, bool AsDefault = true, bool Landscape = false) {
    // Set by the answer function while the dialog is up, and read only after PageSetupDialog has
    // returned.
    bool closed = false;
    Ui.AnswerDialog([&](QDialog& d) {
        auto& dialog = dynamic_cast<TFmCommPageSetup&>(d);
        ShowActive(&dialog);
        dialog.EPageSize->setFocus();
        QTest::keyClick(dialog.EPageSize, PaperKey);
        // A null string leaves the size alone; an empty one that is not null would clear the edit.
        if (!Width.isNull()) TypeInto(dialog.EPaperWidth, Width);
        if (!Height.isNull()) TypeInto(dialog.EPaperHight, Height);
        // The click goes near the left edge at half height, where the button's mark is, because
        // the widget may be wider than its label.
        if (Landscape) QTest::mouseClick(dialog.ELandscape, Qt::LeftButton, {}, QPoint(5, dialog.ELandscape->height() / 2));
        dialog.grab().save(ShotPath(u"page-setup.png"_qs));
        // The box starts ticked, so a click is needed only to turn the default off.
        if (!AsDefault) QTest::mouseClick(dialog.EAsDefault, Qt::LeftButton, {}, QPoint(5, dialog.EAsDefault->height() / 2));
        QTest::mouseClick(dialog.BtOK, Qt::LeftButton);
        // OK hides the dialog only when it accepts the sizes, so a dialog still visible here has
        // refused them.
        closed = !dialog.isVisible();
    });
    // Braces evaluate from left to right: the dialog runs first, then closed is read. Swapping the
    // members would read it too early.
    return {PageSetupDialog(Paper), closed};
}

TPrintPaperInfo Stored() {
    TPrintPaperInfo paper;
    paper.Init();
    LoadDefaultPaperInfo(paper);
    return paper;
}

// Typed numbers are centimetres, with or without the unit, and are stored as whole millimetres:
// 21.06 becomes 210.6 and rounds to 211. A refused width leaves the whole record at its initial
// 210 by 297, even though the typed height of 30 is valid.
TEST(TFmCommPageSetup, TypedSizesAsTheUserTypesThem) {
    TProgramScope program;
    const struct {
        const char* name;
        QString width;
        bool accepted;
        int widthMM;
    } rows[] = {
        {"centimetres", u"25 厘米"_qs, true, 250},
        {"without the unit", u"25"_qs, true, 250},
        {"a fraction", u"21.06厘米"_qs, true, 211},
        {"no number", u"宽 厘米"_qs, false, 210},
        {"zero", u"0 厘米"_qs, false, 210},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new service for each row, so that balloons of an earlier row are not counted.
        TScriptedUIService ui;
        TPrintPaperInfo paper;
        paper.Init();
        const TRun run = RunDialog(ui, paper, Qt::Key_End, row.width, u"30 厘米"_qs);
        EXPECT_EQ(run.ClosedByOK, row.accepted);
        EXPECT_EQ(run.Result, row.accepted ? 0 : 1);
        EXPECT_EQ(paper.WidthMM, row.widthMM);
        EXPECT_EQ(paper.HeightMM, row.accepted ? 300 : 297);
        EXPECT_EQ(ui.ShownOf(TUIKind::Balloon).size(), row.accepted ? 0 : 1) << "a bad size is named at its edit";
    }
}

TEST(TFmCommPageSetup, TablePaperShowsItsSizeAndBecomesTheDefault) {
    TProgramScope program;
    TScriptedUIService ui;
    TFmCommPageSetup dialog;
    // The size in millimetres is shown in centimetres, 297 as 29.7, and the width cannot be edited
    // while a table paper is chosen.
    dialog.SetPaperType(pA4);
    EXPECT_EQ(dialog.EPaperWidth->text(), u"21 厘米"_qs);
    EXPECT_EQ(dialog.EPaperHight->text(), u"29.7 厘米"_qs);
    EXPECT_FALSE(dialog.EPaperWidth->isEnabled());

    TPrintPaperInfo paper;
    paper.Init();
    paper.WidthMM = 250;
    paper.HeightMM = 300;
    // Four different margins, so that two swapped sides would show.
    paper.MarginMM = QMargins(10, 12, 14, 16);
    // The record comes in as 250 by 300. Home picks A4, whose size replaces it without any typing.
    ASSERT_EQ(RunDialog(ui, paper, Qt::Key_Home, QString(), QString(), true, true).Result, 0);
    EXPECT_EQ(paper.WidthMM, 210);
    EXPECT_EQ(paper.HeightMM, 297);
    EXPECT_EQ(paper.Orientation, poLandscape);
    EXPECT_EQ(paper.MarginMM, QMargins(10, 12, 14, 16)) << "margins read into the dialog come back";
    const TPrintPaperInfo stored = Stored();
    EXPECT_EQ(stored.WidthMM, 210);
    EXPECT_EQ(stored.Orientation, poLandscape) << "a table paper keeps its orientation";
    EXPECT_EQ(stored.MarginMM, QMargins(10, 12, 14, 16));

    // Cancel and OK without "设为系统默认值" leave the default as it is.
    TPrintPaperInfo other = paper;
    // Cancel must return 1 and leave the record at 210, the width the run before gave it.
    ui.AnswerDialog([](QDialog& d) { QTest::mouseClick(dynamic_cast<TFmCommPageSetup&>(d).BtCancel, Qt::LeftButton); });
    EXPECT_EQ(PageSetupDialog(other), 1);
    EXPECT_EQ(other.WidthMM, 210);
    ASSERT_EQ(RunDialog(ui, other, Qt::Key_End, u"25 厘米"_qs, u"30 厘米"_qs, false).Result, 0);
    EXPECT_EQ(other.WidthMM, 250) << "the record changes";
    EXPECT_EQ(Stored().WidthMM, 210) << "the default does not";
}

// Saves directly, without the dialog. A size outside the table loses its landscape setting but
// keeps its width of 250, so the sides are not swapped to make up for it.
TEST(TFmCommPageSetup, ACustomPaperIsStoredPortrait) {
    TProgramScope program;
    TPrintPaperInfo paper;
    paper.Init();
    paper.WidthMM = 250;
    paper.HeightMM = 300;
    paper.Orientation = poLandscape;
    SaveDefaultPaperInfo(paper);
    const TPrintPaperInfo stored = Stored();
    EXPECT_EQ(stored.WidthMM, 250);
    EXPECT_EQ(stored.Orientation, poPortrait);
}

} // namespace
