// The interfaces that elements of the model answer and that lists, views and pages call: the
// document text, the list row, the views an element tells after a change, the voucher and its
// finance period, the ware as ware lines read it, and the product's account book as far as
// elements reach it.
// Declarations only; the elements implement them and the views call them.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/uinterface.h"

#include <QString>

#include <cstdint>

class QComboBox;

namespace kv {

// The caption of an element; empty for none or for an object that is no element.
inline QString CaptionOf(IInterface* Element) {
    const Ref<IElement> element = Supports<IElement>(Element);
    return element ? element->Caption() : QString();
}

struct TBetweenAnd;

// A list row with rich cell values (the element a link cell opens, the values of a filter).
class IRichListItem : public virtual IPriorityListItem {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{8C1E5A37-2D94-4F60-B7A3-51E0C9D86F2B}");
    virtual Variant RichValue(int Index) = 0;
};

// A list row whose rich cell values depend on the kind asked: 1 the cell's hint, 0x8000 the
// element a link cell opens.
class IExRichListItem : public virtual IPriorityListItem {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{2B6F0E4C-8A53-4D17-9C1E-7F3A5D20B864}");
    virtual Variant RichValue(int Index, uint32_t Kind) = 0;
};

// A document with a relation diagram: the line from the document it was made from, related
// elements, the lines to the documents made from it and further documents made from it
// without a line. The lists are new and the caller's; a list may be left null for none.
class IClueElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{1DC4711A-671E-4F3D-9405-D464F6FF9157}");
    // Null when there is no source.
    virtual Ref<IClueLine> Get_SourceLine() = 0;
    virtual HRESULT GetFriends(IProgressTaskCallback* Callback, Ref<IInterfaceList>& Friends) = 0;
    virtual HRESULT GetDestLines(IProgressTaskCallback* Callback, Ref<IInterfaceList>& Lines) = 0;
    virtual HRESULT GetOtherDests(IProgressTaskCallback* Callback, Ref<IInterfaceList>& Dests) = 0;
};

// A list that a chart shows as one series: its points are the elements.
class IChartSeriesElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{392C24BF-EAC0-4EF4-A9C1-67CB0DC33B98}");
    virtual QString Caption() = 0;
    virtual Ref<IInterfaceList> Get_Elements() = 0;
};

// A voucher as lists, links and pages see it.
class IVoucherElement : public virtual IHrefElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{19BEADA7-6086-44C9-ACF1-DD3BEBA78626}");
    virtual QString GetSN() = 0;
    virtual TDateTime GetVrDate() = 0;
    virtual int GetVrStatus() = 0;
    virtual QString GetComments() = 0;
    // The creator from the creation log: empty, the voucher's own EstablishTime and GUID_NULL
    // when there is no log.
    virtual QString Get_InputerName() = 0;
    virtual TDateTime Get_InputTime() = 0;
    virtual TGUID Get_InputerIID() = 0;
    virtual TGUID GetVTypeIID() = 0;
};

// A voucher that can be rechecked now (answered only while its status allows it).
class IRecheckAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{407009EE-6618-4F33-BD47-DCF3B2DCE8F2}");
    // False with the reason when the voucher's own check refuses.
    virtual bool Check_Recheck(QString& Reason) = 0;
    virtual HRESULT Recheck(bool IsSlience) = 0;
};

// The voucher's own recheck, to which its IRecheckAble hands both operations.
class IRecheckAbleAgent : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{4E58613E-0A76-4558-985D-F27512709ABF}");
    virtual bool Check_Recheck(QString& Reason) = 0;
    virtual HRESULT Recheck(bool IsSlience) = 0;
};

