// The product's program object: its constants, file extension, driver slot and icon table.
#include "workspace/Kv.Prog.h"

#include "accountbook/AdoConn.Access.h"
#include "accountbook/DataConn.Ado.Jet4.h"
#include "accountbook/Velm.AccountBook.ShortCut.h"
#include "accountbook/Velm.AccountBook.def.h"
#include "accountbook/Velm.FmChangeOpnow.h"
#include "Core.UI/Velm.FmCommPageSetup.h"
#include "basedata/B.CapitalAccount.h"
#include "basedata/B.Cust.List.h"
#include "basedata/B.LinkMan.List.h"
#include "basedata/B.MyCompany.h"
#include "basedata/B.Provider.List.h"
#include "basedata/B.StoreRoom.h"
#include "basedata/B.Ware.Frm.h"
#include "basedata/B.Ware.h"
#include "basedata/Kv.Account.Append.Context.h"
#include "core/Exception.h"
#include "core/KvProgConst.h"
#include "core/Velm.UNcParser.h"
#include "elements/Orvane.AccountBook.LogItems.h"
#include "elements/Orvane.ApprovalProcess.h"
#include "elements/Orvane.DbClue.h"
#include "elements/Sql.ClueViewElement.h"
#include "chinamap/Velm.ViewPage.MapChart.Frm.h"
#include "elements/Sql.PiVotViewElement.h"
#include "elements/Sql.Collections.DateMarshal.h"
#include "elements/Velm.CollectionOp.h"
#include "product/Kv.Account.h"
#include "product/Velm.IdleAdviseSink.h"
#include "reports/Kv.FinancePeriod.h"
#include "reports/Kv.Rpt.Builder.h"
#include "reports/Rpt.ReceivePayAble.h"
#include "reports/Rpt.Storeage.h"
#include "views/Velm.AnnexDownloader.h"
#include "views/Velm.ExcelOLE.h"
#include "views/Velm.FmSelect.h"
#include "views/uFmDesignColumns.h"
#include "vouchers/Vr.InStoreRomm.List.h"
#include "views/uFrmCellsetPrintLayer.h"
#include "vouchers/Vr.InStoreRoom.List.h"
#include "vouchers/Vr.MoveWare.List.h"
#include "vouchers/Vr.Order.List.h"
#include "vouchers/Vr.OutStoreRoom.List.h"
#include "vouchers/Vr.WarePayMoney.h"
#include "vouchers/Vr.WareReceiveMoney.h"
#include "vouchers/Vr.Quotation.List.h"
#include "workspace/Kv.AccountBook.h"
#include "workspace/Kv.Navigator.h"
#include "workspace/Kv.UncDriver.h"
#include "workspace/Velm.PopupT.h"

#include <utility>
#include <vector>

