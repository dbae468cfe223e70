// The account-book rebuild wizard.
#include "workspace/uFmNewAccountBookWizard.h"

#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.Fonts.h"
#include "core/velm.MsgBox.h"
#include "core/uinterface.h"
#include "core/Velm.Prog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace kv {

namespace {

// Shared by the button and the actions of the first three pages; the location page adds dots to it
// and the last page has a caption of its own.
const QString NextCaption = QStringLiteral("下一步(&N)");

// Hands back the same widget in its own type, so that making, naming and storing it fit in one
// expression.
template <class T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* BoldLabel(const QString& text, QWidget* parent, int pixelSize = 0) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    // A size of 0 keeps the size the label already has.
    if (pixelSize) font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// The picture on the left of the first and the last page: the program's logo on a band.
QLabel* WizardPicture(QWidget* parent) {
    auto* picture = new QLabel(parent);
    picture->setFixedWidth(140);
    picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    picture->setMargin(12);
    picture->setStyleSheet(QStringLiteral("background-color: #2B5C8A;"));
    IProgram* program = GetProgram();
    // With no program or no such picture the image is null, and the band stays plain.
    const QImage logo = program ? program->LoadResBitmap(QStringLiteral("ProgLogo")) : QImage();
    // 116 is the width of 140 less the margin of 12 on either side.
    if (!logo.isNull())
        picture->setPixmap(QPixmap::fromImage(logo.scaledToWidth(116, Qt::SmoothTransformation)));
    return picture;
}

// A page with the header line on top; answers the layout the content goes into.
QVBoxLayout* HeaderPage(QWidget* page, const QString& header) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 8);
    column->addWidget(BoldLabel(header, page));
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    return column;
}

// A page with the picture on the left; answers the layout of its text.
QVBoxLayout* PicturePage(QWidget* page) {
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(WizardPicture(page));
    auto* text = new QVBoxLayout;
    text->setContentsMargins(12, 16, 12, 8);
    // The stretch of 1 gives the text all the width the picture leaves: 446 - 140 = 306 pixels, or
    // 282 within the margins of 12.
    row->addLayout(text, 1);
    return text;
}