// A closed finance period: the month settlement that closed vouchers and stock rows.
class IPeriodElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{8F0073EF-5DCF-4093-BBA1-9B2C0CAA37C2}");
    // Null at either end of the chain of periods.
    virtual Ref<IPeriodElement> Get_PriorPeriod() = 0;
    virtual Ref<IPeriodElement> Get_NextPeriod() = 0;
    virtual QString Get_UserName() = 0;
    // The period's HTML link, shown in front of the foot of a voucher it closed.
    virtual QString Get_LinkHtml() = 0;
    virtual QString Get_ShortCaption() = 0;
    virtual QString Get_YMCaption() = 0;
    virtual Ref<IMonth> Get_Month() = 0;
    virtual TDateTime Get_EstablishTime() = 0;
    virtual TDateTime Get_CloseTime() = 0;
    virtual Currency Get_DepotAmount() = 0;
};

// A voucher of the kinds that a month settlement closes.
class IPeriodVoucherElement : public virtual IVoucherElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{4EF6BF01-C57F-4F79-9F78-093BE9C52BB7}");
    // GUID_NULL and null while the voucher's month is open.
    virtual TGUID Get_PeriodIID() = 0;
    virtual Ref<IPeriodElement> Get_PeriodElement() = 0;
};

// A ware (spare part), with the figures the ware lines show and check. Amounts and quantities
// are exact fixed-point values.
class IWareElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{E3B97FDF-6BC8-4905-8098-19BB7C11CE13}");
    virtual QString Get_SerialCode() = 0; // the ware number
    virtual QString Get_WareName() = 0;
    virtual QString Get_ApplyFor() = 0; // the car models it fits
    virtual QString Get_unitName() = 0;
    virtual Currency Query_StoreNumber() = 0;                       // the stock over all store rooms
    virtual Currency Get_InStandPrice() = 0;                        // the standard purchase price
    virtual Currency Query_MoveInperPrice() = 0;                    // the moving average purchase cost
    virtual Currency Query_PeriodPrice(const TGUID& PeriodIID) = 0; // the cost of a finance period
    virtual Currency Get_OutStandPrice() = 0;                       // the reference sale price

    // The further questions of the ware kind. A ware that cannot answer one gives the neutral
    // value (empty text, 0, no date) as written here; the ware element answers them all.
    virtual int Get_Frequency() { return 0; }
    virtual QString Get_FactorySN() { return {}; }
    virtual QString Get_OtherDeploy() { return {}; }
    virtual QString Get_Manufacturer_Name() { return {}; }
    virtual QString Get_BarCode() { return {}; }
    virtual bool Get_Hided() { return false; }
    virtual Currency Get_AgentPrice() { return {}; }
    // The stock texts: short, one line per store room, and the hint.
    virtual QString QueryStorckNumDesc() { return {}; }
    virtual QString QueryStorckNumListTxt() { return {}; }
    virtual QString QueryStorckNumListHint() { return {}; }
    // The storage position in a store room (memory only until the position dialog writes it).
    virtual QString Get_StockPostion(const TGUID&) { return {}; }
    virtual void Set_StockPostion(const TGUID&, const QString&) {}
    // Forgets the remembered stock and cost figures after stock rows were written.
    virtual HRESULT DoOnStockChange() { return 0; }
    virtual TDateTime Query_LastInTime() { return {}; }
    virtual TDateTime Query_LastInTime(const TGUID&) { return {}; }
    virtual TDateTime Query_FirstInTime(const TGUID&) { return {}; }
    // Received and issued quantities in the date range, in one store room or in all.
    virtual Currency Query_InWareNum(const TBetweenAnd&, const TGUID&) { return {}; }
    virtual Currency Query_OutWareNum(const TBetweenAnd&, const TGUID&) { return {}; }
    virtual Currency Query_InWareNum(const TBetweenAnd&) { return {}; }
    virtual Currency Query_OutWareNum(const TBetweenAnd&) { return {}; }
    virtual Currency Query_StoreNumber(const TGUID&) { return {}; } // the stock of one store room
    virtual Currency Query_periodStoreNumber(const TGUID&) { return {}; }
    virtual Currency Query_periodStoreNumber(const TGUID&, const TGUID&) { return {}; }
    virtual Currency Query_PerfectStoreNumber(const TGUID&) { return {}; }
    virtual int Query_Cyclemonth(const TGUID&) { return 3; }
    // 0 normal, 1 good, 2 high, 3 very high, 4 low, 5 very low, 6 new, 7 slow, 8 dead stock.
    virtual int Query_StockStatus(const TGUID&) { return 0; }
    virtual Currency Query_ForCastOutPerMonth() { return {}; }
    virtual Currency Query_InLastPrice(const TGUID&) { return Get_InStandPrice(); }
    virtual Currency Query_InLastPrice() { return Get_InStandPrice(); }
    virtual Currency Query_InMaxPrice() { return Get_InStandPrice(); }
    virtual Currency Query_InMinPrice() { return Get_InStandPrice(); }
    virtual Currency Query_OutperPrice() { return Get_OutStandPrice(); }
    virtual Currency Query_OutMaxPrice() { return Get_OutStandPrice(); }
    virtual Currency Query_OutMinPrice() { return Get_OutStandPrice(); }
    virtual Currency Query_OutLastPrice() { return Get_OutStandPrice(); }
    virtual Currency Query_OutLastPrice(const TGUID&) { return Get_OutStandPrice(); }
    virtual Currency Query_QuotationPrice(const TGUID&) { return Get_OutStandPrice(); }
};

