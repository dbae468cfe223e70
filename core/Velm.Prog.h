// The program object TVelmoraProgam, product-neutral: one per process, held in the
// process-wide program reference. A product derives from it and supplies its constants,
// driver, image-list manager and file-extension test. What units above the foundation
// supply (popups, selection dialogs, collections, driver) comes through TProgramSlots.
#pragma once

#include "core/Velm.Types.h"
#include "core/uBaseClass.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QEvent;
class QTimer;

namespace kv {

// Equally sized images addressed by index: the icons of elements in lists and trees.
class TImageList {
public:
    TImageList(int width, int height) : FWidth(width), FHeight(height) {}
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return int(FImages.size()); }
    // The image at index, a null image outside the list.
    QImage Image(int index) const;
    // Cuts a strip into images of the list's size, left to right; pixels of MaskColor
    // (0xRRGGBB) become transparent. A strip narrower than one image adds nothing.
    void AddMasked(const QImage& strip, uint32_t MaskColor);
    // Appends one image, scaled to the list's size; a null image keeps its index empty.
    void Add(const QImage& image);

private:
    int FWidth;
    int FHeight;
    QList<QImage> FImages;
};

// How to make an image list from a bitmap strip of a resource library.
struct TImageListBuilder {
    QString LibName;
    QString ResName;
    int Width = 16;
    int Hieght = 16;
    uint32_t MaskColor = 0xFFFFFF;

    // The list; empty when the library does not load or lacks the bitmap.
    std::unique_ptr<TImageList> Build() const;
};

// The image-list manager, living inside the program object (its counting goes there).
class TImageListManager : public TAggregatedObject, public virtual IImageListManager {
public:
    using TAggregatedObject::TAggregatedObject;
    TImageList* Get_ImageList() override;
    int GetImageIndex(IInterface* Element) override;

protected:
    // Base: an empty list of 16 x 16 images.
    virtual std::unique_ptr<TImageList> CreateImageList();

private:
    std::unique_ptr<TImageList> FImageList;
};

// The desktop notification popups that the workspace supplies. A link the user clicks in a
// popup goes to the link callback given when the popups were made.
class IMSNPopUp : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{A2D10270-6036-462F-A704-A1D54BFF9E1C}");
    virtual bool ShowTextPopup(const TMSNMSG& Msg) = 0;
    virtual bool ShowGifPopup(const TGIFMSG& Msg) = 0;
};

// The collections of the view layer that the program's factories make over a detail list.
enum class TCollectionKind { FilterViewByGridView, FilterByCellView, SelectedRange };

// What a collection is made with. Title is set by the first factory forms, FilterStr and
// NativeElement by the "2" forms and NewSelectedRange. Without Columns the collection makes
// its own column set and initialises its columns.
struct TNewCollectionArgs {
    TCollectionKind Kind = TCollectionKind::SelectedRange;
    std::optional<QString> Title;
    std::optional<QString> FilterStr;
    IInterface* NativeElement = nullptr;
    IColumnsAble* Columns = nullptr;
    IInterfaceList* Detail = nullptr;
};

// Services that units above the foundation (or beside it) fill at start-up; tests fill them
// with fakes. An empty slot leaves its operation without the service: nothing is shown or
// made, and operations with a result code answer E_NOTIMPL.
struct TProgramSlots {
    std::function<Ref<IMSNPopUp>(std::function<void(const QString&)> OnLink)> NewPopUp;
    std::function<Ref<IInterface>(IProgram* Prog, IInterface* Container, const QString& SearchText)>
        SelectElement;
    std::function<Ref<IInterfaceList>(IProgram* Prog, IInterface* Container, const QString& SearchText)>
        SelectElements;
    std::function<Ref<IInterface>(const TNewCollectionArgs& Args)> NewCollection;
    std::function<Ref<IUncDriver>(IProgram* Prog)> NewUncDriver;
    // The account-book shortcut of an address with its registered title.
    std::function<Ref<IInterface>(IProgram* Prog, const QString& UNC, const QString& Title)>
        NewAccountBookShortCut;
    std::function<int(TPrintPaperInfo& PaperInfo)> PageSetupDialog;
    std::function<int(const TPrintPaperInfo& PaperInfo)> SaveDefaultPaperInfo;
    std::function<int(TPrintPaperInfo& PaperInfo)> LoadDefaultPaperInfo;
    // Starts a program file (the upgrade's verified installer); true when it started. Empty:
    // the file is made executable and started detached.
    std::function<bool(const QString& Program)> StartProgram;
    // Opens a web address in the default browser; empty: the desktop's own handler.
    std::function<void(const QString& URL)> OpenURL;
    // Shows a folder in the desktop's file manager; false when none answers. Empty: the
    // desktop's own handler.
    std::function<bool(const QString& Folder)> OpenFolder;
};

