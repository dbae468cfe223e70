// The program object: constants, data folder, options, upgrade file, resources, the
// factories and the services that the slots supply, and the base image-list manager.
#include "core/Velm.Prog.h"

#include "core/Prog.Func.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Variant.h"
#include "core/Velm.PTaskCB.Builder.h"
#include "core/Velm.PTaskCB.Ctrl.h"
#include "core/Velm.Prog.option.h"
#include "core/Velm.ResDLL.h"
#include "core/Velm.WebConn.h"
#include "core/Velm.upgradeAPI.ov.h"
#include "core/uCommFunc.h"
#include "core/velm.XMLWriter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace kv {

// --- image lists ---

QImage TImageList::Image(int index) const {
    // An index of -1, which GetImageIndex gives for an element without an icon, therefore yields a
    // null image.
    return index >= 0 && index < FImages.size() ? FImages[index] : QImage();
}

void TImageList::AddMasked(const QImage& strip, uint32_t MaskColor) {
    // A width of zero must not get past here: the loop below steps by FWidth and would not end.
    if (strip.isNull() || FWidth <= 0 || FHeight <= 0) return;
    QImage source = strip.convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced to opaque here and in the comparison, so pixels match by colour alone:
    // 0xFFFFFF is compared as 0xFFFFFFFF.
    const QRgb mask = QRgb(MaskColor | 0xFF000000u);
    // Takes whole images only: a strip 40 pixels wide with a list width of 16 gives images at x =
    // 0 and x = 16, and the last 8 pixels are dropped.
    for (int x = 0; x + FWidth <= source.width(); x += FWidth) {
        // The copy always has the list's height; where the strip is lower, the rows beyond it come
        // out transparent.
        QImage one = source.copy(x, 0, FWidth, FHeight);
        for (int py = 0; py < one.height(); ++py) {
            QRgb* line = reinterpret_cast<QRgb*>(one.scanLine(py));
            for (int px = 0; px < one.width(); ++px)
                if ((line[px] | 0xFF000000u) == mask) line[px] = 0;
        }
        FImages.append(one);
    }
}

