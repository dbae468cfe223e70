// The ware's picture element: its row value, bar, menu, refresh and upload.
#include "basedata/B.Ware.AnnexImage.h"

#include "basedata/B.Ware.h"

#include "accountbook/DataConn.Dbx.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/velm.Editor.h"
#include "core/velm.HoldMenu.h"
#include "elements/Sql.ElementCommand.h"
#include "views/Velm.ImageFileUpload.Context.h"

namespace kv {

// Presents the picture of one ware as an element with a page, a link bar and a menu. Build ties it
// to a book and a ware, and it takes the ware's IID as its own, so its statements address that
// ware's EWare row. Read brings the picture name into FImgURL, which the views get through
// Get_AnnexName together with the attachment connection. Refresh and upload both end in
// ReloadViews, so the views follow the new name.
Ref<IInterface> TWareAnnexImage::Build(ISqlAccountBookElement* Book, IWareElement* Ware) {
    if (!Ware) return {};
    const Ref<TWareAnnexImage> page = MakeRef<TWareAnnexImage>();
    page->WareElement = Ware;
    page->Set_AccountBook(Book);
    return Ref<IInterface>(static_cast<IViewElement2*>(page.get()));
}

Ref<IAnnexConn> TWareAnnexImage::AnnexConnOf(ISqlAccountBookElement* Book) {
    return Book ? Supports<IAnnexConn>(Book->Get_SqlDataConn()) : Ref<IAnnexConn>();
}

HRESULT TWareAnnexImage::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    // The silk is asked first, so an interface it answers wins over the base class; any result but
    // S_OK passes the question on to the base.
    const HRESULT hr = FSilk.QueryInterface(static_cast<IViewElement2*>(this), IID, Out);
    return hr == S_OK ? hr : TDbSimpleSyncElement::QueryInterface(IID, Out);
}

TGUID TWareAnnexImage::IID() {
    return WareElement ? WareElement->IID() : GUID_NULL;
}

QString TWareAnnexImage::Caption() {
    return (WareElement ? WareElement->Caption() : QString()) + u"图"_qs;
}

Variant TWareAnnexImage::Data() {
    // The element is its own page data, handed out as a counted reference to its IViewElement2
    // face.
    return Variant(Ref<IInterface>(static_cast<IViewElement2*>(this)));
}

Ref<IAnnexConn> TWareAnnexImage::Get_AnnexConn() {
    return HasAccountBook() ? AnnexConnOf(Get_AccountBook().get()) : Ref<IAnnexConn>();
}

HRESULT TWareAnnexImage::Read(IProgressTaskCallback*) {
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    const QString sql = TVelmSqlMaker::SelectValueSql(
        u"ImgURL"_qs, u"EWare"_qs, TVelmSqlMaker::WhereSql(u"IID"_qs, conn->Get_SqlMaker()->GUIDToSql(IID())));
    Variant value;
    const HRESULT result = conn->ExecuteValueSql(sql, value);
    // S_OK and S_FALSE both count as an answer, and a clear value then becomes an empty name. On
    // any other result the old name stays, so a failed query does not blank the picture.
    if (result == S_OK || result == S_FALSE) FImgURL = value.IsClear() ? QString() : value.ToString();
    return result;
}

int TWareAnnexImage::Init_NavBars(IInterfaceList* Navlinks) {
    const TKvPower power = KvPowerOf(Get_AccountBook().get());
    const TWarePageMakers& pages = WarePageMakers();
    TNavbarMaker bar;
    TWarePageBar links{bar, WareElement};
    links.AddWare();
    // The current page stands as plain text between the ware and the links to its sister pages,
    // each passed with the user's right to it.
    bar.AddText(u"图"_qs);
    links.AddPage(u"库存分布"_qs, pages.Distribution, power.CanViewStock());
    links.AddPage(u"价格参考"_qs, pages.PriceGuide, power.CanViewAnyPrice());
    links.AddPage(u"往来明细"_qs, pages.InOutDetail, power.CanAdjustStock());
    links.AddPage(u"需求曲线"_qs, pages.DemandCurve, power.CanStockOp5or4());
    return bar.BuildTo(Navlinks);
}

HRESULT TWareAnnexImage::InitContextMenu(QList<QAction*>& Items, const TGUID&) {
    const Ref<TWareAnnexImage> self(this); // the items keep the element alive
    Items.append(TMenuMaker{u"刷新(&R)"_qs, [self](QObject*) { self->RefreshEvent(); }}.Build());
    Items.append(NewSeparatorItem());
    TMenuMaker upload{u"上传图片(&U)"_qs, [self](QObject*) { self->UploadEvent(); }};
    // Without an attachment connection the item is still listed but disabled. UploadEvent tests
    // the connection again, since it can be called without the menu.
    upload.Enabled = bool(Get_AnnexConn());
    Items.append(upload.Build());
    return S_OK;
}

void TWareAnnexImage::ReloadViews() {
    // Peek may give null, and then there is nothing to reload.
    if (TSilkElement* silk = FSilk.Peek())
        silk->DoForInUI([](IViewer* Viewer) {
            // Viewers that do not support INativeViewer are passed over.
            if (const Ref<INativeViewer> native = Supports<INativeViewer>(Viewer)) native->ReLoadNavtive();
        });
}

void TWareAnnexImage::RefreshEvent() {
    // The row is read before the views reload, because they take the name from FImgURL; the other
    // way round they would show the old picture.
    Refresh();
    ReloadViews();
}

HRESULT TWareAnnexImage::UploadEvent() {
    const Ref<IAnnexConn> conn = Get_AnnexConn();
    if (!conn) return S_FALSE;
    const Ref<TImageFileUploadContext> context = MakeRef<TImageFileUploadContext>(conn);
    // The image name is taken from the context only after the dialog has succeeded. A cancelled
    // dialog ends here with S_FALSE, before any statement is built.
    if (!TEditEngine::DoTask(context)) return S_FALSE;
    TElementCommand command;
    command.AbortCaption = u"上传图片中断"_qs;
    command.DataConn = [this] { return Get_SqlDataConn(); };
    // Batch and Applied capture the local context by reference. That holds because Run is called
    // before this method returns; a command kept for later would need its own copies.
    command.Batch = [&] {
        const Ref<ISqlMaker> sql = Get_SqlDataConn()->Get_SqlMaker();
        return TVelmSqlMaker::Build_updateSql(u"EWare"_qs, {u"ImgURL"_qs}, {sql->StrToSql(context->ImageURL)},
                                              TVelmSqlMaker::WhereSql(u"IID"_qs, sql->GUIDToSql(IID())));
    };
    // The member changes only in this callback and not right after the dialog, so it does not run
    // ahead of the row.
    command.Applied = [&] { FImgURL = context->ImageURL; };
    // The statement changes the ware's row by its IID: none changed means the ware went
    // meanwhile, and the page shows the row as it is now.
    command.Reread = [this] { RefreshEvent(); };
    // The ware's own caption is used here, without the "图" that Caption() adds; that one serves
    // only when there is no ware.
    command.Caption = WareElement ? WareElement->Caption() : Caption();
    command.Refreshed = [this] { ReloadViews(); };
    return command.Run();
}

} // namespace kv