// The element kinds that the product's account book looks up. Each kind's elements answer its
// interface; the kind's library declares its further operations.
class IOrganElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{FE83A93E-AF9F-474E-8CC4-ABF151DC7449}");
};
class ICustElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{6C421C36-669D-4E96-B23F-B9BB92B0B470}");
    // How the customer's prices are made: 1 retail price x rate, 2 moving cost x rate,
    // 3 wholesale price x rate, any other the last sale price to the customer; the rate is a
    // whole percentage.
    virtual int Get_PriceStyle() { return 0; }
    virtual int Get_PriceRate() { return 100; }
};
class IProviderElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{C4E2A0A5-8B3A-4838-9CDB-C1050C57753F}");
};
class ILinkManElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{F7DE741C-8E70-4880-8484-297BE742BFB3}");
};
class IStoreRoomElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{637E1DCF-0211-43C7-BCD8-0227B32B49C5}");
    // False for a store room the user has disabled.
    virtual bool IsEnabled() = 0;
};
class ICapitalAccountElement : public virtual IHrefElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{997EBAE8-0956-45B3-94EE-18212584BB3F}");
    virtual QString Get_CapitalAccountName() = 0;
};
// The own company of the book: the texts of its company record, empty when not set.
class IMyCompanyElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{BB7FABB7-3904-4805-82D7-15A417C47D7A}");
    // What reads and writes the company.
    virtual Ref<ISynchronizationAble> GetSynchronizationAble() = 0;
    virtual QString Get_CompanyName() = 0;
    virtual QString Get_Phone() = 0;
    virtual QString Get_Fax() = 0;
    virtual QString Get_Address() = 0;
    virtual QString Get_AD() = 0; // the advertising line
    // The book's identity, made at the company's first save.
    virtual TGUID Get_CompanyIID() = 0;
    // The logo: the class name of its picture format and the picture as Base64 text.
    virtual QString Get_ImgClassName() = 0;
    virtual QString Get_ImgB64Data() = 0;
};
// An object that the user edits in its own dialog.
class IEditable : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{4C5A1E37-9B0D-4F62-8E1A-6D2C7B39F0A4}");
    // 0 saved, 1 the dialog ended without saving, E_FAIL after an error (shown to the user).
    virtual HRESULT Edit() = 0;
};
// ---- Folder trees ----
class IFilterAble;

// A node of a folder tree as the tree control reads it: its child folders, what reads them,
// and whether it can be expanded.
class ISimpleFolder : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{12F88397-8FF6-47B5-B9F9-437AF9D76273}");
    virtual Ref<ISynchronizationAble> GetSynchronizationAble() = 0;
    virtual Ref<IInterfaceList> Folders() = 0;
    virtual bool HasChildren() = 0;
};