namespace kv {

namespace {

// One row of the icon table: a type GUID, the icon by kind where the kind matters, and the
// icon for every other kind.
struct TIconRow {
    // Matched against the element's Get_TypeIID; the kind is looked at only once this is equal.
    TGUID Type;
    // The answer for a kind not listed in ByKind, or for every kind when ByKind is empty; -1 means
    // no icon.
    int Else;
    // Pairs of kind and icon index. With Else 31 and the pair {1, 32}, kind 1 gives icon 32 and
    // kind 5 gives 31.
    std::vector<std::pair<int, int>> ByKind;
};

// Tried in order; the first row of the element's type answers, even with -1.
const std::vector<TIconRow>& IconRows() {
    // Built once, on the first call, and kept for the rest of the run, so the reference handed out
    // stays valid. Since the first row of a type answers, a second row for the same GUID would
    // have no effect: further kinds of a type belong in the ByKind of its existing row.
    static const std::vector<TIconRow> rows = {
        {TGUID::FromLiteral("{25B911A6-4205-4F55-83A7-79FFBE1C9815}"),
         -1,
         {{-1, 8}, {0, 9}, {1, 10}, {-2, 12}, {-5, 12}, {-6, 12}, {-3, 13}, {-4, 14}, {10, 15}, {11, 15}}},
        {TGUID::FromLiteral("{97B353D6-EB72-4B9D-9D7C-7A9D54D16FEC}"), 1, {}},
        {TGUID::FromLiteral("{84160F0B-4244-4D50-9A48-3B1037E97C20}"), 1, {}},
        {TGUID::FromLiteral("{48B807E9-F468-4248-8695-CB0E620BCA8D}"), 16, {}},
        {TGUID::FromLiteral("{894FF084-1ADB-4C37-A451-0D005675AE80}"), 1, {}},
        {TGUID::FromLiteral("{5F241296-BD3C-4B3A-8C6A-EF463D612BE1}"), 16, {}},
        {TGUID::FromLiteral("{63EA2D89-2A83-4EE2-8D9F-A9722543845E}"), 23, {}},
        {TGUID::FromLiteral("{9F9F4EC1-C33F-486F-B3E9-4CD09AA1094D}"), 31, {{1, 32}}},
        {TGUID::FromLiteral("{8A403864-F514-4D6F-B478-1C657F62AEB7}"), 6, {}},
        {TGUID::FromLiteral("{524C6662-9AAB-42F9-B788-4F4072267085}"), 1, {}},
        {TGUID::FromLiteral("{E4EA423F-7B17-4250-9F00-DAF1A0F969F1}"), 7, {}},
        {TGUID::FromLiteral("{F704F507-94CD-418B-AA42-C86191F68DAA}"), 1, {}},
        {TGUID::FromLiteral("{BD04CF58-376B-45B0-96C8-A1D1414B4E9B}"), 1, {}},
        {TGUID::FromLiteral("{977426C5-7CAE-42C3-8A57-220E96E85220}"), 20, {}},
        {TGUID::FromLiteral("{D892C726-7911-45C4-B42D-0A2EB9C774E3}"), 28, {}},
        {TGUID::FromLiteral("{A6F5DDB4-2F86-406D-B52C-6B4886AE0B01}"), 5, {}},
        {TGUID::FromLiteral("{7E0C48DD-125C-421F-8A4F-5E024AD2DAA6}"), 0, {}},
        {TGUID::FromLiteral("{A9903E5A-5CDF-4DE3-B7FB-A250774C1DED}"), 3, {}},
        {TGUID::FromLiteral("{2FA1D615-CEA0-4B52-A667-A88AA011AADB}"), 4, {}},
        {TGUID::FromLiteral("{C8B69E49-CC94-4F00-990A-453AAB1DD078}"), 45, {{2, 44}}},
        {TGUID::FromLiteral("{659D579D-BF70-49B5-87C1-2B52FA2591A6}"), 38, {{1, 39}, {2, 40}, {3, 41}}},
        {TGUID::FromLiteral("{84AE6311-2F28-4CC2-95DD-7D0E41307673}"), 33, {}},
        {TGUID::FromLiteral("{F4BF73ED-BE04-48A5-9A5A-0B2C5F62D044}"), 35, {{2, 36}, {3, 37}}},
        {TGUID::FromLiteral("{AF850B60-8BAB-4F5E-A7A1-DF9AC63F97EE}"), 34, {}},
        {TGUID::FromLiteral("{7F029719-9874-4D6E-8B6E-4C525A2D1CD2}"), 42, {{1, 43}}},
        {TGUID::FromLiteral("{CD7ECA74-B24C-4EFF-B904-DE0A667D95B9}"), -1, {{0, 17}, {1, 18}}},
    };
    return rows;
}

} // namespace

// Finds the icon in two steps, first the row by type, then the index by kind. Every way of finding
// nothing ends in -1: an element that is no ITypedElement, a type without a row, or a row whose
// own answer is -1.
int TKvImageListManager::GetImageIndex(IInterface* Element) {
    Ref<ITypedElement> typed = Supports<ITypedElement>(Element);
    if (!typed) return -1;
    const TGUID type = typed->Get_TypeIID();
    for (const TIconRow& row : IconRows()) {
        if (row.Type != type) continue;
        // Rows without kinds answer here, before the element is asked for its kind.
        if (row.ByKind.empty()) return row.Else;
        const int kind = typed->Get_TypeKind();
        // Kinds may be negative, so they are searched for as values and cannot serve as positions
        // in the list.
        for (const auto& [k, index] : row.ByKind)
            if (k == kind) return index;
        // The search stops at this row even when the kind is not listed. In the last row of the
        // table, kind 0 gives 17, kind 1 gives 18 and kind 2 ends here with -1.
        return row.Else;
    }
    return -1;
}

// The numbers in the icon table are positions in this strip, so inserting or removing an icon in
// the resource shifts the meaning of the rows above; the two have to change together.
std::unique_ptr<TImageList> TKvImageListManager::CreateImageList() {
    return TImageListBuilder{QStringLiteral("KvUI.dll"), QStringLiteral("KVVICOS"), 16, 16, 0xFFFFFF}.Build();
}

TKvProgam::TKvProgam() = default;

TKvProgam::~TKvProgam() = default;

// Replaces the whole structure. The driver's GetProgConst answers from the same KvProgConst, so
// program and driver agree on the constants.
void TKvProgam::InitProgConst(TProgConst& ProgDetail) {
    ProgDetail = KvProgConst();
}

// Goes through the slot that RegisterKvUncDriver fills, so this class needs no knowledge of the
// driver's constructor.
Ref<IUncDriver> TKvProgam::CreateUncDriver() {
    const auto& slot = ProgramSlots().NewUncDriver;
    return slot ? slot(this) : Ref<IUncDriver>();
}

// Walks from the main window to its open book and on to the book's information element. Each link
// may be missing, and an empty reference is then passed along, so one test at the end covers no
// window, no book and no information.
TGUID TKvProgam::ActiveAccountBookIID() {
    Ref<IAccountBookWindow> window = GetAccountBookWindow();
    Ref<ISimpleAccountBookElement> book =
        Supports<ISimpleAccountBookElement>(window ? window->Get_ActiveAccountBookElement() : Ref<IInterface>());
    Ref<IAccountBookInfoElement> info = book ? book->Get_AccountBookInfoElement() : Ref<IAccountBookInfoElement>();
    // Without an information element the foundation's own answer stands.
    return info ? info->Get_AccountBookIID() : TVelmoraProgam::ActiveAccountBookIID();
}

// Splits off the "velms:" prefix and decides who handles the rest. "velms:update" and links
// without the prefix go to the foundation; "velms:abc" leaves "abc", which the open book resolves.
void TKvProgam::ExecuteCommandURL(const QString& Link) {
    static const QString prefix = QStringLiteral("velms:");
    // The prefix is matched with regard to case, unlike "update" below. A link with another prefix
    // gives an empty path, the same as a bare "velms:".
    const QString path = Link.startsWith(prefix) ? Link.mid(prefix.size()) : QString();
    if (path.isEmpty() || path.compare(QStringLiteral("update"), Qt::CaseInsensitive) == 0) {
        // The foundation gets the whole link, prefix included, and not the shortened path.
        TVelmoraProgam::ExecuteCommandURL(Link);
        return;
    }
    const Ref<IAccountBookWindow> window = GetAccountBookWindow();
    const Ref<IVelmAccountBookElement> book =
        Supports<IVelmAccountBookElement>(window ? window->Get_ActiveAccountBookElement() : Ref<IInterface>());
    const Ref<IViewWindow> view = Supports<IViewWindow>(window);
    // Without an open book or a view the click does nothing and reports nothing. The object found
    // is held by a temporary reference that lasts until TouchUnknown returns.
    if (book && view) view->TouchUnknown(book->QuerySyntaxObject(path).get());
}

// The manager is owned by FImageListManager, and the reference is made from its plain pointer, so
// a caller must not use it after the program object is gone.
Ref<IImageListManager> TKvProgam::Get_ImageListManager() {
    if (!FImageListManager)
        FImageListManager = std::make_unique<TKvImageListManager>(static_cast<IProgram*>(this));
    return Ref<IImageListManager>(FImageListManager.get());
}

bool TKvProgam::IsMyFileExt(const QString& FileName) {
    static const QString ext = QStringLiteral(".kv");
    // Judges the name alone and does not look at the file. "Book.KV" ends in ".KV" and passes;
    // "kv", with two characters, is too short for the three of the extension.
    return FileName.size() >= ext.size() && FileName.right(ext.size()).compare(ext, Qt::CaseInsensitive) == 0;
}

// Goes from address to connection in three stages: parse the address, open the file it names, wrap
// the database as a connection. A failure in the first two returns before Conn is touched. The
// progress callback is not used.
bool TKvProgam::UNCToDataConn(const QString& UNC, IProgressTaskCallback*, Ref<ISqlDataConn>& Conn) {
    TUncParser parser;
    parser.UNC = UNC;
    if (!parser.Parse() || parser.Get_ConnectionType() != ct_JET4) return false;
    std::shared_ptr<TSqliteDb> db;
    try {
        db = TAccessTunnelBuilder{parser.SrvStr}.Build();
    } catch (const Exception&) {
        // A file that cannot be opened becomes a plain false, so the caller needs no handler for
        // this Exception.
        return false;
    }
    // The connection is given the full address, not just the file part that was used to open the
    // database.
    Conn = TAdoJetDataConnBuilder{QString(), db, UNC}.Build();
    return bool(Conn);
}

// Runs the registrations first and publishes the program last, so whoever gets the program from
// GetProgram finds the slots filled, among them the driver slot that CreateUncDriver reads. A new
// registration belongs above the creation of the program.
void InitKvProgram() {
    RegisterKvUncDriver();
    RegisterKvAccountBook();
    RegisterAccountBookShortCut();
    RegisterIdleAdviseSinks();
    RegisterCellsetHelpers();
    RegisterSpreadsheets();
    RegisterColumnDesignDialog();
    RegisterPageSetup();
    RegisterCellsetPrinting();
    RegisterDateRangeCollections();
    RegisterFinancePeriods();
    RegisterStoreRoomKind();
    RegisterCapitalAccountKind();
    RegisterMyCompany();
    RegisterStockReports();
    RegisterPeriodReports();
    RegisterReceivePayAbleReports();
    RegisterPartnerVoucherLists();
    RegisterPartnerStatements();
    RegisterWareKind();
    RegisterWarePages();
    RegisterCustKind();
    RegisterProviderKind();
    RegisterLinkManKind();
    RegisterSelectDialogs();
    RegisterSelectProvider();
    RegisterInStoreRoomKind();
    RegisterOutStoreRoomKind();
    RegisterInWareManager();
    RegisterOutWareManager();
    RegisterWarePayMoneyKind();
    RegisterWareReceiveMoneyKind();
    RegisterOrderKind();
    RegisterQuotationKind();
    RegisterMoveWareKind();
    RegisterAccountKinds();
    RegisterAccountDialogs();
    RegisterNavigator();
    RegisterLogItems();
    RegisterApprovalProcess();
    RegisterPivotView();
    RegisterChinaMap();
    RegisterClueView();
    RegisterClueLines();
    RegisterChangeOpDateDialog();
    RegisterAnnexDownloader();
    RegisterPopUps();
    Ref<TKvProgam> program = MakeRef<TKvProgam>();
    SetProgram(program);
}

// Drops only the process-wide reference; the slots filled by the registrations are not reset here.
void ReleaseKvProgram() {
    SetProgram({});
}

} // namespace kv
