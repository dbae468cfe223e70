// Driving a voucher frame in its dialog as a user does, offscreen: the frame found in the
// dialog, OK clicked, the append loop's "continue" boxes set, the balloons shown so far, and a
// line typed into the line grid (ware number, then quantity).
#pragma once

#include "Core.UI/Velm.GridEdit.h"
#include "core/UIService.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace kv::test {

template <class TFrame> TFrame& FrameIn(QDialog& Dialog, const QString& Name) {
    auto* frame = Dialog.findChild<TFrame*>(Name);
    if (!frame) throw std::runtime_error("no frame " + Name.toStdString());
    return *frame;
}

inline void ClickOk(QDialog& Dialog) {
    QTest::mouseClick(Dialog.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
}

// The append dialog's boxes other than "草稿?": checked, the loop offers the next voucher.
inline void ContinueAppending(QDialog& Dialog, bool More) {
    for (QCheckBox* box : Dialog.findChildren<QCheckBox*>())
        if (box->objectName() != u"EisDraft"_qs) box->setChecked(More);
}

// "caption|text" of each balloon shown since the last call.
inline QStringList TakeBalloons(TScriptedUIService& Ui) {
    QStringList texts;
    for (const auto& shown : Ui.ShownOf(TUIKind::Balloon)) texts << shown.Caption + u'|' + shown.Text;
    Ui.Shown.clear();
    return texts;
}

// Types Text into the cell (Col, Line) of the grid and leaves the cell with Return.
inline void TypeCell(TAdvDrawGrid* Grid, int Col, int Line, const QString& Text) {
    Grid->setFocus();
    Grid->FocusCell(Col, Line, true);
    QCoreApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, Text);
    QTest::keyClick(editor, Qt::Key_Return);
}

// A ware number into a line, then its quantity into the quantity column.
inline void TypeWareLine(TAdvDrawGrid* Grid, int Line, const QString& SN, const QString& Number, int NumberCol = 5) {
    Grid->setFocus();
    Grid->FocusCell(1, Line, true);
    QCoreApplication::processEvents();
    QTest::keyClicks(QApplication::focusWidget(), SN);
    TypeCell(Grid, NumberCol, Line, Number);
}

} // namespace kv::test
