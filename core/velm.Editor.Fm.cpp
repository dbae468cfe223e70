// The shared layout of the edit dialogs and the edit dialog's OK and status buttons.
#include "core/velm.Editor.Fm.h"
#include "core/UIService.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.MsgBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

// Builds the fixed shell of an edit dialog and runs it around an edit context. The context creates
// its controls, supplies the title and is attached to plContent; OK or a chosen status then asks
// the context, and the dialog accepts only when the answer is yes. InitContext has to run before a
// button is clicked, because the click handlers call through EditContext. bSbClicked and
// StatusIndex outlive the modal run and tell the writing code how the dialog was closed.
TFmUIBase::TFmUIBase(QWidget* parent)
    : QDialog(parent), plContent(new QWidget(this)), BtOK(new QPushButton(QStringLiteral("确定"), this)),
      BtCancel(new QPushButton(QStringLiteral("取消"), this)) {
    setWindowTitle(QStringLiteral("类型名称"));
    setFixedSize(660, 452);
    plContent->setObjectName(QStringLiteral("plContent"));
    plContent->setGeometry(0, 0, 660, 400);
    auto* layout = new QVBoxLayout(plContent);
    layout->setContentsMargins(0, 0, 0, 0);
    BtOK->setObjectName(QStringLiteral("BtOK"));
    BtOK->setGeometry(376, 408, 75, 25);
    // Push buttons in a QDialog are auto-default, so an Enter that the key filter lets through
    // could press OK. Switching this off prevents that.
    BtOK->setAutoDefault(false);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    BtCancel->setGeometry(520, 408, 75, 25);
    BtCancel->setAutoDefault(false);
    connect(BtOK, &QPushButton::clicked, this, Guarded([this] { BtOKClick(); }));
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFmUIBase::~TFmUIBase() {
    // When the base destructor hides the dialog, this class's hideEvent is no longer reached, so
    // the filter is taken off here as well.
    qApp->removeEventFilter(this);
}

void TFmUIBase::InitContext(IEditContext* context) {
    Q_ASSERT(context);
    EditContext = context;
    context->CreateUI();
    setWindowTitle(context->Get_Caption());
    context->AttachUI(plContent);
}

bool TFmUIBase::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sits on the application and sees the keys of all windows. isAncestorOf stops
        // at window borders, so a separate popup, such as a combo box list, keeps its keys.
        if (widget && (widget == this || isAncestorOf(widget))) {
            int key = static_cast<QKeyEvent*>(event)->key();
            if (FormKeyAsTab(this, key)) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFmUIBase::showEvent(QShowEvent* event) {
    qApp->installEventFilter(this);
    QDialog::showEvent(event);
}

void TFmUIBase::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

TFmEditor::TFmEditor(QWidget* parent)
    : TFmUIBase(parent), SbSave(new QToolButton(this)), PpmHold(new QMenu(this)) {
    SbSave->setObjectName(QStringLiteral("SbSave"));
    SbSave->setGeometry(451, 408, 15, 25);
    SbSave->setArrowType(Qt::DownArrow);
    PpmHold->setObjectName(QStringLiteral("PpmHold"));
    connect(SbSave, &QToolButton::clicked, this, Guarded([this] { SbSaveClick(); }));
}

void TFmEditor::Init(IEditContext* context) {
    InitContext(context);
    SbSave->setVisible(bool(Supports<IObjEditStatusContext>(context)));
}

void TFmEditor::BtOKClick() {
    // A status click whose check failed leaves the flag set; without this reset, a later plain OK
    // would be written with that status.
    bSbClicked = false;
    if (EditContext->DoOK()) accept();
}

void TFmEditor::SbSaveClick() {
    Ref<IObjEditStatusContext> status = Supports<IObjEditStatusContext>(EditContext);
    QStringList captions;
    if (status) status->Get_StatusCaptions(captions);
    // The menu is filled anew on each click, so the items of the previous click must go first.
    PpmHold->clear();
    for (int i = 0; i < captions.size(); ++i) {
        TMenuMaker maker;
        maker.Caption = captions[i];
        maker.Tag = i;
        maker.OnClick = [this](QObject* sender) { StatusClick(MenuItemTag(qobject_cast<QAction*>(sender))); };
        AddMenuItems(PpmHold, {maker.Build()});
    }
    UIService().PopupMenu(*PpmHold, BtOK->mapToGlobal(QPoint(0, BtOK->height())));
}

void TFmEditor::StatusClick(int index) {
    bSbClicked = true;
    StatusIndex = index;
    Ref<IObjEditStatusContext> status = Supports<IObjEditStatusContext>(EditContext);
    // Without status support the plain check decides, just as WriteBack then falls back to the
    // plain write.
    if (status ? status->DoOKWithStatus(index) : EditContext->DoOK()) accept();
}

} // namespace kv
