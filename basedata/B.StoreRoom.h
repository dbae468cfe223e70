// Store rooms: the places where wares are kept. Every stock row names one. They form one flat
// list, "库房目录", kept in the order the user saved (most used first); the ware queries and
// dialogs walk it whenever they show stock per room. The element, its list row and the list.
#pragma once

#include "basedata/Kv.FlatBaseElement.h"

#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Sql.DbSimpleFolder.h"
#include "product/Kv.AccountBook.Buff.h"

#include <functional>

namespace kv {

// The typed-element GUID of store rooms.
inline constexpr TGUID StoreRoomTypeIID = TGUID::FromLiteral("{AF850B60-8BAB-4F5E-A7A1-DF9AC63F97EE}");

// The whole list of store rooms as the ware queries walk it.
class IAllStoreRoom : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{7D0E5B1C-3A2F-4C8E-9B61-2F4A6D83C5E9}");
    // Both bring the list up to date first (a list already read is not read again).
    virtual int Get_StoreRoomCount() = 0;
    // Null for an index outside 0..count-1.
    virtual Ref<IStoreRoomElement> Get_StoreRoom(int Index) = 0;
};

// What the reports make for a store room: its current stock, shown for the path part
// "storage". Empty: the part finds nothing.
struct TStoreRoomSlots {
    std::function<Ref<IInterface>(IStoreRoomElement* Room)> NewRealTimeStock;
};
TStoreRoomSlots& StoreRoomSlots();

class TStoreRoomElement : public TKvBaseElement,
                          public virtual IStoreRoomElement,
                          public virtual IOrganElement,
                          public virtual IViewElement2,
                          public virtual ISyntax {
public:
    static constexpr TGUID KindIID = KvStoreRoomsIID;
    using Buff = TStoreRoomBuff;

    TKvDataView::StoreRoom Detail;

    // IStoreRoomElement: true while the status is 0.
    bool IsEnabled() override { return PremDetail.Status == BeStatusInUse; }
    // The organisation: the room's name, phone and the organisation type 4.
    virtual QString Get_OrganName() { return Detail.StoreRoomName; }
    virtual QString Get_Phone() { return Detail.Phone; }
    virtual int Get_OrganType() { return 4; }

    QString Class_TypeName() override { return u"库房"_qs; }
    TGUID Class_BtypeIID() override { return KindIID; }
    TGUID Get_TypeIID() override { return StoreRoomTypeIID; }
    Ref<IObjEditContext> Class_EditContext() override;
    Ref<IObjAppendContext> Class_AppendContext() override;
    QString GetCaptionText() override { return Detail.StoreRoomName; }
    // The name, CR LF and the number.
    QString GetHintText() override;
    QString GetFilterText() override { return GetHintText(); }
    // The page "StoreRoom" with the room's texts (HTML-escaped) and the link to its stock.
    QString Content() override;
    // True when a stock row names the room.
    bool QueryIsReferenced() override;
    void Clear() override;

    // ISyntax: "storage" (any case, as part of the word) is the room's current stock when the
    // reports supply it; everything else finds nothing.
    Ref<IInterface> GetAttrbute(const QString& Synax) override;
    uint32_t Get_LastTouchTickCount() override { return FLastTouchTickCount; }
    // The bar above the page: the room's name, then "实时库存" for a user who may see stock.
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    void Set_Value(int Index, const Variant& Value) override;
    QString InsertSql() override;
    QString UpdateSql() override;

private:
    TStoreRoomBuff Filled();
    uint32_t FLastTouchTickCount = 0;
};

// A store room as a row of a list (11 columns, the first three shown).
class TAdvStoreRoomElement : public TStoreRoomElement, public virtual IPriorityListItem {
public:
    int ColumnCount() override { return 11; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override { return Index <= 2 ? 0 : -1; }
    // Text, the two times dates; a disabled room adds the grey bit.
    uint32_t ColumnStyle(int Index) override;
};

// "库房目录": every store room, disabled ones too, in the saved order.
class TAllStoreRoom : public TKvFlatList<TAdvStoreRoomElement>,
                      public TCatalogListRow,
                      public virtual IAllStoreRoom {
public:
    QString Caption() override { return u"库房目录"_qs; }
    QString Hint() override { return u"库房目录"_qs; }
    QString TypeName() override { return u"基本信息"_qs; }
    QString ElementType() override { return u"库房"_qs; }

    int Get_StoreRoomCount() override;
    Ref<IStoreRoomElement> Get_StoreRoom(int Index) override;

protected:
    QString OrderTaskName() override { return u"库房目录"_qs; }
    bool NewItemsFirst() override { return true; }
};

// Registers store rooms with the product's account book: the list as the kind's top element
// and the reading of one room by its IID.
void RegisterStoreRoomKind();

} // namespace kv