TProgramSlots& ProgramSlots();

// Opens a web address or a file URL ("file:///...") with the OpenURL slot, or, while that is
// empty, with the desktop's own handler.
void OpenURL(const QString& URL);
// Shows the folder in the file manager (the OpenFolder slot); where there is none, a box
// says so and names the folder.
void OpenFolder(const QString& Folder);

// The process-wide program object, null before the product makes it and after it is released.
IProgram* GetProgram();
void SetProgram(Ref<IProgram> Prog);

// The program's queue of idle jobs and its 500 ms timer. On each tick, unless the user is
// busy, the head job is run, moved to the tail or left waiting, by its level and by how long
// its last step took:
//   level 0, and levels 1 to 3 whose last step took over a second: the job waits one minute
//   after a step of over a second and five minutes after one of over ten seconds, and is
//   moved to the tail meanwhile; level 0 also waits one second after a short step, holding
//   the head; levels 1 to 3 wait ten times a step of over 100 ms; levels 4 to 6 and short
//   jobs of levels 1 to 3 run on every tick in turn. Levels below 0 count as 0, above 6 as 6.
// Invariants:
//  1. A job leaves the head before its step runs, so a tick inside a step handles the next.
//  2. A job that has ended (IsDisabled) is not put back; the timer runs only while jobs wait.
//  3. A tick while the user is busy runs nothing and moves nothing.
class TIdleScheduler : public QObject {
public:
    // Busy: user input (keys, mouse, wheel) reached the application since the last tick.
    using TBusyTest = std::function<bool()>;

    TIdleScheduler();
    ~TIdleScheduler() override;

    void Add(IIdleAdviseSink* Sink);    // at the tail; starts the timer
    void Remove(IIdleAdviseSink* Sink); // stops the timer when no job is left
    void OnIdleTimer();                 // one tick
    // Replaces the busy test; an empty one restores the input watch.
    void SetBusyTest(TBusyTest Busy) { FBusy = std::move(Busy); }

    bool IsTimerActive() const;
    const QList<Ref<IIdleAdviseSink>>& Queue() const { return FIdleSinkList; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsBusy();
    void Settle(const Ref<IIdleAdviseSink>& job);

    QList<Ref<IIdleAdviseSink>> FIdleSinkList;
    QTimer* FIdlTimer;
    TBusyTest FBusy;
    bool FInputSeen = false;
};

// Invariants:
//  1. The constants are filled once, by InitProgConst, on first need; IID is Program_IID.
//  2. The option store, the driver (when the factory gives one), the popups and the image
//     list are made on first use and kept until the program object dies.
//  3. A driver factory that gives nothing is asked again on the next request.
class TVelmoraProgam : public TInterfacedElement, public virtual IProgram {
public:
    TVelmoraProgam();
    ~TVelmoraProgam() override;

    // IElement
    TGUID IID() override { return ProgDetail().Program_IID; }
    QString Caption() override { return ProgDetail().Program_Name; }
    QString Hint() override;
    QString TypeName() override { return QStringLiteral("主程序"); }