QLabel* WrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Builds the five pages once and keeps them for the life of the dialog, so choices survive going
// back and forth. Each page has an action that leads onward, and GoTo ties the one of the current
// page to BtNext. The dialog only gathers choices: finishing accepts it, and the result is read
// through CreateKind, KeepOptions, AccountFileName and the two check-box getters.
TFmNewAccountBookWizard::TFmNewAccountBookWizard(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("帐套重建实用工具向导"));
    // These flags leave a title bar without a close button; the ways out are finishing, Cancel and
    // Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont font = ProgramFont(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(446, 326);

    NbWizard = Named(new QStackedWidget(this), "NbWizard");

    auto* first = Named(new QWidget(NbWizard), "First");
    {
        QVBoxLayout* text = PicturePage(first);
        text->addWidget(BoldLabel(QStringLiteral("欢迎使用“帐套重建工具”向导"), first, 19));
        text->addSpacing(16);
        text->addWidget(WrappedLabel(QStringLiteral("该向导帮助你建立新帐套,减少系统初始化数据录入的工作量"), first));
        text->addStretch();
        text->addWidget(new QLabel(QStringLiteral("要继续,请单击下一步"), first));
    }

    auto* selectType = Named(new QWidget(NbWizard), "SelectCreateType");
    {
        QVBoxLayout* column = HeaderPage(selectType, QStringLiteral("选择帐套建立方式"));
        RbBlank = Named(new QRadioButton(QStringLiteral("新建空白帐套"), selectType), "RbBlank");
        RbCreateBy = Named(new QRadioButton(QStringLiteral("在当前帐套(数据)基础上建立帐套"), selectType), "RbCreateBy");
        // The three buttons share one parent, which makes them exclude each other without a button
        // group.
        RbCreateByInit =
            Named(new QRadioButton(QStringLiteral("在当前帐套发布托管网络地址上"), selectType), "RbCreateByInit");
        RbBlank->setEnabled(false);
        RbCreateByInit->setEnabled(false);
        // Chosen here because the other two are disabled. Code can still check those, so every
        // branch on the kind handles all three.
        RbCreateBy->setChecked(true);
        column->addSpacing(8);
        for (QRadioButton* button : {RbBlank, RbCreateBy, RbCreateByInit}) column->addWidget(button);
        column->addStretch();
    }

    auto* selectBy = Named(new QWidget(NbWizard), "SelectCreateBy");
    {
        QVBoxLayout* column = HeaderPage(selectBy, QStringLiteral("选择帐套建立方式"));
        auto boldBox = [selectBy](const QString& caption, const char* name) {
            auto* box = Named(new QCheckBox(caption, selectBy), name);
            QFont bold = box->font();
            bold.setBold(true);
            box->setFont(bold);
            return box;
        };
        // EO2 has no keep bit of its own; it just sets the five boxes indented below it.
        EO2 = boldBox(QStringLiteral("保留基本信息"), "EO2");
        Eo21 = Named(new QCheckBox(QStringLiteral("保留配件目录"), selectBy), "Eo21");
        EO22 = Named(new QCheckBox(QStringLiteral("保留客户目录"), selectBy), "EO22");
        EO23 = Named(new QCheckBox(QStringLiteral("保留供货商目录"), selectBy), "EO23");
        EO25 = Named(new QCheckBox(QStringLiteral("保留库房目录"), selectBy), "EO25");
        EO26 = Named(new QCheckBox(QStringLiteral("保留资金科目"), selectBy), "EO26");
        EO1 = boldBox(QStringLiteral("保留帐户信息"), "EO1");
        column->addWidget(EO2);
        for (QCheckBox* box : {Eo21, EO22, EO23, EO25, EO26}) {
            auto* row = new QHBoxLayout;
            row->addSpacing(20);
            row->addWidget(box);
            column->addLayout(row);
        }
        column->addSpacing(8);
        column->addWidget(EO1);
        column->addStretch();
        // Uses clicked, not toggled, so that only a user's click passes EO2 on to the five boxes.
        // Changing one of them later leaves EO2 as it is.
        connect(EO2, &QCheckBox::clicked, this, Guarded([this] { EO2Click(); }));
    }

    auto* selectFile = Named(new QWidget(NbWizard), "SelectAccountFile");
    {
        QVBoxLayout* column = HeaderPage(selectFile, QStringLiteral("选择帐套存放位置"));
        FDirModel = new QFileSystemModel(this);
        FDirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
        // The model reads nothing until it has a root path; from here on it loads folders in the
        // background and reports each through directoryLoaded.
        FDirModel->setRootPath(QDir::rootPath());
        ShellTreeView1 = Named(new QTreeView(selectFile), "ShellTreeView1");
        ShellTreeView1->setModel(FDirModel);
        // Column 0 holds the name; size, type and date are of no use for choosing a folder.
        for (int c = 1; c < FDirModel->columnCount(); ++c) ShellTreeView1->hideColumn(c);
        ShellTreeView1->header()->hide();
        ShellTreeView1->setUniformRowHeights(true);
        // Must come after setModel, which gives the view a new selection model; a connection made
        // earlier would stay with the old one.
        connect(ShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) {
                    if (!current.isValid()) return;
                    const QString path = FDirModel->filePath(current);
                    // ShowDirectory also ends up here when it selects the folder, but then the
                    // path equals FDirectory and the flag stays. Any other path is a user's pick,
                    // and clearing the flag stops later loads from pulling the list back.
                    if (path != FDirectory) FShowPending = false; // the user chose another
                    FDirectory = path;
                });
        // The list reads folders on a thread: the chosen one shows once its parent is read.
        connect(FDirModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
            // Only a folder on the way to the chosen one matters: for /data/books/new, loading
            // /data/books tries again, while loading /home does nothing.
            if (FShowPending && FDirectory.startsWith(path)) ShowDirectory();
        });
        // Sorting the folders read moves rows after they were shown.
        connect(FDirModel, &QFileSystemModel::layoutChanged, this, [this] {
            // The flag stays set after the folder was found, so each later sort selects and
            // centres it again until the user picks another.
            if (FShowPending) ShowDirectory();
        });
        EAccountBookFileName = Named(new QLineEdit(selectFile), "EAccountBookFileName");
        column->addWidget(new QLabel(QStringLiteral("帐套目录"), selectFile));
        column->addWidget(ShellTreeView1, 1);
        column->addWidget(new QLabel(QStringLiteral("帐套文件"), selectFile));
        column->addWidget(EAccountBookFileName);
    }

    auto* end = Named(new QWidget(NbWizard), "End");
    {
        QVBoxLayout* text = PicturePage(end);
        text->addWidget(WrappedLabel(QStringLiteral("系统已获取足够的帐套重建信息,信息如下:"), end));
        EWizInfo = Named(new QPlainTextEdit(end), "EWizInfo");
        EWizInfo->setReadOnly(true);
        EDefaultFile = Named(new QCheckBox(QStringLiteral("设为系统默认帐套"), end), "EDefaultFile");
        EAutoOpen = Named(new QCheckBox(QStringLiteral("完成后,打开该帐套"), end), "EAutoOpen");
        // Both start ticked. The wizard does not act on them itself; DefaultFileChecked and
        // AutoOpenChecked pass them on.
        EDefaultFile->setChecked(true);
        EAutoOpen->setChecked(true);
        text->addWidget(EWizInfo, 1);
        text->addWidget(EDefaultFile);
        text->addWidget(EAutoOpen);
        text->addWidget(WrappedLabel(QStringLiteral("点击完成按钮执行新建帐套的任务。"), end));
    }
    // The order here fixes the page numbers 0 to 4 used in GoTo, acBackExecute and the tests; a
    // page put in between shifts those after it.
    for (QWidget* page : {first, selectType, selectBy, selectFile, end}) NbWizard->addWidget(page);

    acBack = new QAction(QStringLiteral("< 上一步(&B)"), this);
    AcGuidNext = new QAction(NextCaption, this);
    AcSelectCreateTYpe = new QAction(NextCaption, this);
    Ac2TypeOk = new QAction(NextCaption, this);
    AcSelectAccountDiection = new QAction(QStringLiteral("下一步(&N)..."), this);
    AcFinish = new QAction(QStringLiteral("完成"), this);
    connect(acBack, &QAction::triggered, this, Guarded([this] { acBackExecute(); }));
    connect(AcGuidNext, &QAction::triggered, this, Guarded([this] { GoTo(1, AcSelectCreateTYpe); }));
    connect(AcSelectCreateTYpe, &QAction::triggered, this, Guarded([this] { AcSelectCreateTYpeExecute(); }));
    connect(Ac2TypeOk, &QAction::triggered, this, Guarded([this] { GoTo(3, AcSelectAccountDiection); }));
    connect(AcSelectAccountDiection, &QAction::triggered, this,
            Guarded([this] { AcSelectAccountDiectionExecute(); }));
    // Goes to accept and not reject, so finishing asks no question.
    connect(AcFinish, &QAction::triggered, this, [this] { accept(); });

    BtBack = Named(new QPushButton(acBack->text(), this), "BtBack");
    BtNext = Named(new QPushButton(NextCaption, this), "BtNext");
    // Enter presses this button, also from the file name box.
    BtNext->setDefault(true);
    BtCancel = Named(new QPushButton(QStringLiteral("取消"), this), "BtCancel");
    connect(BtBack, &QPushButton::clicked, acBack, &QAction::trigger);
    // Connected once and for all: the action is looked up at the time of the click, so GoTo
    // changes what the button does without connecting it anew.
    connect(BtNext, &QPushButton::clicked, this, [this] {
        if (FNextAction) FNextAction->trigger();
    });
    // reject is virtual, so the override below runs and asks first.
    connect(BtCancel, &QPushButton::clicked, this, &TFmNewAccountBookWizard::reject);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtBack);
    buttons->addWidget(BtNext);
    buttons->addSpacing(8);
    buttons->addWidget(BtCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(NbWizard, 1);
    layout->addWidget(line);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(8, 0, 8, 0);
    buttonRow->addLayout(buttons);
    layout->addLayout(buttonRow);

    // Comes last because GoTo uses the pages, the actions and both buttons, which must exist by
    // now.
    GoTo(0, AcGuidNext);
}

