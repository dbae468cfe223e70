// Store rooms: the element's texts, statements and page, the list row and the list.
#include "basedata/B.StoreRoom.h"

#include "basedata/B.StoreRoom.EditContext.h"

#include "accountbook/Kv.Power.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlCmder.h"
#include "core/Velm.Prog.h"
#include "core/velm.XMLWriter.h"

namespace kv {

// Gives a store room its texts, page, link bar, SQL and list columns, and serves the whole list by
// index. Column values enter through Set_Value into PremDetail or Detail, and the texts, the page
// and the row values are read from there. The bar's stock link goes through GetAttrbute, which
// calls the maker held in StoreRoomSlots. RegisterStoreRoomKind makes both the list and the single
// room known to the account book.
TStoreRoomSlots& StoreRoomSlots() {
    static TStoreRoomSlots Slots;
    return Slots;
}

// ---- The element ----

Ref<IObjEditContext> TStoreRoomElement::Class_EditContext() {
    return MakeRef<TStoreRoomEditContext>();
}

Ref<IObjAppendContext> TStoreRoomElement::Class_AppendContext() {
    return MakeRef<TStoreRoomAppendContext>();
}

QString TStoreRoomElement::GetHintText() {
    return Detail.StoreRoomName + u"\r\n"_qs + Detail.SerialCode;
}

QString TStoreRoomElement::Content() {
    IProgram* prog = GetProgram();
    const QString page = prog ? prog->LoadResText(u"StoreRoom"_qs) : QString();
    const TKvDataView::StoreRoom& d = Detail;
    // The order of the arguments belongs to the page text and must change with it. The room's own
    // texts are escaped, so a name such as A&B shows as typed; the link is already HTML and goes
    // in as it is.
    return Format(page, {d.StoreRoomName.toHtmlEscaped(), d.Spokesman_Name.toHtmlEscaped(),
                         d.Address.toHtmlEscaped(), d.Phone.toHtmlEscaped(), d.Email.toHtmlEscaped(),
                         d.ZIP.toHtmlEscaped(), PremDetail.Comments.toHtmlEscaped(),
                         u" "_qs + TVelmHtmlMaker::LinkHtml(u"实时库存"_qs, u"storage"_qs), QString()});
}

bool TStoreRoomElement::QueryIsReferenced() {
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    const QString where = TVelmSqlMaker::WhereSql(u"StoreRoomIID"_qs, conn->Get_SqlMaker()->GUIDToSql(IID()));
    // One row of RWareIODetail with this room's IID is enough to count as a reference.
    TSqlVar count{conn, Format(u"select Count(1) From %0:s Where %1:s;", {u"RWareIODetail"_qs, where})};
    return count.Query_IntValue(0) > 0;
}

void TStoreRoomElement::Clear() {
    TKvBaseElement::Clear();
    // Detail belongs to this class, so it is emptied here beside the base's part. Set_Value skips
    // nulls, and without this a reused element would keep the former room's texts.
    Detail.Clear();
}

void TStoreRoomElement::Set_Value(int Index, const Variant& Value) {
    if (Value.IsNull()) return;
    // Columns that SetPremValue does not take are the room's own and are counted from 0 again:
    // index BaseElementPremColumnCount becomes 0 in Detail, the next one 1.
    if (!SetPremValue(Index, Value)) Detail.SetValue(Index - BaseElementPremColumnCount, Value);
}

TStoreRoomBuff TStoreRoomElement::Filled() {
    // Made afresh for each statement, so the SQL carries the field values of that moment.
    return TStoreRoomBuff{Get_SqlDataConn(), PremDetail, Detail};
}

QString TStoreRoomElement::InsertSql() {
    return Filled().InsertSql();
}

QString TStoreRoomElement::UpdateSql() {
    return Filled().UpdateSql();
}

Ref<IInterface> TStoreRoomElement::GetAttrbute(const QString& Synax) {
    // Taken before the test, so a path that finds nothing counts as a touch too.
    FLastTouchTickCount = GetTickCount();
    if (!Synax.toLower().contains(u"storage"_qs)) return {};
    const auto& slot = StoreRoomSlots().NewRealTimeStock;
    // Calling an empty std::function would throw, so an unfilled slot answers null instead.
    return slot ? slot(this) : Ref<IInterface>();
}

int TStoreRoomElement::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker bar;
    bar.AddText(Detail.StoreRoomName);
    // The link is followed after this method has returned; the captured reference keeps the room
    // alive for as long as the link exists, which the bare this would not.
    const Ref<IInterface> self(static_cast<ISyntax*>(this));
    bar.AddLinkIf(MakeLink(u"实时库存"_qs, [this, self] { return GetAttrbute(u"storage"_qs); }),
                  TKvPower{Get_AccountBook()}.CanStockOp2());
    return bar.BuildTo(Navlinks);
}