    // IProgram
    bool IsMyFileExt(const QString& FileName) override;
    QString Get_QQGroupCode() override { return ProgDetail().QQGroupCode; }
    QString Get_DataPath() override;
    bool HasNewVersion() override;
    Ref<IUncDriver> Get_UncDriver() override;
    bool UNCToDataConn(const QString& UNC, IProgressTaskCallback* PtaskCB, Ref<ISqlDataConn>& Conn) override;
    Ref<IInterfaceList> Get_RecentAccountBooks() override;
    bool ShowPopup(const TMSNMSG& Msg) override;
    bool ShowGifPopup(const TGIFMSG& Msg) override;
    int PageSetupDialog(TPrintPaperInfo& PaperInfo) override;
    Ref<IInterface> SelectElement(IInterface* Container, const QString& SearchText) override;
    Ref<IInterfaceList> SelectElements(IInterface* Container, const QString& SearchText) override;
    Ref<IInterfaceList> NewInterfaceList() override;
    Ref<IInterface> NewSelectedRange(const QString& FilterStr, IInterface* NativeElement,
                                     IColumnsAble* Columns, IInterfaceList* Detail) override;
    Ref<IInterface> NewSelectedRangeOfDetail(IInterfaceList* Detail, IColumnsAble* Columns) override;
    Ref<IInterface> NewFilterViewByGridViewCollection(const QString& Title, IInterfaceList* Detail,
                                                      IColumnsAble* Columns) override;
    Ref<IInterface> NewFilterViewByGridViewCollection2(const QString& FilterStr, IInterface* NativeElement,
                                                       IColumnsAble* Columns,
                                                       IInterfaceList* Detail) override;
    Ref<IInterface> NewFilterByCellViewCollection(const QString& Title, IInterfaceList* Detail,
                                                  IColumnsAble* Columns) override;
    Ref<IInterface> NewFilterByCellViewCollection2(const QString& FilterStr, IInterface* NativeElement,
                                                   IColumnsAble* Columns, IInterfaceList* Detail) override;
    Ref<IImageListManager> QueryImageListManager() override { return Get_ImageListManager(); }
    Ref<IImageListManager> Get_ImageListManager() override;
    int SaveDefaultPaperInfo(const TPrintPaperInfo& PaperInfo) override;
    int LoadDefaultPaperInfo(TPrintPaperInfo& PaperInfo) override;
    Ref<IProgressTaskCallback> NewWindowProgressCallback() override;
    Ref<IProgressTaskCallback> NewControlProgressCallback(QWidget* ParentControl,
                                                          std::function<bool()> StopFun) override;
    QString Get_CustUpgradeQueryURL() override;
    QString Get_BackUpgradeQueryURL() override;
    QString Get_JokeURL() override;
    int AddIdleSink(IIdleAdviseSink* Sink) override;
    int RemoveIdleSink(IIdleAdviseSink* Sink) override;
    QString Get_RegPath() override { return ProgDetail().Program_DefaultRegPath; }
    QString Get_UIDLLName() override { return ProgDetail().Program_UIDLLName; }
    QString LoadResText(const QString& Name) override;
    QImage LoadResBitmap(const QString& Name) override;
    QString Get_ProgramName() override { return ProgDetail().Program_Name; }
    QString Get_TxtVersion() override { return ProgDetail().Program_TxtVersion; }
    Currency Get_VersionNum() override;
    TGUID Get_ProgramIID() override { return ProgDetail().Program_IID; }
    QString Get_AD() override { return ProgDetail().Program_AD; }
    QString Get_ComputerCode() override;
    bool SameElementCode(const QString& Code, IInterface* Element) override;
    int ShowAbout() override;
    void OpenUpgradeLog() override;
    int ChooseAccountBook() override;
    int DoUpgrade() override;
    Ref<IAccountBookWindow> GetAccountBookWindow() override { return FAccountBookWindow; }
    void SetAccountBookWindow(IAccountBookWindow* Window) override { FAccountBookWindow = Window; }
    Ref<IProgramOption> Get_Option() override;

    // The account-book shortcut of a registered address, with a fresh GUID and the title
    // the option store keeps for it; null without the shortcut service.
    virtual Ref<IInterface> UNCToAccountBookShortCutElement(const QString& UNC);
    // A link clicked in a notification popup: "velms:update" (command without regard to
    // case, prefix as written) starts the upgrade; other links are ignored.
    virtual void ExecuteCommandURL(const QString& Link);

    const TProgConst& ProgDetail();
    // The idle queue, made by the first AddIdleSink; null before.
    TIdleScheduler* IdleScheduler() const { return FIdleScheduler.get(); }

protected:
    // Fills the product's constants; every product supplies it.
    virtual void InitProgConst(TProgConst& ProgDetail) = 0;
    // The product's account-book driver; null in the base.
    virtual Ref<IUncDriver> CreateUncDriver() { return {}; }
    // The GUID of the account book open in the account-book window; GUID_NULL when none is
    // open. The base asks the open book for its information element.
    virtual TGUID ActiveAccountBookIID();

private:
    Ref<IInterface> NewCollection(TNewCollectionArgs Args);
    IMSNPopUp* PopUp(); // made on first use through the popup slot; null without it

    std::optional<TProgConst> FProgDetail;
    Ref<IMSNPopUp> FMSNPopUp;
    Ref<IAccountBookWindow> FAccountBookWindow;
    Ref<IProgramOption> FOption;
    Ref<IUncDriver> FUncDriver;
    std::unique_ptr<TIdleScheduler> FIdleScheduler;
};

} // namespace kv