int TFmNewAccountBookWizard::PageIndex() const {
    return NbWizard->currentIndex();
}

// Every change of page goes through here, so that page, action, caption and Back button stay in
// step. Nothing checks the pair passed in: 0 goes with AcGuidNext, 1 with AcSelectCreateTYpe, 2
// with Ac2TypeOk, 3 with AcSelectAccountDiection and 4 with AcFinish.
void TFmNewAccountBookWizard::GoTo(int Page, QAction* NextAction) {
    NbWizard->setCurrentIndex(Page);
    // Selects and scrolls to FDirectory again each time the page comes up, since it may have been
    // set while the list was hidden.
    if (Page == 3) ShowDirectory();
    FNextAction = NextAction;
    BtNext->setText(NextAction->text());
    // acBackUpdate
    acBack->setEnabled(Page != 0);
    // Set on the button as well, because it merely triggers the action and does not follow its
    // enabled state.
    BtBack->setEnabled(Page != 0);
}

// Keeps no list of visited pages but works out the previous one from the kind chosen. From page 3
// the copy goes back to page 2, the other kinds to page 1, which mirrors
// AcSelectCreateTYpeExecute; change the two together.
void TFmNewAccountBookWizard::acBackExecute() {
    switch (PageIndex()) {
    case 1: GoTo(0, AcGuidNext); break;
    case 2: GoTo(1, AcSelectCreateTYpe); break;
    case 3:
        if (RbCreateBy->isChecked())
            GoTo(2, Ac2TypeOk);
        else if (RbBlank->isChecked() || RbCreateByInit->isChecked())
            GoTo(1, AcSelectCreateTYpe);
        break;
    case 4: GoTo(3, AcSelectAccountDiection); break;
    default: break;
    }
}

