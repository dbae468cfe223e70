// What the editing frames of the base-data kinds share: captioned edits laid out in rows, the
// memo, the frame's place in the edit dialog, the owning edit context and the hold option
// "自动编号" of the append dialogs.
#pragma once

#include "core/uBaseClass.h"
#include "core/uUIdef.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>

class QGridLayout;
class QLineEdit;
class QPlainTextEdit;

namespace kv {

// Fills a frame top-down: each row is a caption and its edit, placed in one of two columns;
// the tab order follows the order of the calls.
class TEditFrameBuilder {
public:
    explicit TEditFrameBuilder(QWidget* Frame);
    // A line edit named Name after the caption; MaxLength 0 leaves the length open. Column 1
    // puts the row beside the last row of column 0.
    QLineEdit* Edit(const QString& Name, const QString& Caption, int MaxLength = 0, int Column = 0);
    // A line edit over the whole width on a row of its own.
    QLineEdit* WideEdit(const QString& Name, const QString& Caption, int MaxLength = 0);
    // The memo "备注" over the whole width below the rows.
    QPlainTextEdit* Memo(const QString& Name, const QString& Caption);
    QGridLayout* Grid() { return FGrid; }
    // The next free row.
    int NextRow() const { return FRow; }
    void SkipTo(int Row) { FRow = Row; }

private:
    QWidget* FFrame;
    QGridLayout* FGrid;
    int FRow = 0;
};

// Puts the frame into the dialog's content panel as its only child.
void AttachFrame(QWidget* Frame, QWidget* Parent);

// The edit context of a frame class: the frame is made by CreateUI, owned by the context and
// taken out of the dialog by DetachUI before the dialog goes.
template <class TFrame> class TFrameEditContext : public TLifeObject, public virtual IObjEditContext {
public:
    bool CreateUI() override {
        Frm = std::make_unique<TFrame>();
        return true;
    }
    bool AttachUI(QWidget* Parent) override {
        AttachFrame(Frm.get(), Parent);
        return true;
    }
    void DetachUI() override {
        if (Frm) Frm->setParent(nullptr);
    }

    std::unique_ptr<TFrame> Frm;
};

// The append dialogs' one hold option "自动编号", offered checked.
void AutoSNHoldValues(QStringList& Captions, int32_t& Mask);

} // namespace kv