// One child list of a folder (its child folders or its documents).
class IFolderChildCollection : public virtual ICollection {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{56EEC5ED-C901-4C80-8C21-ACADC4044B6E}");
    virtual bool HasChildren() = 0;
    virtual Ref<ISynchronizationAble> GetSynchronizationAble() = 0;
    // The word filter of the list; null when the list has none.
    virtual Ref<IFilterAble> GetFilterAble() = 0;
};

// A folder of a base-data tree as the selection dialogs and the tree control walk it.
class IFolder : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{E0B5DBF6-4F2E-481C-891B-BEAA3AFA5F64}");
    // Null for the root.
    virtual Ref<IFolder> Get_ParentFolder() = 0;
    // Reads the folder's own row.
    virtual Ref<ISynchronizationAble> GetSynchronizationAble() = 0;
    virtual Ref<IFolderChildCollection> Get_ChildFolders() = 0;
    virtual Ref<IFolderChildCollection> Get_ChildDocuments() = 0;
};

class IAccountBookSyntax;
class IPathFolder;

// An element read and written by SQL on the account book.
class ISqlElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{DEA75D83-6A2E-4081-835C-D59549A58566}");
    virtual Ref<IAccountBookSyntax> GetAccountBookSyntax() = 0;
};

// The SQL side of a folder of a base-data tree: its own row and the statements and row
// conversions of its two child lists. The folder operators work through it alone.
class ISqlPathFolder : public virtual ISqlElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{518E8A24-9A37-4436-B448-20CE9484CA34}");
    virtual QString InsertSQL() = 0;
    virtual QString ReadSql() = 0;
    virtual QString DeleteSql() = 0;
    virtual QString RenameSql(const QString& NewName) = 0;
    virtual QString NewChildFolderSQL(const TGUID& IID, const QString& FolderName) = 0;
    // Stores the columns of a folder row in select order; 0.
    virtual HRESULT LoadVArry(const QList<Variant>& ArrList) = 0;
    virtual QString Get_FolderName() = 0;
    virtual void Set_FolderName(const QString& Value) = 0;
    virtual TGUID GetBtypeIID() = 0;
    virtual Ref<IInterface> D_VarArryToElement(const QList<Variant>& ArrList) = 0;
    virtual Ref<IInterface> D_IIDToElement(const TGUID& IID) = 0;
    virtual QString EnabledChildDocumentCountSql() = 0;
    virtual QString ChildDocumentsSql() = 0;
    virtual QString Get_DocName() = 0;
    virtual Ref<IInterface> F_VarArryToElement(const QList<Variant>& ArrList) = 0;
    virtual Ref<IPathFolder> F_IIDToElement(const TGUID& IID) = 0;
    virtual QString ChildFoldersSql() = 0;
    // The name of the folder kind ("文件夹").
    virtual QString Get_FolderKind() = 0;
};

// A folder tree control as a view of the folders it shows. A folder tells the trees connected
// to it about a folder made, renamed or deleted, so their nodes follow without a new read.
class IFolderTreeView : public virtual IViewer {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{2B7C61E4-93D0-4F5A-8E1B-C4A07D35F9E2}");
    // A node for Child below the node of Parent, unless Parent has no node or Child has one;
    // the view connects itself to Child as a viewer.
    virtual void AddFolderNode(IInterface* Parent, IInterface* Child) = 0;
    virtual void SetFolderNodeText(IInterface* Folder, const QString& Caption) = 0;
    virtual void DeleteFolderNode(IInterface* Folder) = 0;
};

class IWareFolder : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{323EB536-63C8-4078-A031-57680C19EA2A}");
};
class ICustFolder : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{A8363BBB-F84F-48EE-B391-1A6F3EF8DF7B}");
};
class IProviderFolder : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{4950B876-604E-4E52-92DA-77EF85FE5B19}");
};
class ILinkManFolder : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{1C0BE81F-631B-444E-8D4C-4791A2EDF804}");
};