// Page 2 asks what to keep of the current book, which matters for the copy alone; the other kinds
// go from 1 straight to 3.
void TFmNewAccountBookWizard::AcSelectCreateTYpeExecute() {
    if (RbBlank->isChecked() || RbCreateByInit->isChecked())
        GoTo(3, AcSelectAccountDiection);
    else if (RbCreateBy->isChecked())
        GoTo(2, Ac2TypeOk);
}

// A failed check has already shown its balloon, and the page stays. The summary is written anew on
// every pass, so choices changed after going back show up in it.
void TFmNewAccountBookWizard::AcSelectAccountDiectionExecute() {
    if (!CheckLocation()) return;
    EWizInfo->setPlainText(SummaryText());
    GoTo(4, AcFinish);
}

void TFmNewAccountBookWizard::EO2Click() {
    // Overwrites single ticks made before. EO1 is left out, as it is a choice of its own.
    for (QCheckBox* box : {Eo21, EO22, EO23, EO25, EO26}) box->setChecked(EO2->isChecked());
}

// Answers 0 for a blank book, 1 for the copy and 2 for the balance; with no button checked it is 0
// too.
int TFmNewAccountBookWizard::CreateKind() const {
    if (RbBlank->isChecked()) return 0;
    if (RbCreateBy->isChecked()) return 1;
    if (RbCreateByInit->isChecked()) return 2;
    return 0;
}

// Joins one bit for each ticked box: Eo21 and EO26 alone give 0x42, all six 0x6F. The kind plays
// no part, so ticks count even when page 2 was skipped.
int TFmNewAccountBookWizard::KeepOptions() const {
    const struct {
        const QCheckBox* Box;
        int Bit;
    } boxes[] = {{EO1, KeepAccounts},     {Eo21, KeepWares},      {EO22, KeepCustomers},
                 {EO23, KeepProviders},   {EO25, KeepStoreRooms}, {EO26, KeepCapitalAccounts}};
    int keep = 0;
    for (const auto& box : boxes)
        if (box.Box->isChecked()) keep |= box.Bit;
    return keep;
}

QString TFmNewAccountBookWizard::AccountFileName() const {
    // Slashes at the end go, as one is put in below: C:/ becomes C: and then C:/name.wdb.
    QString folder = FDirectory;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    // A folder typed with the name is dropped, so the file always goes to the folder chosen in the
    // list: 别处/二月 gives 二月.
    const QString name = QFileInfo(EAccountBookFileName->text()).fileName();
    // Whatever follows the last dot counts as an extension: 旧格式.mdb stays as typed, while 二月
    // becomes 二月.wdb.
    if (QFileInfo(name).suffix().isEmpty()) return Format(u"%s/%s.wdb", {folder, name});
    return Format(u"%s/%s", {folder, name});
}

bool TFmNewAccountBookWizard::AutoOpenChecked() const {
    return EAutoOpen->isChecked();
}

bool TFmNewAccountBookWizard::DefaultFileChecked() const {
    return EDefaultFile->isChecked();
}

