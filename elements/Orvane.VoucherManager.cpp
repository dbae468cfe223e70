// Element and voucher managers.
#include "elements/Orvane.VoucherManager.h"

#include "accountbook/Velm.Power.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/uCommClass.h"
#include "core/velm.HoldMenu.h"
#include "elements/Sql.DbCollection.h"
#include "elements/Sql.DbListItemCollection.h"

#include <QAction>

#include <functional>

namespace kv {

namespace {

// The item "刷新(&R)", which does nothing in this program and is always disabled.
QAction* NewRefreshItem() {
    TMenuMaker maker{u"刷新(&R)"_qs, [](QObject*) {}};
    maker.Enabled = false;
    return maker.Build();
}

// The given items are the caller's new objects; the menu takes their place.
void ClearItems(QList<QAction*>& Items) {
    // The objects are deleted, not just taken off the list, so no caller may keep a pointer to an
    // item it passed in.
    qDeleteAll(Items);
    Items.clear();
}

// The convert of a manager class that gives none: its class name in a message box.
void ReportNoConvert(const QString& ClassName) {
    UIService().MessageBox(TUIKind::Info, QString(), ClassName);
}

} // namespace

// Asks for the parameters, takes the element they produce and opens it in a window. S_FALSE means
// that nothing was opened.
HRESULT ShowQueryView(ISqlAccountBookElement* Book, const Ref<IInterface>& View) {
    const Ref<IUIParamElement> param = Supports<IUIParamElement>(View);
    // Any result other than 0 from the dialog ends the query before a result element is asked for.
    if (!param || param->ShowParamDialog() != 0) return S_FALSE;
    Ref<IInterface> result;
    param->Get_ResultElement(result);
    // A result that is null or cannot be viewed stops here, before it reaches the window.
    if (!Supports<IViewElement>(result)) return S_FALSE;
    PushToWindow(Book, result);
    return S_OK;
}

// ---- TElementMananger

Ref<IDateMarshalConvert> TElementMananger::Get_ElementConvert() {
    return FElementConvert.Get([this] { return CreateElementConvert(); });
}

Ref<IDateMarshalConvert> TElementMananger::CreateElementConvert() {
    // The null that follows is a normal answer for the callers: Caption turns it into an empty
    // text and CustomQuery into S_FALSE.
    ReportNoConvert(ClassName());
    return {};
}

TElementCollectionBuilder TElementMananger::ElementCollectionBuilder(const TGUID& UnqueIID) {
    // The convert goes in as it is, even when null, so a caller tests Get_ElementConvert before it
    // uses the builder.
    return TElementCollectionBuilder{UnqueIID, Get_ElementConvert(), Get_AccountBook()};
}

QString TElementMananger::Caption() {
    const Ref<IDateMarshalConvert> convert = Get_ElementConvert();
    return convert ? convert->ElementType() : QString();
}

QString TElementMananger::TypeName() {
    return Caption();
}

HRESULT TElementMananger::InitContextMenu(QList<QAction*>& Items, const TGUID&) {
    // Unlike a menu that adds to what it is given, this one starts from nothing, so the three
    // items below are the whole menu.
    ClearItems(Items);
    const Ref<IInterface> self(static_cast<ISyntax*>(this)); // the items keep the manager alive
    Items.append(NewRefreshItem());
    Items.append(NewSeparatorItem());
    Items.append(TMenuMaker{u"自定义查询(&S)"_qs, [this, self](QObject*) { CustomQuery(); }}.Build());
    return S_OK;
}

HRESULT TElementMananger::CustomQuery() {
    // Must come before the builder, which would otherwise be handed a null convert.
    if (!Get_ElementConvert()) return S_FALSE;
    return ShowQueryView(Get_AccountBook().get(),
                         ElementCollectionBuilder(GUID_NULL).CreateQueryDateRangeView());
}

// ---- TVoucherManager

Ref<IVoucherConvert> TVoucherManager::Get_VoucherConvert() {
    return FVoucherConvert.Get([this] { return CreateVoucherConvert(); });
}

Ref<IVoucherConvert> TVoucherManager::CreateVoucherConvert() {
    ReportNoConvert(ClassName());
    return {};
}

TVrCollectionBuilder TVoucherManager::VrCollectionBuilder(const TGUID& UnqueIID) {
    return TVrCollectionBuilder{UnqueIID, Get_VoucherConvert(), Get_AccountBook()};
}

Ref<IInterface> TVoucherManager::QueryElementByRef(const QString& ARef) {
    // Only a reference whose part is "items" means a voucher of this manager; any other is left to
    // the base class.
    if (!SyntaxPartNames(ARef, u"items")) return TDbCatalogManager::QueryElementByRef(ARef);
    Touch();
    const Ref<IVoucherConvert> convert = Get_VoucherConvert();
    if (!convert) return {};
    // The pool is made at the first item that is asked for, and not at all for a manager without a
    // convert, since that case has already returned.
    if (!FVBuffPool) FVBuffPool = MakeRef<TBuffPool>();
    // The pool and the key go in together with a function that gets the voucher from the convert
    // by its IID.
    return QueryPooledItem(FVBuffPool.get(), SyntaxPartKey(ARef),
                           [&](const TGUID& IID) { return convert->QueryVoucher(IID); });
}

QString TVoucherManager::Title() {
    QString text;
    const Ref<IOVAccountBookElement> book = Supports<IOVAccountBookElement>(Get_AccountBook());
    // With the reserved text "A1" and the caption "Order" the title is "[A1]Order". Without a
    // book, or when the text is missing or empty, the caption stands alone, so no empty brackets
    // appear.
    if (book && book->Get_Reserved2(IID(), text) && !text.isEmpty())
        return Format(u"[%s]%s", {text, Caption()});
    return Caption();
}

QString TVoucherManager::Caption() {
    const Ref<IVoucherConvert> convert = Get_VoucherConvert();
    if (!convert) return {};
    // The name comes from the database model by voucher type; the convert supplies only the type.
    return Get_AccountBook()->Get_DataBaseModel()->Get_VrName(convert->Get_VTypeIID());
}

QString TVoucherManager::imgsrc() {
    return FolderImgSrc();
}

Ref<IInterface> TVoucherManager::CreateVr_Collection_BySn(const QString& Sn, bool bPartEqual) {
    // Null tells the caller that there is no convert; SearchBySN turns it into E_FAIL.
    if (!Get_VoucherConvert()) return {};
    return VrCollectionBuilder(GUID_NULL).CreateBySN(Sn, bPartEqual, false);
}

Ref<IInterface> TVoucherManager::CreateVr_Collection_DateRange() {
    if (!Get_VoucherConvert()) return {};
    return VrCollectionBuilder(GUID_NULL).CreateQueryDateRangeView(false);
}

// The shared path of the lists below: each passes the builder method that makes its list, and this
// one adds the convert test and the identity.
Ref<IInterface> TVoucherManager::KeyedList(TVrListMaker Make, const TGUID& UnqueIID) {
    if (!Get_VoucherConvert()) return {};
    // Make is a pointer to a builder method, called on a temporary builder that lives until the
    // end of this statement.
    const Ref<IInterface> list = (VrCollectionBuilder(UnqueIID).*Make)(false);
    // The range lists of the builder come with identities of their own.
    if (auto* unique = dynamic_cast<TUniqueElement*>(list.get())) unique->SetUniqueIID(UnqueIID);
    return list;
}

Ref<IInterface> TVoucherManager::CreateVr_Collection_AllRow(const TGUID& UnqueIID) {
    return KeyedList(&TVrCollectionBuilder::CreateAllRow, UnqueIID);
}

Ref<IInterface> TVoucherManager::CreateVr_Collection_PriorMonth(const TGUID& UnqueIID) {
    return KeyedList(&TVrCollectionBuilder::CreatePriorMonth, UnqueIID);
}

Ref<IInterface> TVoucherManager::CreateVr_Collection_ThisMonth(const TGUID& UnqueIID) {
    return KeyedList(&TVrCollectionBuilder::CreateThisMonth, UnqueIID);
}

Ref<IInterface> TVoucherManager::CreateVr_Collection_ThisWeek(const TGUID& UnqueIID) {
    return KeyedList(&TVrCollectionBuilder::CreateThisWeek, UnqueIID);
}

Ref<IInterface> TVoucherManager::CreateVr_Collection_ThisYear(const TGUID& UnqueIID) {
    return KeyedList(&TVrCollectionBuilder::CreateThisYear, UnqueIID);
}

Ref<IInterface> TVoucherManager::CreateVr_Collection_Today(const TGUID& UnqueIID) {
    return KeyedList(&TVrCollectionBuilder::CreateToday, UnqueIID);
}

HRESULT TVoucherManager::SearchBySN(const QString& Sn, bool bPartEqual, Ref<IInterface>& result,
                                    IProgressTaskCallback* PtaskCB) {
    const Ref<IInterface> list = CreateVr_Collection_BySn(Sn, bPartEqual);
    if (!list) return E_FAIL;
    // Set before the list is read, so the caller holds the list even when the synchronization
    // below reports a failure. With E_FAIL above, result is left as it was.
    result = list;
    // A list that cannot be synchronized counts as ready and gives S_OK; otherwise the outcome of
    // the read is returned.
    if (const Ref<ISynchronizationAble> sync = Supports<ISynchronizationAble>(list))
        return sync->Synchronization(0, PtaskCB);
    return S_OK;
}

Ref<IInterface> TVoucherManager::NewElement() {
    const Ref<IVoucherConvert> convert = Get_VoucherConvert();
    return convert ? convert->NewVoucher() : Ref<IInterface>();
}

HRESULT TVoucherManager::InitContextMenu(QList<QAction*>& Items, const TGUID&) {
    ClearItems(Items);
    const Ref<IInterface> self(static_cast<ISyntax*>(this)); // the items keep the manager alive
    const Ref<IVoucherConvert> convert = Get_VoucherConvert();
    // Empty without a convert, in which case the two items show no voucher name.
    const QString name = Caption();
    Items.append(NewRefreshItem());
    Items.append(NewSeparatorItem());
    TMenuMaker newItem{Format(u"新建 %0:s (&N)", {name}), [this, self](QObject*) { NewCommand(); }};
    // The convert is tested first, so its type is not asked of a null pointer. Without a convert
    // or without the right, the item stays visible but disabled.
    newItem.Enabled = convert && TPower{Get_AccountBook()}.CanNewVoucher(convert->Get_VTypeIID());
    Items.append(newItem.Build());
    Items.append(NewSeparatorItem());
    Items.append(
        TMenuMaker{Format(u"查询 %0:s (&S)", {name}), [this, self](QObject*) { QueryCommand(); }}.Build());
    return S_OK;
}

void TVoucherManager::NewCommand() {
    const Ref<IInterface> result = NewElement();
    // Leaves before any child is touched, so a voucher that could not be made does not change
    // which child is active.
    if (!result) return;
    const Ref<IInterfaceList> children = GetElements();
    // Every child that supports it is made inactive before the new voucher opens; the others are
    // skipped.
    for (int i = 0; i < children->Count(); ++i)
        if (const Ref<IDisActiveAble> child = Supports<IDisActiveAble>(children->Get(i))) child->DisActive();
    PushToWindow(Get_AccountBook().get(), result);
}

HRESULT TVoucherManager::QueryCommand() {
    const Ref<IInterface> view = CreateVr_Collection_DateRange();
    // Without a convert there is no view, and the command ends without showing a dialog.
    if (!view) return S_FALSE;
    return ShowQueryView(Get_AccountBook().get(), view);
}

} // namespace kv