// ---- The list row ----

QString TAdvStoreRoomElement::Columns(int Index) {
    static const QStringList captions{u"编号"_qs, u"库房名称"_qs, u"联系人"_qs,  u"地址"_qs,
                                      u"电话"_qs, u"邮编"_qs,     u"传真"_qs,    u"邮件"_qs,
                                      u"备注"_qs, u"建立时间"_qs, u"修改时间"_qs};
    // value() gives an empty string for an index outside 0 to 10, so no range check is needed.
    return captions.value(Index);
}

Variant TAdvStoreRoomElement::Values(int Index) {
    const TKvDataView::StoreRoom& d = Detail;
    // The cases follow the order of the captions in Columns; case 5, for instance, is the ZIP
    // under "邮编". A moved or added column must also be followed in ColumnCount and in the time
    // columns 9 and 10 of ColumnStyle.
    switch (Index) {
    case 0:
        return d.SerialCode;
    case 1:
        return d.StoreRoomName;
    case 2:
        return d.Spokesman_Name;
    case 3:
        return d.Address;
    case 4:
        return d.Phone;
    case 5:
        return d.ZIP;
    case 6:
        return d.Fax;
    case 7:
        return d.Email;
    case 8:
        return PremDetail.Comments;
    case 9:
        return PremDetail.EstablishTime;
    case 10:
        return PremDetail.ModifiedTime;
    default:
        return {};
    }
}

uint32_t TAdvStoreRoomElement::ColumnStyle(int Index) {
    const uint32_t style = Index == 9 || Index == 10 ? 0x80000000u : 0x10000000u;
    // Adding works like setting the bit because neither base style contains it: 0x10000000 becomes
    // 0x10200000.
    return PremDetail.Status == BeStatusDisabled ? style + 0x200000u : style;
}

// ---- The list ----

int TAllStoreRoom::Get_StoreRoomCount() {
    SynchronizeElement(static_cast<ICollection*>(this), nullptr);
    return GetElements()->Count();
}

Ref<IStoreRoomElement> TAllStoreRoom::Get_StoreRoom(int Index) {
    SynchronizeElement(static_cast<ICollection*>(this), nullptr);
    const Ref<IInterfaceList> rooms = GetElements();
    // Tested after the synchronization, which may change the count. With three rooms 0 to 2 are
    // served, while -1 and 3 give null.
    if (Index < 0 || Index >= rooms->Count()) return {};
    return Supports<IStoreRoomElement>(rooms->Get(Index));
}

// ---- Registration ----

void RegisterStoreRoomKind() {
    TKvBookKind kind;
    // The temporary from MakeRef lives to the end of the return expression, so the new Ref takes
    // hold of the list before the temporary lets go.
    kind.NewManager = [](IKvAccountBookElement*) {
        return Ref<IInterface>(static_cast<ICollection*>(MakeRef<TAllStoreRoom>().get()));
    };
    // The room is read as the list row class, so a room fetched alone has the columns of a list
    // row as well.
    kind.ElementByIID = [](IKvAccountBookElement* Book, const TGUID& IID) {
        const Ref<ISqlAccountBookElement> book = Supports<ISqlAccountBookElement>(Book);
        return Ref<IInterface>(
            static_cast<IStoreRoomElement*>(TOLE{book}.GetElement<TAdvStoreRoomElement>(IID).get()));
    };
    RegisterKvBookKind(KvStoreRoomsIID, std::move(kind));
}

} // namespace kv