// Stops at the first failure, so one balloon shows at a time. The order matters: the test for an
// existing file needs a folder and a name that have passed.
bool TFmNewAccountBookWizard::CheckLocation() {
    // Looks at the disk on each press, because the folder may have been typed in by SetDirectory
    // or removed since it was chosen.
    if (FDirectory.isEmpty() || !QFileInfo(FDirectory).isDir()) {
        TMsgBox{QStringLiteral("无效的目录"), QStringLiteral("无效的目录")}.BalloonAtControl(ShellTreeView1);
        return false;
    }
    // Tests the name part, so that 别处/ is refused as well; an empty name would otherwise turn into
    // .wdb.
    if (QFileInfo(EAccountBookFileName->text()).fileName().isEmpty()) {
        TMsgBox{QStringLiteral("无效的文件名称"), QStringLiteral("请输入文件名称")}.BalloonAtControl(ShellTreeView1);
        return false;
    }
    // The rebuild never writes over a file: an existing one would be taken for the new book.
    if (QFileInfo::exists(AccountFileName())) {
        TMsgBox{QStringLiteral("无效的文件名称"), QStringLiteral("文件已存在")}.BalloonAtControl(ShellTreeView1);
        return false;
    }
    return true;
}

QString TFmNewAccountBookWizard::SummaryText() const {
    QString kind;
    switch (CreateKind()) {
    case 1: {
        // The line break at the end opens a line for EO1, which stays empty when that box is not
        // ticked. With only EO22 ticked, a blank line thus stands between the heading and 保留客户目录.
        kind = QStringLiteral("依据当前帐套信息建立帐套\r\n");
        if (EO1->isChecked()) kind += EO1->text();
        for (const QCheckBox* box : {Eo21, EO22, EO23, EO25, EO26})
            if (box->isChecked()) kind += QStringLiteral("\r\n") + box->text();
        break;
    }
    case 2: kind = QStringLiteral("依据当前帐套(结存)信息建立帐套"); break;
    default: kind = QStringLiteral("新建空白帐套"); break;
    }
    // Native separators are for display; AccountFileName itself keeps forward slashes.
    return Format(u"%s\r\n\r\n存放位置: %s ", {kind, QDir::toNativeSeparators(AccountFileName())});
}

void TFmNewAccountBookWizard::SetDirectory(const QString& Folder) {
    // Cleaned so that it can be compared as text with the paths of the model. The folder need not
    // exist: CheckLocation finds that out when the user moves on.
    FDirectory = QDir::cleanPath(Folder);
    FShowPending = true;
    ShowDirectory();
}

// May run many times for one folder: each call gets as deep as the model has read, and
// directoryLoaded calls it again for the next level.
void TFmNewAccountBookWizard::ShowDirectory() {
    // The list knows a folder once its parent was read: open the deepest folder known on the
    // way, which reads the next one, until the chosen folder itself is there.
    QString path = FDirectory;
    QModelIndex index = FDirModel->index(path);
    while (!index.isValid() && !path.isEmpty() && path != QDir::rootPath()) {
        path = QFileInfo(path).absolutePath();
        index = FDirModel->index(path);
    }
    // Nothing on the way is known yet; a later signal from the model tries again.
    if (!index.isValid()) return;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        ShellTreeView1->expand(parent);
    // The folder found is just a parent of the chosen one. It is opened but not made current,
    // since that would put it into FDirectory and end the search. For a folder that does not exist
    // it stays at this.
    if (path != FDirectory) {
        ShellTreeView1->expand(index);
        return;
    }
    ShellTreeView1->setCurrentIndex(index);
    // Queued: the rows just expanded are laid out first.
    QTimer::singleShot(0, ShellTreeView1, [view = ShellTreeView1] {
        // Reads the current row when it runs, so a pick made in the meantime is the one scrolled
        // to. With the view as context, the call is dropped if the view is gone.
        view->scrollTo(view->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
}

// Cancel and Escape both come here. The flag starts as false, so without a clear yes the wizard
// stays open.
void TFmNewAccountBookWizard::reject() {
    bool cancel = false;
    Guard([&] { cancel = TMsgBox{QStringLiteral("帐套重建"), QStringLiteral("确认取消本次帐套重建?")}.OkCancel(); });
    // Calls the base class by name; a plain reject would come back here and ask again.
    if (cancel) QDialog::reject();
}

} // namespace kv
