// The edit dialog that hosts an edit context's frame, and the layout all edit dialogs share:
// a content panel over the OK and Cancel buttons. The dialog never writes the object itself:
// the edit engine does, after the dialog closed with OK.
#pragma once

#include "core/Interface.h"
#include "core/uUIdef.h"

#include <QDialog>

class QMenu;
class QPushButton;
class QToolButton;

namespace kv {

// 660 x 452, title "类型名称" until the context gives its own; the context's frame fills
// plContent. Enter, Down and Up move the focus between edit-like controls (key preview).
class TFmUIBase : public QDialog {
public:
    explicit TFmUIBase(QWidget* parent = nullptr);
    ~TFmUIBase() override;

    QWidget* plContent;
    QPushButton* BtOK;
    QPushButton* BtCancel;
    Ref<IEditContext> EditContext;

protected:
    // Keeps the context, has it build its frame, takes the title and attaches the frame.
    void InitContext(IEditContext* context);
    virtual void BtOKClick() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// The edit dialog. With a status context, SbSave drops down one item per status; choosing
// one closes the dialog with OK when the context's check for that status passes.
class TFmEditor : public TFmUIBase {
public:
    explicit TFmEditor(QWidget* parent = nullptr);
    virtual void Init(IEditContext* context);

    QToolButton* SbSave;
    QMenu* PpmHold;
    bool bSbClicked = false; // the status menu closed the dialog
    int StatusIndex = 0;

protected:
    void BtOKClick() override;
    void SbSaveClick();
    void StatusClick(int index);
};

} // namespace kv