void TImageList::Add(const QImage& image) {
    if (image.isNull()) {
        // The blank takes up a place, so the images added after it keep the indexes their callers
        // expect.
        QImage blank(FWidth, FHeight, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        FImages.append(blank);
    } else {
        FImages.append(image.size() == QSize(FWidth, FHeight)
                           ? image
                           : image.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
}

std::unique_ptr<TImageList> TImageListBuilder::Build() const {
    auto list = std::make_unique<TImageList>(Width, Hieght);
    // A null bitmap adds nothing in AddMasked, which is how a failed load ends as an empty list
    // and not as a null pointer.
    list->AddMasked(TResDll{LibName}.LoadBitmap(ResName), MaskColor);
    return list;
}

TImageList* TImageListManager::Get_ImageList() {
    // The list is built on the first request through the virtual CreateImageList. The manager
    // keeps ownership; the pointer returned is valid as long as the manager lives.
    if (!FImageList) FImageList = CreateImageList();
    return FImageList.get();
}

std::unique_ptr<TImageList> TImageListManager::CreateImageList() {
    return std::make_unique<TImageList>(16, 16);
}

namespace {

constexpr TGUID VoucherTypeIID = TGUID::FromLiteral("{25B911A6-4205-4F55-83A7-79FFBE1C9815}");
constexpr TGUID ShortCutTypeIID = TGUID::FromLiteral("{CD7ECA74-B24C-4EFF-B904-DE0A667D95B9}");

// The base icons of vouchers by their status.
int VoucherImageIndex(int status) {
    switch (status) {
    case 0:
        return 10;
    case 1:
        return 11;
    case 10:
    case 11:
        return 16;
    case -1:
        return 9;
    case -2:
    case -5:
    case -6:
        return 13;
    case -3:
        return 14;
    case -4:
        return 15;
    default:
        return -1;
    }
}

} // namespace

// Finds the icon by the element's type GUID. For vouchers and shortcuts the type kind decides as
// well; the other known types have one fixed index in Rows. The answer is -1 for an element that
// is not typed, an unknown type or an unknown kind.
int TImageListManager::GetImageIndex(IInterface* Element) {
    Ref<ITypedElement> typed = Supports<ITypedElement>(Element);
    if (!typed) return -1;
    const TGUID type = typed->Get_TypeIID();
    struct TRow {
        TGUID Type;
        int Index;
    };
    static constexpr TRow Rows[] = {
        {TGUID::FromLiteral("{97B353D6-EB72-4B9D-9D7C-7A9D54D16FEC}"), 1},
        {TGUID::FromLiteral("{84160F0B-4244-4D50-9A48-3B1037E97C20}"), 1},
        {TGUID::FromLiteral("{894FF084-1ADB-4C37-A451-0D005675AE80}"), 1},
        {TGUID::FromLiteral("{48B807E9-F468-4248-8695-CB0E620BCA8D}"), 17},
        {TGUID::FromLiteral("{8A403864-F514-4D6F-B478-1C657F62AEB7}"), 7},
        {TGUID::FromLiteral("{977426C5-7CAE-42C3-8A57-220E96E85220}"), 19},
        {TGUID::FromLiteral("{A6F5DDB4-2F86-406D-B52C-6B4886AE0B01}"), 6},
        {TGUID::FromLiteral("{7E0C48DD-125C-421F-8A4F-5E024AD2DAA6}"), 0},
        {TGUID::FromLiteral("{A9903E5A-5CDF-4DE3-B7FB-A250774C1DED}"), 3},
        {TGUID::FromLiteral("{2FA1D615-CEA0-4B52-A667-A88AA011AADB}"), 4},
    };
    // For these two types the kind is read as a voucher status, and the result is final: status 10
    // gives 16, while an unlisted status such as 5 gives -1 without a look at the table.
    if (type == VoucherTypeIID || type == TGUID::FromLiteral("{E47918CA-FCA6-4309-8BF1-2FFE4C7D3561}"))
        return VoucherImageIndex(typed->Get_TypeKind());
    for (const TRow& row : Rows)
        if (row.Type == type) return row.Index;
    if (type == ShortCutTypeIID) {
        int kind = typed->Get_TypeKind();
        return kind == 0 ? 22 : kind == 1 ? 23 : -1;
    }
    return -1;
}

// --- the idle scheduler ---

namespace {

constexpr int IdleTimerInterval = 500;

// e exceeds the limit in signed 32-bit arithmetic, as tick counts wrap.
bool Exceeds(uint32_t elapsed, uint32_t limit) {
    // The difference is read as signed: 70000 against 60000 is 10000, so true, and equal values
    // give false. An elapsed value of 0xFFFFFFFF counts as -1 and so exceeds no wait used here.
    return int32_t(elapsed - limit) > 0;
}

// Only these events mark the user as busy; others, such as paint and timer events, also pass the
// filter and must not hold the idle jobs back.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

} // namespace

TIdleScheduler::TIdleScheduler() : FIdlTimer(new QTimer(this)) {
    FIdlTimer->setInterval(IdleTimerInterval);
    connect(FIdlTimer, &QTimer::timeout, this, Guarded([this] { OnIdleTimer(); }));
    // A filter on the application object sees the events of its objects before they do. Without an
    // application object there is no watch, and the scheduler counts as not busy unless a busy
    // test is set.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

TIdleScheduler::~TIdleScheduler() = default;

bool TIdleScheduler::eventFilter(QObject* watched, QEvent* event) {
    // The event is only noted and then passed on, so watching does not change how input is
    // handled.
    if (IsUserInput(event->type())) FInputSeen = true;
    return QObject::eventFilter(watched, event);
}

bool TIdleScheduler::IsBusy() {
    if (FBusy) return FBusy();
    // Reading the flag clears it, so input holds back one tick: after a key press at 100 ms the
    // tick at 500 ms is skipped and the one at 1000 ms runs, if no more input comes. While a busy
    // test is set the flag is left as it is.
    return std::exchange(FInputSeen, false);
}

bool TIdleScheduler::IsTimerActive() const {
    return FIdlTimer->isActive();
}

void TIdleScheduler::Add(IIdleAdviseSink* Sink) {
    if (!Sink) return;
    // There is no check for duplicates: a sink added twice has two places in the queue and gets
    // two turns per round.
    FIdleSinkList.append(Ref<IIdleAdviseSink>(Sink));
    // Starting a running timer restarts its interval, so the next tick comes 500 ms after the
    // latest Add.
    FIdlTimer->start();
}

void TIdleScheduler::Remove(IIdleAdviseSink* Sink) {
    // Takes out every entry of the sink, duplicates included; a sink that is not queued is
    // ignored.
    FIdleSinkList.removeAll(Ref<IIdleAdviseSink>(Sink));
    if (FIdleSinkList.isEmpty()) FIdlTimer->stop();
}

// Decides what becomes of a job already taken from the queue: a live one goes to the tail, an
// ended one is dropped. If the dropped job was the last, the timer has to stop here, because no
// Remove will follow.
void TIdleScheduler::Settle(const Ref<IIdleAdviseSink>& job) {
    if (!job->IsDisabled())
        FIdleSinkList.append(job);
    else if (FIdleSinkList.isEmpty())
        FIdlTimer->stop();
}

void TIdleScheduler::OnIdleTimer() {
    // The empty test comes first, so a tick without jobs does not use up the input flag that
    // IsBusy clears.
    if (FIdleSinkList.isEmpty() || IsBusy()) return;
    // Held by value: removeFirst destroys the queue's own entry, and a reference into the list
    // would dangle while the job is still used.
    const Ref<IIdleAdviseSink> job = FIdleSinkList.first();
    const int level = std::clamp(job->Get_IdleLevel(), 0, 6);
    // d is how long the last step took and e the time since it ended. Unsigned subtraction stays
    // right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    const uint32_t d = job->Get_IdleToo() - job->Get_IdleFrom();
    const uint32_t e = GetTickCount() - job->Get_IdleToo();

    // A job whose last step was long runs again only after the wait; meanwhile it goes
    // to the tail so that the others run.
    auto runAfterWait = [&](uint32_t wait) {
        FIdleSinkList.removeFirst();
        if (Exceeds(e, wait)) {
            job->RunStep();
            Settle(job);
        } else {
            FIdleSinkList.append(job);
        }
    };
    // The job is back at the tail before its step starts, so a Remove called from within the step
    // finds it there and takes effect.
    auto settleThenRun = [&] {
        FIdleSinkList.removeFirst();
        Settle(job);
        job->RunStep();
    };

    // Tested first, so the high levels run on their turn however long their last step took.
    if (level >= 4) {
        settleThenRun();
    } else if (d > 10000) {
        runAfterWait(300000);
    } else if (d > 1000) {
        runAfterWait(60000);
    } else if (level == 0) {
        // Until the second has passed the tick does nothing and the job stays at the head, so the
        // jobs behind it wait as well.
        if (Exceeds(e, 1000)) settleThenRun();
    } else if (d > 100) {
        // Levels 1 to 3 rest in proportion to their cost: after a step of 250 ms the next one runs
        // once e exceeds 2500, and the job holds the head until then.
        if (Exceeds(e, 10 * d)) settleThenRun();
    } else {
        settleThenRun();
    }
}

// --- slots and the process-wide program ---

TProgramSlots& ProgramSlots() {
    // One set of slots for the process, returned by reference so that start-up code can fill it in
    // place. The operations read a slot at the moment they are called, so a change takes effect on
    // the next call.
    static TProgramSlots services;
    return services;
}

void OpenURL(const QString& URL) {
    if (const auto& slot = ProgramSlots().OpenURL)
        slot(URL);
    else
        QDesktopServices::openUrl(QUrl(URL));
}

void OpenFolder(const QString& Folder) {
    const auto& slot = ProgramSlots().OpenFolder;
    // fromLocalFile takes the text as a path, so a "#" or "%" in a folder name is not read as URL
    // syntax.
    const bool shown = slot ? slot(Folder) : QDesktopServices::openUrl(QUrl::fromLocalFile(Folder));
    if (!shown)
        UIService().MessageBox(TUIKind::Info, QCoreApplication::applicationName(),
                               Format(u"未找到文件管理器，无法打开文件夹:\r\n%s", {QDir::toNativeSeparators(Folder)}));
}

namespace {

Ref<IProgram>& ProgramRef() {
    static Ref<IProgram> prog;
    return prog;
}

} // namespace

IProgram* GetProgram() {
    // A borrowed pointer: it stays valid while the process-wide reference holds the program, so it
    // should not be kept across a SetProgram.
    return ProgramRef().get();
}

void SetProgram(Ref<IProgram> Prog) {
    ProgramRef() = std::move(Prog);
}

// --- the program object ---

TVelmoraProgam::TVelmoraProgam() = default;

TVelmoraProgam::~TVelmoraProgam() = default;

const TProgConst& TVelmoraProgam::ProgDetail() {
    // The constants are filled into a local first, so an InitProgConst that throws leaves the
    // member empty and the next call tries again. InitProgConst is pure virtual here, so neither
    // this nor a getter built on it may be called from this class's constructor.
    if (!FProgDetail) {
        TProgConst detail;
        InitProgConst(detail);
        FProgDetail = std::move(detail);
    }
    return *FProgDetail;
}

QString TVelmoraProgam::Hint() {
    return QStringLiteral("%1: 汽配进销存与帐套管理程序").arg(ProgDetail().Program_Name);
}

bool TVelmoraProgam::IsMyFileExt(const QString&) {
    return false;
}

QString TVelmoraProgam::Get_DataPath() {
    return QDir(GetAppDataPath()).filePath(ClassName());
}

bool TVelmoraProgam::HasNewVersion() {
    QFile file(QDir(Get_DataPath()).filePath(QStringLiteral("upgrade.xml")));
    // A file that is missing or cannot be read simply means no new version, and so does text that
    // does not parse.
    if (!file.open(QIODevice::ReadOnly)) return false;
    TVersionInformation info;
    if (!info.LoadFromXmlText(QString::fromUtf8(file.readAll()))) return false;
    // The file must be for this same program, and its version strictly greater; an equal version
    // is no upgrade.
    return info.ProgramIID == Get_ProgramIID() && Get_VersionNum() < info.VersionNum;
}

Ref<IUncDriver> TVelmoraProgam::Get_UncDriver() {
    if (!FUncDriver) FUncDriver = CreateUncDriver();
    return FUncDriver;
}

bool TVelmoraProgam::UNCToDataConn(const QString&, IProgressTaskCallback*, Ref<ISqlDataConn>&) {
    // The base opens no connection and leaves Conn as it was.
    return false;
}

Ref<IInterfaceList> TVelmoraProgam::Get_RecentAccountBooks() {
    Ref<IInterfaceList> list = NewInterfaceList();
    // The store keeps the addresses as one text separated by CR LF; blank lines are skipped. The
    // result keeps their order and leaves out an address for which no shortcut is made, so without
    // the shortcut slot the list is empty.
    for (const QString& unc : Get_Option()->Get_UNCList().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        if (Ref<IInterface> shortCut = UNCToAccountBookShortCutElement(unc)) list->Add(shortCut);
    return list;
}

Ref<IInterface> TVelmoraProgam::UNCToAccountBookShortCutElement(const QString& UNC) {
    const auto& slot = ProgramSlots().NewAccountBookShortCut;
    if (!slot) return {};
    TUNCINFO info;
    // Fetches the title registered for this address; info keeps its defaults for whatever the
    // store does not fill in.
    Get_Option()->GetUNCInfo(UNC, info);
    return slot(this, UNC, info.Title);
}

IMSNPopUp* TVelmoraProgam::PopUp() {
    // Made when the first popup is wanted, so the slot may be filled after the program object is
    // created. Clicked links come back to ExecuteCommandURL; the callback holds a bare pointer to
    // this object and must not be called after its death.
    if (!FMSNPopUp && ProgramSlots().NewPopUp)
        FMSNPopUp = ProgramSlots().NewPopUp([this](const QString& link) { ExecuteCommandURL(link); });
    return FMSNPopUp.get();
}

bool TVelmoraProgam::ShowPopup(const TMSNMSG& Msg) {
    // Without popups the answer is false and the message is dropped, not queued.
    return PopUp() && PopUp()->ShowTextPopup(Msg);
}

bool TVelmoraProgam::ShowGifPopup(const TGIFMSG& Msg) {
    return PopUp() && PopUp()->ShowGifPopup(Msg);
}

void TVelmoraProgam::ExecuteCommandURL(const QString& Link) {
    static const QString prefix = QStringLiteral("velms:");
    if (!Link.startsWith(prefix, Qt::CaseSensitive)) return;
    QString rest = Link.mid(prefix.size());
    if (rest.compare(QStringLiteral("update"), Qt::CaseInsensitive) == 0) {
        // The upgrade runs on the registered program object, and on this one only while none is
        // registered.
        IProgram* prog = GetProgram();
        (prog ? prog : this)->DoUpgrade();
    }
}

int TVelmoraProgam::PageSetupDialog(TPrintPaperInfo& PaperInfo) {
    const auto& slot = ProgramSlots().PageSetupDialog;
    return slot ? slot(PaperInfo) : E_NOTIMPL;
}

int TVelmoraProgam::SaveDefaultPaperInfo(const TPrintPaperInfo& PaperInfo) {
    const auto& slot = ProgramSlots().SaveDefaultPaperInfo;
    return slot ? slot(PaperInfo) : E_NOTIMPL;
}

int TVelmoraProgam::LoadDefaultPaperInfo(TPrintPaperInfo& PaperInfo) {
    const auto& slot = ProgramSlots().LoadDefaultPaperInfo;
    return slot ? slot(PaperInfo) : E_NOTIMPL;
}

Ref<IInterface> TVelmoraProgam::SelectElement(IInterface* Container, const QString& SearchText) {
    const auto& slot = ProgramSlots().SelectElement;
    // A missing container ends here, so the slot can rely on getting one.
    if (!Container || !slot) return {};
    return slot(this, Container, SearchText);
}

Ref<IInterfaceList> TVelmoraProgam::SelectElements(IInterface* Container, const QString& SearchText) {
    const auto& slot = ProgramSlots().SelectElements;
    if (!Container || !slot) return {};
    return slot(this, Container, SearchText);
}

Ref<IInterfaceList> TVelmoraProgam::NewInterfaceList() {
    return MakeRef<TInterfaceList>();
}

Ref<IInterface> TVelmoraProgam::NewCollection(TNewCollectionArgs Args) {
    // The factories below all end here and differ only in the arguments they fill in. They fill
    // TNewCollectionArgs by position, so its members must keep their order: Title and FilterStr
    // have the same type, and swapping them would still compile.
    const auto& slot = ProgramSlots().NewCollection;
    return slot ? slot(Args) : Ref<IInterface>();
}

Ref<IInterface> TVelmoraProgam::NewSelectedRange(const QString& FilterStr, IInterface* NativeElement,
                                                 IColumnsAble* Columns, IInterfaceList* Detail) {
    return NewCollection(
        {TCollectionKind::SelectedRange, std::nullopt, FilterStr, NativeElement, Columns, Detail});
}

Ref<IInterface> TVelmoraProgam::NewSelectedRangeOfDetail(IInterfaceList* Detail, IColumnsAble* Columns) {
    // Title and filter are left unset, which the slot can tell apart from an empty text.
    return NewCollection(
        {TCollectionKind::SelectedRange, std::nullopt, std::nullopt, nullptr, Columns, Detail});
}

Ref<IInterface> TVelmoraProgam::NewFilterViewByGridViewCollection(const QString& Title,
                                                                  IInterfaceList* Detail,
                                                                  IColumnsAble* Columns) {
    return NewCollection(
        {TCollectionKind::FilterViewByGridView, Title, std::nullopt, nullptr, Columns, Detail});
}

Ref<IInterface> TVelmoraProgam::NewFilterViewByGridViewCollection2(const QString& FilterStr,
                                                                   IInterface* NativeElement,
                                                                   IColumnsAble* Columns,
                                                                   IInterfaceList* Detail) {
    return NewCollection(
        {TCollectionKind::FilterViewByGridView, std::nullopt, FilterStr, NativeElement, Columns, Detail});
}

Ref<IInterface> TVelmoraProgam::NewFilterByCellViewCollection(const QString& Title, IInterfaceList* Detail,
                                                              IColumnsAble* Columns) {
    return NewCollection({TCollectionKind::FilterByCellView, Title, std::nullopt, nullptr, Columns, Detail});
}

Ref<IInterface> TVelmoraProgam::NewFilterByCellViewCollection2(const QString& FilterStr,
                                                               IInterface* NativeElement,
                                                               IColumnsAble* Columns,
                                                               IInterfaceList* Detail) {
    return NewCollection(
        {TCollectionKind::FilterByCellView, std::nullopt, FilterStr, NativeElement, Columns, Detail});
}

Ref<IImageListManager> TVelmoraProgam::Get_ImageListManager() {
    // The base has no icons to offer, so callers must expect null unless the product overrides
    // this.
    return {};
}

Ref<IProgressTaskCallback> TVelmoraProgam::NewWindowProgressCallback() {
    // The namespace must be written out: the bare name would find this member function and call
    // itself without end.
    return kv::NewWindowProgressCallback();
}

Ref<IProgressTaskCallback> TVelmoraProgam::NewControlProgressCallback(QWidget* ParentControl,
                                                                      std::function<bool()> StopFun) {
    return MakeRef<TCtrlPTaskCB>(ParentControl, std::move(StopFun));
}

QString TVelmoraProgam::Get_CustUpgradeQueryURL() {
    // The computer code is the machine's name and may hold characters with a meaning in a query,
    // so it is URL-encoded; the other values go in as they are.
    return MakerWebURL(Get_Option().get(),
                       Format(u"/Cust_QueryupgradeInfo2.asp?ProgramIID=%s&ProgramVersion=%s"
                              u"&ComputerHashCode=%s&ComputerCode=%s",
                              {Get_ProgramIID().ToString(), Get_TxtVersion(),
                               QString::number(ComputerHashCode()), URLEncodeUTF8(Get_ComputerCode())}));
}

QString TVelmoraProgam::Get_BackUpgradeQueryURL() {
    return MakerWebURL(
        Get_Option().get(),
        Format(u"/Back_QueryupgradeInfo.asp?ProgramIID=%s&ProgramVersion=%s&ComputerHashCode=%s",
               {Get_ProgramIID().ToString(), Get_TxtVersion(), QString::number(ComputerHashCode())}));
}

QString TVelmoraProgam::Get_JokeURL() {
    return MakerWebURL(Get_Option().get(), u"/joke.asp");
}

int TVelmoraProgam::AddIdleSink(IIdleAdviseSink* Sink) {
    // The scheduler and its timer exist only once a sink is added, so a program without idle jobs
    // installs no event filter.
    if (!FIdleScheduler) FIdleScheduler = std::make_unique<TIdleScheduler>();
    FIdleScheduler->Add(Sink);
    return S_OK;
}

int TVelmoraProgam::RemoveIdleSink(IIdleAdviseSink* Sink) {
    // Without a scheduler nothing was ever queued, so there is nothing to remove and the call
    // still succeeds.
    if (FIdleScheduler) FIdleScheduler->Remove(Sink);
    return S_OK;
}

QString TVelmoraProgam::LoadResText(const QString& Name) {
    return TResDll{Get_UIDLLName()}.LoadText(Name);
}

QImage TVelmoraProgam::LoadResBitmap(const QString& Name) {
    return TResDll{Get_UIDLLName()}.LoadBitmap(Name);
}

Currency TVelmoraProgam::Get_VersionNum() {
    try {
        return Variant(Get_TxtVersion()).ToCurrency();
    } catch (const Exception&) {
        return Currency(); // a version text that is no number
    }
}

QString TVelmoraProgam::Get_ComputerCode() {
    return GetLocalComputerName();
}

bool TVelmoraProgam::SameElementCode(const QString& Code, IInterface* Element) {
    Ref<IHashObject> hashed = Supports<IHashObject>(Element);
    // The code text is turned into a hash value and compared with the element's own; an element
    // without IHashObject matches no code.
    return hashed && hashed->Get_HashValue() == StrToHashValue(Code);
}

int TVelmoraProgam::ShowAbout() {
    // The about box is not tied to an account book, so a null GUID is passed where DoUpgrade
    // passes the active one.
    return TProgFunc{this, GUID_NULL}.ShowAbout();
}

void TVelmoraProgam::OpenUpgradeLog() {
    OpenURL(ProgDetail().Program_UpgradeLogURL);
}

int TVelmoraProgam::ChooseAccountBook() {
    Ref<IUncDriver> driver = Get_UncDriver();
    return driver ? driver->ShowOption() : E_NOTIMPL;
}

int TVelmoraProgam::DoUpgrade() {
    return TProgFunc{this, ActiveAccountBookIID()}.DoUpgrade();
}

TGUID TVelmoraProgam::ActiveAccountBookIID() {
    // Goes from the window to its active element and from there to the account-book information;
    // where no information is found, the answer is GUID_NULL.
    Ref<IAccountBookWindow> window = GetAccountBookWindow();
    Ref<IAccountBookInfoElement> info =
        Supports<IAccountBookInfoElement>(window ? window->Get_ActiveAccountBookElement() : Ref<IInterface>());
    return info ? info->Get_AccountBookIID() : GUID_NULL;
}

Ref<IProgramOption> TVelmoraProgam::Get_Option() {
    if (!FOption) {
        const QString folder = Get_DataPath();
        // The folder must be there before the store puts option.Ini into it; mkpath also makes
        // missing parents and accepts a folder that already exists.
        QDir().mkpath(folder); // an unwritable folder leaves a store whose writes fail
        FOption =
            MakeRef<TVelmProgOption>(QDir(folder).filePath(QStringLiteral("option.Ini")), Get_RegPath());
    }
    return FOption;
}

} // namespace kv