// The product's open account book: the lookups of every element kind by GUID (null for
// GUID_NULL and when there is no such element; never raising for a missing one), the finance
// periods, the ware lines read from their XML text and the login's store rooms.
class IKvAccountBookElement : public virtual IOVAccountBookElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{795405C2-437A-4CFA-A628-263B813657F5}");
    virtual Ref<IPeriodElement> GetPeriodElement(const TGUID& PeriodIID) = 0;
    // The settled period whose month holds the date; null when that month was not settled.
    virtual Ref<IPeriodElement> GetPeriodElementOfDate(TDateTime Date) = 0;
    // The period settled last (greatest EstablishTime); null when there is none.
    virtual Ref<IPeriodElement> Get_CurrentPeriodElement() = 0;
    virtual Ref<IReplyLogItems> QueryReqReplyLogs(IInterface* Element) = 0;
    // Ware lines read from their XML text, with the row class of the kind (the GUID of the
    // voucher interface whose lines they are; any other GUID gives the common lines). The
    // results answer IWareSet and IRowSet.
    virtual Ref<IInterface> NewWareRowset(const QString& Xml, const TGUID& Kind) = 0;
    // The rows of common ware lines read from the text.
    virtual Ref<IInterfaceList> NewCommWareset(const QString& Xml) = 0;
    // As NewWareRowset, carrying the text's hash and the period whose prices it shows.
    virtual Ref<IInterface> NewWareCellset(const QString& Xml, const TGUID& Kind, const TGUID& PeriodIID) = 0;
    // The lines' quantities times the wares' prices in the period.
    virtual Currency Get_WareSetTotal(const QString& Xml, const TGUID& PeriodIID) = 0;
    virtual Ref<IProviderElement> Get_DefaultProvider() = 0;
    virtual Ref<IProviderElement> GetProviderElement(const TGUID& IID) = 0;
    virtual Ref<IStoreRoomElement> GetStoreRoomElement(const TGUID& IID) = 0;
    virtual Ref<ICustElement> GetCustElement(const TGUID& IID) = 0;
    virtual Ref<ILinkManElement> GetLinkManElement(const TGUID& IID) = 0;
    virtual Ref<ICapitalAccountElement> GetCapitalAccountElement(const TGUID& IID) = 0;
    // The folders by GUID; Parent becomes the folder's parent object when it is its parent.
    virtual Ref<ILinkManFolder> Get_LinkManFolder(const TGUID& IID, IInterface* Parent) = 0;
    virtual Ref<IWareFolder> Get_WareFolder(const TGUID& IID, IInterface* Parent) = 0;
    virtual Ref<ICustFolder> Get_CustFolder(const TGUID& IID, IInterface* Parent) = 0;
    virtual Ref<IProviderFolder> Get_ProviderFolder(const TGUID& IID, IInterface* Parent) = 0;
    // The wares by GUID, number and bar code.
    virtual Ref<IWareElement> GetWareElement(const TGUID& IID) = 0;
    // Organ types: 0 customer, 2 provider, 4 store room; any other type gives null.
    virtual Ref<IOrganElement> GetOrganElement(const TGUID& IID, int OrganType) = 0;
    virtual Ref<IWareElement> GetWareBySN(const QString& Text) = 0;
    virtual Ref<IWareElement> GetWareByBarCode(const QString& Text) = 0;
    // Drops the base-data element of the GUID from the lookups' caches once its row was
    // deleted: a later lookup reads the book again (and finds nothing).
    virtual void ForgetElement(const TGUID& IID) = 0;
    // Fills the combo with the store rooms and selects the one of StoreRoomIID; for an unknown
    // GUID the first room is selected and its GUID written back.
    virtual void Init_ElementCombo(QComboBox* Combo, TGUID& StoreRoomIID) = 0;
    virtual Ref<IMyCompanyElement> Get_MyCompanyElement() = 0;
    // A new list of the enabled store rooms.
    virtual Ref<IInterfaceList> Get_StoreRooms() = 0;
};

} // namespace kv
