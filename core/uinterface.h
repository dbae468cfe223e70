// Root interfaces that every element of the program answers: identity (IUniqueObject),
// the column-settings key, the implementing class, the element's texts, and the shared
// interfaces of lists and grid rows, rights items and the logged-in user, reading on demand,
// searching and progress reporting, views and silk, histories, months, pools and idle jobs,
// shortcuts, and the account-book driver with the information element of an opened book.
// Interface methods are non-const, as elements compute and memoise their answers.
#pragma once

#include "core/Currency.h"
#include "core/Interface.h"
#include "core/Variant.h"
#include "core/uTypedef.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <typeinfo>

class QAction;
class QImage;
class QWidget;

namespace kv {

class IColumnsAble;
class IIdleAdviseSink;
class IImageListManager;
class IProgram;
class ISqlAccountBookElement;
class ISqlDataConn;
class TImageList;
struct TBetweenAnd;
struct TGIFMSG;
struct TMSNMSG;

class IUniqueObject : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{D30DAE80-D3F8-41CC-A155-0AEAF6B52E4E}");
    virtual TGUID IID() = 0;
};

class IColumnUniqueElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{CB01B39F-68E1-4385-9C4A-F6AEDC71CBDE}");
    // The key under which column settings of lists of this element are stored.
    virtual QString Get_ColumnUniqueString() = 0;
};

class IParentUniqueElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{3C960385-BD24-4520-B445-6665713EAA7B}");
    virtual const std::type_info& Get_ElementClass() = 0;
};

class IElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{C57EBF15-0310-4F83-9C6D-4D0DD06A24BE}");
    virtual QString Caption() = 0;
    virtual QString Hint() = 0;
    virtual QString TypeName() = 0;
};

// A reference-counted list of interface references, shared between a collection and the
// code that reads it. Items may be null.
class IInterfaceList : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{285DEA8A-B865-11D1-AAA7-00C04FB17A72}");
    virtual int Count() = 0;
    virtual Ref<IInterface> Get(int index) = 0;       // assumes 0 <= index < Count()
    virtual int Add(const Ref<IInterface>& item) = 0; // answers the new item's index
    virtual void Clear() = 0;
};

// Reports the progress of a long operation and asks whether the user wants to stop.
// Tasks nest; every display call answers 1 when no task is open. User-interface thread only.
class IProgressTaskCallback : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{175445DD-C619-4282-BA33-9AB22DA3C1DC}");
    virtual int BeginTask(const QString& name) = 0;
    virtual int BeginStepTask(const QString& name, int stepCount) = 0;
    virtual int ShowPosition(const QString& text, uint32_t elapsedMs, int percent) = 0;
    virtual int ShowMarquee(const QString& text, uint32_t elapsedMs) = 0;
    virtual int ShowText(const QString& text) = 0;
    virtual bool QueryStoped() = 0;
    virtual bool IsReady() = 0;
    virtual void EndTask() = 0;
};

// Opens a task on the callback (when there is one) and ends it on every way out of the scope.
class TTaskScope {
public:
    TTaskScope(IProgressTaskCallback* callback, const QString& name) : FCallback(callback) {
        if (FCallback) FCallback->BeginTask(name);
    }
    ~TTaskScope() {
        if (FCallback) FCallback->EndTask();
    }
    TTaskScope(const TTaskScope&) = delete;
    TTaskScope& operator=(const TTaskScope&) = delete;

private:
    IProgressTaskCallback* FCallback;
};

// Reading (direction 0) or writing (direction 1) of an element or list on demand.
// Status: 0 never read, 1 read and current, 2 marked stale, 4 reading.
class ISynchronizationAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{91DC0C0D-8B49-4948-BC9B-AC71ACACEA35}");
    virtual HRESULT Synchronization(int Direction, IProgressTaskCallback* PtaskCB) = 0;
    virtual int Get_Synstatus() = 0;
    virtual void Set_SynStatus(int Value) = 0;
    // True when the stored data changed since the last read.
    virtual bool QueryIsDirty() = 0;
};

class ICollection : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{4F6E5FE4-B037-4F15-A9DE-F595B61BE0CF}");
    virtual Ref<IInterfaceList> Get_Elements() = 0;
};

// An element with an amount that a list's total adds up.
class ISumAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{4A1EF7B3-EF2F-40F7-A3C8-CD5ADB46535B}");
    virtual Currency GetSum() = 0;
};

// One row of an editable grid; column indexes start at 0. Style words use the cell-value
// style bits of the controls.
class IRow : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{39CA6F78-C168-4BED-B68B-8FF8E4C0648E}");
    virtual QString Caption() = 0;
    virtual int Get_ColumnCount() = 0;
    virtual QString Get_ColumnCaption(int Index) = 0;
    virtual uint32_t Get_ColumnStyle(int Index) = 0;
    virtual Variant Get_ColumnRichValue(int Index) = 0;
    virtual Variant Get_ColumnValue(int Index) = 0;
    virtual void Set_ColumnValue(int Index, const Variant& Value) = 0;
    virtual bool QueryIsAssigned() = 0;  // the row holds an element
    // Whether the row is valid; when it is not, Col is the column to correct and Info says
    // why (both untouched otherwise).
    virtual bool QueryIsIntegrity(int& Col, QString& Info) = 0;
    virtual void Clear() = 0;            // empties the row's values
};

// The rows behind an editable grid.
class IRowCollection : public virtual ICollection {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{CB450F8D-CA10-42B2-9A46-6491BDF19562}");
    // A new empty row; null when the collection takes no new rows.
    virtual Ref<IRow> CreateNewRow() = 0;
    // Writes the listed elements over the rows from Index on (paste).
    virtual HRESULT OverwriteAfter(int Index, IInterfaceList* List) = 0;
};

class ICellsetFunc;

// A table of cells, rows by visible columns, with values, rich values and style words
// (core/velm.ECS.h); grids, lists, HTML and exports read it. A row past the end answers
// an empty text-styled value.
class ICellSet : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{4D1113E4-C416-49C4-AFC4-01E1BC17C389}");
    virtual QString Caption() = 0;
    // The row elements: element i is data row i.
    virtual Ref<IInterfaceList> Get_Elements() = 0;
    // May raise for a bad cell; callers catch it.
    virtual Variant CellSet_Get_CellValue(int VisibleColumn, int Row) = 0;
    // Kinds: 0x1 comment, 0x100 the values of a multi-line cell, 0x200 the action object of
    // a button cell, 0x4000 the cell's HTML, 0x8000 the link target.
    virtual Variant Cellset_Get_RichValue(int VisibleColumn, int Row, uint32_t Kind) = 0;
    virtual uint32_t Cellset_Get_CellStyle(int VisibleColumn, int Row) = 0;
    virtual Ref<ICellsetFunc> GetFunc() = 0;
    virtual Ref<IColumnsAble> GetColumnsAble() = 0;
};

// The context menu of an object, asked with the GUID of the asking view's interface. The
// items are new and owned by the caller; 0 when there is a menu to show.
class IContextMenuAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{E60C7C5A-EA88-4912-BEA1-012D37CE28EF}");
    virtual HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) = 0;
};

enum TUpDownDirection { updNone, updUp, updDown };

using TCellColumns = QList<TCellColumn>;

// The column model of a cellset.
class IColumnsAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{C303DE23-C755-496A-AD43-71F534C53411}");
    virtual QString Get_ColumnModeCaption() = 0;
    // All columns in display order, hidden ones included (copies both ways).
    virtual TCellColumns Get_AllCellCounms() = 0;
    virtual void Set_AllCellCounms(const TCellColumns& Columns) = 0;
    // By index into the column array; out of range reads false and writes nothing.
    virtual bool Get_ColumnVisible(int Index) = 0;
    virtual void Set_ColumnVisible(int Index, bool Visible) = 0;
    virtual int Get_SortIndex() = 0; // absolute
    // The visible position of the sort column; -1 when it is hidden or there is none.
    virtual int GetVisibleSortIndex() = 0;
    // A header click: the same column again flips the direction, another starts ascending.
    virtual void SetVisibleSortIndex(int VisibleIndex) = 0;
    virtual TUpDownDirection GetSortDirection() = 0;
    // Absolute indexes of the clicked columns, most recent first.
    virtual QList<int> Get_SortSequence() = 0;
    virtual int Get_DefaultSumColumnIndex() = 0; // absolute; -1 none
    virtual void Set_DefaultSumColumnIndex(int Index) = 0;
    virtual QString GetSumCaption() = 0;
    virtual HRESULT IniTCellColumnsWithDefault() = 0;
    virtual HRESULT IniTCellColumnsWithSaved() = 0;
    // Once: the saved layout, else the default one.
    virtual HRESULT IniTCellColumns() = 0;
    virtual int ClearCellColumnsOption() = 0;
    virtual void ShowAll() = 0;
    // The column menu; the items are new and the caller's.
    virtual HRESULT Init(QList<QAction*>& Items) = 0;
    virtual Ref<IContextMenuAble> Get_ContextMenuAble() = 0;
    virtual Ref<ISynchronizationAble> GetSynchronizationAble() = 0;
    // The column design dialog: 0 accepted, 1 cancelled.
    virtual int DesignColumns() = 0;
    virtual int Get_VisibleCount() = 0;
    virtual QString Get_VisibleCaption(int VisibleIndex) = 0;
    virtual QString Get_SaveKey() = 0;
    // The absolute index of the column at a visible position; 0 when none is there.
    virtual int Get_AbsolteCounmIndex(int VisibleIndex) = 0;
};

// A row that explains its cells.
class IHintRow : public virtual IRow {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{6A0F3C52-1D4E-4B8A-9E57-2C8B1F0D7A31}");
    virtual QString GetHint(int Column) = 0;
};

// A row that colours its cells ($00BBGGRR).
class IColorRow : public virtual IRow {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{0B7D95E4-58A2-4C6F-8D13-7E4A2F96C0B8}");
    virtual uint32_t GetColor(int Column) = 0;
};

// An element shown as a row of a list: its columns with captions, values, default visibility
// (priority 0 shown, any other hidden until the user shows it) and style words.
class IPriorityListItem : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{3D99E47A-07E9-4824-A1DB-4A45E103A9F0}");
    virtual int ColumnCount() = 0;
    virtual QString Columns(int Index) = 0;
    virtual Variant Values(int Index) = 0;
    virtual int ColumnsPriority(int Index) = 0;
    virtual uint32_t ColumnStyle(int Index) = 0;
};

// An editable row collection seen as a table, 0-based columns and rows; an index outside
// 0..count-1 means that there is no such row. Column facts come from the first row.
class IRowSet : public virtual ICollection {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{0EDDB195-476A-4BB6-8AFF-133585E705F0}");
    // Lets the user choose elements for new rows; null when cancelled.
    virtual Ref<IInterfaceList> SelectNewElements(IInterface* Source, const QString& SearchText) = 0;
    // A new progress callback shown in its own window; null where none is offered.
    virtual Ref<IProgressTaskCallback> NewProgressCallback() = 0;
    virtual int Get_ColumnCount() = 0;
    virtual QString Get_ColumnCaption(int Index) = 0;
    // The sum over all rows of a summed numeric column; Unassigned for 0 and other columns.
    virtual Variant Get_ColumnSum(int Index) = 0;
    virtual uint32_t Get_ColumnStyle(int Index) = 0;
    virtual Variant Get_CellValue(int Column, int Row) = 0;
    virtual Variant Get_CellRichValue(int Column, int Row) = 0;
    virtual void Set_CellValue(int Column, int Row, const Variant& Value) = 0;
    virtual uint32_t Get_CellStyle(int Column, int Row) = 0;
    virtual QString Get_CellHint(int Column, int Row) = 0;
    virtual Ref<IRow> Get_Row(int Index) = 0;
    virtual Ref<IRow> NewRow() = 0;
    // Inserted at Index, appended when Index is out of range; null where rows cannot be added.
    virtual Ref<IRow> InsertRow(int Index) = 0;
    virtual HRESULT OverwriteAfter(int Index, IInterfaceList* List) = 0;
};

// A rights item: one kind of element (its GUID is the kind's) with its operations in bit
// order and the granted ones as a mask, bit i for operation i.
class IAuthorityELement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{4DF6092F-B5B5-4B45-9281-A1B0AAA5A3CA}");
    virtual int32_t Get_Ops() = 0;
    virtual void Set_Ops(int32_t Value) = 0; // stored as given, bits beyond the operations kept
    virtual QStringList Get_OpStrings() = 0;
    // Whether the user reaches the kind's elements at the top level of the account book.
    virtual bool IsUsed() = 0;
    virtual QString Catalog() = 0;
};

// The logged-in user of an open account book. Every rights test of the program ends in its
// HasPower: an operation is refused only when the kind has a rights item, the operation is
// one of the item's operations and its bit is not granted; a negative operation is refused.
class IAccountElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{53C75852-5B76-4473-A923-CC670E85BF62}");
    virtual QString Get_UserName() = 0; // the login name
    virtual QString Caption() = 0;      // the login name
    virtual TGUID Get_LinkManIID() = 0;
    virtual QString Get_NikeName() = 0; // the display name; the login name when it has none
    virtual int Get_Status() = 0;
    // A new list of the user's rights items, the last item first.
    virtual Ref<IInterfaceList> Get_AuthorityElements() = 0;
    virtual bool HasViewPower(const TGUID& IID) = 0; // HasPower(IID, 1)
    virtual bool HasPower(const TGUID& IID, int Op) = 0;
    // True when the first item of the kind grants anything (mask > 0).
    virtual bool GetOPs(const TGUID& IID) = 0;
    virtual HRESULT ChangePassword() = 0;
    virtual bool IsActive() = 0;
    // False and Text untouched when the user has no reserved notice.
    virtual bool Get_Reserved(QString& Text) = 0;
};

// A kind of voucher that can be searched by serial number.
class IVSearchAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{CF681636-E1A1-48D3-AE2D-4B1A95DEE874}");
    virtual QString Caption() = 0;
    // Answers in `result` a collection of the vouchers whose number is Sn (or contains it,
    // with bPartEqual), already read.
    virtual HRESULT SearchBySN(const QString& Sn, bool bPartEqual, Ref<IInterface>& result,
                               IProgressTaskCallback* PtaskCB) = 0;
};

// The manager of a kind that enters new elements of it.
class INewable : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{B288A9C8-F7C5-47E9-807A-980A882DE867}");
    // The new-element dialog loop: the element, a list of several, or null; shows nothing.
    virtual Ref<IInterface> NewElement() = 0;
    // The name of the kind, as the "new" commands show it.
    virtual QString Get_NewCaption() = 0;
};

// An element that a view page can show: its view kind (ViewBy code) and its data.
class IViewElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{ACFD3739-1250-4BD9-A678-9E67C2B61052}");
    // What brings the element's data up to date; null when there is nothing to read.
    virtual Ref<ISynchronizationAble> GetSynchronizationAble() = 0;
    virtual int ViewBy() = 0;
    virtual Variant Data() = 0;
};

// A view element that fills the navigation bar above its page.
class IViewElement2 : public virtual IViewElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{52886C2B-FF98-4030-989D-AFD87E8A321C}");
    // Appends one shortcut or text element per entry of the bar; 1 when made.
    virtual int Init_NavBars(IInterfaceList* Navlinks) = 0;
};

// A view derived from another by a filter: the filter's text and the element it came from.
class ICauseElement : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{0ECB37CE-88AA-4837-AAF8-5F7AD65DBDCE}");
    virtual QString Get_FilterStr() = 0;
    virtual Ref<IInterface> Get_NavtiveElement() = 0;
};

// An element that asks the user for parameters before it gives the element to show.
class IUIParamElement : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{70ED04D9-0AED-4AA3-9E44-A48150E665C3}");
    // 0 when the user chose, 1 when cancelled (nothing changed).
    virtual int ShowParamDialog() = 0;
    // The element of the last choice; Element is left as it is when there is none.
    virtual HRESULT Get_ResultElement(Ref<IInterface>& Element) = 0;
};

// A list row that the map places by region.
class IMapValueRow : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{E221AE2F-7F1D-4174-9BD4-44F8BA803208}");
    // An ID-card number or an administrative-division code.
    virtual QString Get_IDCard() = 0;
};

// A list row with values that the analysis views sum.
class IAreaValueRow : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{B4B5BAAF-616C-4C30-AA33-EBB09B39DBFE}");
    virtual int Get_ValueCount() = 0;
    virtual QString Get_ValueCaption(int Index) = 0;
    virtual Variant Get_Value(int Index) = 0;
    virtual double Get_FloatValue(int Index) = 0;
};

// A row of the analysis views: its values and the keys it is grouped by.
class IPivotValueRow : public virtual IAreaValueRow {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{08149D34-B891-43FB-9A71-A9FE4AAA1DDC}");
    virtual int Get_KeyCount() = 0;
    virtual QString Get_KeyLabel(int Index) = 0;
    virtual QString Get_KeyValue(int Index) = 0;
};

// A row of the analysis views that names the aggregate of each value column ("sum", "avg",
// "ratio(a,b)", "nopower" and so on).
class ICatalogValueRow : public virtual IAreaValueRow {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{68D63911-B6F9-45A7-864C-224B496E6CBB}");
    virtual QString Get_ValueExpression(int Index) = 0;
};

// A row of the analysis views placed on the time line by its date.
class ITimeLineValueRow : public virtual IAreaValueRow {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{7A04D54D-2C05-43A0-B9B6-C75A0A7B9459}");
    virtual TDateTime Get_DateValue() = 0;
};

// The program's option store: per-user settings in the registry and the option file,
// read and written on every call so that all windows of the program share them.
class IProgramOption : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{68565B7C-F467-4DAA-B7C5-2E71F9EB21F4}");
    virtual QString Get_DefaultUNC() = 0;
    virtual void Set_DefaultUNC(const QString& Value) = 0;
    // The address this run was started with (given on the command line), kept for the run
    // alone and never written: the book options show it until they store a default.
    virtual QString Get_StartUNC() = 0;
    virtual void Set_StartUNC(const QString& Value) = 0;
    // The registered account-book addresses in file order, one per line (CR LF).
    virtual QString Get_UNCList() = 0;
    virtual bool GetUNCInfo(const QString& UNC, TUNCINFO& Info) = 0;
    virtual void AddUNC(const TUNCINFO& Info) = 0;
    virtual void DeleteUNC(const QString& UNC) = 0;
    virtual bool GetAutoSNRule(const QString& RuleName, QString& SNPre, int& RuleStyle) = 0;
    virtual void SetAutoSNRule(const QString& RuleName, const QString& SNPre, int RuleStyle) = 0;
    virtual void Set_LoginUserName(const QString& Value) = 0;
    virtual QString Get_LoginUserName() = 0;
    virtual bool Get_BackUpgrade() = 0;
    virtual void Set_BackUpgrade(bool Value) = 0;
    virtual Currency Get_NotifiedVersion() = 0;
    virtual void Set_NotifiedVersion(Currency Value) = 0;
    virtual bool GetMainFormPosition(bool& IsMax, TRect& Bounds) = 0;
    virtual bool SetMainFormPosition(bool IsMax, const TRect& Bounds) = 0;
    virtual bool GetTaskBarState(int& Width, bool& IsHide) = 0;
    virtual bool SetTaskBarState(int Width, bool IsHide) = 0;
    virtual QString Get_UpdateServer() = 0;
    virtual void Set_UpdateServer(const QString& Value) = 0;
    virtual int DeleteColumnOption(const QString& Name) = 0;
    virtual bool GetColumnOption(const QString& Name, QString& Value) = 0;
    virtual void SetColumnOption(const QString& Name, const QString& Value) = 0;
    virtual bool GetHoldParam(const QString& Name, int& Value) = 0;
    virtual void SetHoldParam(const QString& Name, int Value) = 0;
    virtual QString GetPrintTitle(const QString& Name) = 0;
    virtual void SetPrintTitle(const QString& Name, const QString& Title) = 0;
    virtual QString Get_HomePage() = 0;
    virtual void Set_HomePage(const QString& Value) = 0;
    virtual int Get_CurrentSearchPageIndex() = 0;
    virtual void Set_CurrentSearchPageIndex(int Value) = 0;
    // Millimetres: left, top, right, bottom.
    virtual bool GetPageMarginMM(QMargins& Margin) = 0;
    virtual bool SetPageMarginMM(const QMargins& Margin) = 0;
    virtual int Get_CurrentPageIndex() = 0;
    virtual void Set_CurrentPageIndex(int Value) = 0;
    virtual QString Get_BackPath() = 0;
    virtual void Set_BackPath(const QString& Value) = 0;
    virtual int Get_DefaultMapIndex() = 0;
    virtual void Set_DefaultMapIndex(int Value) = 0;
};

// An element of a kind: its type GUID and its kind number (a voucher's status, for example).
class ITypedElement : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{97343889-501C-46C0-9DAC-6745BB3F61E9}");
    virtual TGUID Get_TypeIID() = 0;
    virtual int Get_TypeKind() = 0;
};

// An object that carries the hash of the text it stands for.
class IHashObject : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{1F8677F8-A64E-4667-A687-B39C8411241D}");
    virtual int32_t Get_HashValue() = 0;
};

// An opened account book before login: its identity rows, its users and its address.
// Caption is the book's name, TypeName "帐套信息".
class IAccountBookInfoElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{66411E16-E2F4-431D-9488-E1760E109F0E}");
    // The book's type (GUID_NULL when it has none) and its own GUID.
    virtual TGUID Get_AccountBookTypeIID() = 0;
    virtual TGUID Get_AccountBookIID() = 0;
    virtual QString Get_AccountBookName() = 0;
    virtual QString Get_AccountBookVersion() = 0;
    virtual QString Get_AccountBookInformation() = 0;
    virtual int Get_AccountBookNum() = 0;
    // Replaces List with the names of the users who may log in, in name order; answers the
    // read's result code.
    virtual HRESULT Get_UserList(QStringList& List) = 0;
    // Opens a user session where the book keeps them; false when refused.
    virtual bool TryOpenSession(const QString& UserName, const QString& PassWord, QString& SessionID) = 0;
    virtual QString Get_UNC() = 0;
};

// An element that stands for another one (a registered account book, a link of a navigation
// bar, a report row standing for its ware).
class IShortCutElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{0BE29FAA-CF1C-405B-A516-51EC901635E4}");
    // The element it stands for, looked up now; null when it cannot be had.
    virtual Ref<IInterface> QueryLinkElement() = 0;
};

// A row made from another element: the dotted path of the element it came from.
class ILinkElement : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{3C0F6E8B-52D4-4A9E-8B71-6E2D95A4C0F7}");
    virtual QString ComeFrom() = 0;
};

// A caption-only item of a navigation list (the page being shown, among the links).
class ITextElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{EE46F1F2-E37C-48BF-9EE7-0C05C05B2C6F}");
};

// An element named by an account-book address.
class IUNCElement : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{BF2813E0-0D0D-44DA-AA54-C5ABEE7BC6DE}");
    virtual QString Get_UNC() = 0;
};

// The account-book driver: the program's gateway to account books. It turns an address into
// the information element of the opened book, runs the login dialog and opens the book for
// a user; only the MD5 digest of a password travels beyond it.
class IUncDriver : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{CC4D0434-A588-44C4-90A7-D73DE832E622}");
    // Shows the account-book properties dialog; 0.
    virtual int ShowOption() = 0;
    // The login dialog, showing Info when given and UserName preset. On success Info is the
    // chosen book, AccountBook the book opened for the user, Account the user and UserName
    // his name; otherwise Account (and AccountBook) are null.
    virtual void Login(Ref<IAccountBookInfoElement>& Info, Ref<ISqlAccountBookElement>& AccountBook,
                       Ref<IAccountElement>& Account, QString& UserName) = 0;
    // Whether the opened book belongs to this program (its type GUID).
    virtual bool IsMyAccountBookType(IAccountBookInfoElement* Info) = 0;
    // The information element of the book at the address, opened under the callback; null,
    // with the reason in ErrorText (empty when the user stopped), when it cannot be had.
    virtual Ref<IAccountBookInfoElement> OpenUNC(const QString& UNC, IProgressTaskCallback* PtaskCB,
                                                 QString& ErrorText) = 0;
    // Opens the book for a user: true with the account-book element bound to its data
    // connection; false when the book is not of this program or refuses the session. The
    // password itself is checked later, by the book's LoginUser.
    virtual bool OpenAccountBook(IAccountBookInfoElement* Info, const QString& UserName,
                                 Ref<ISqlAccountBookElement>& AccountBook, const QString& PassWord) = 0;
};

// The main window of the open account book, as the program object knows it.
class IAccountBookWindow : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{8D7F3EE7-D7DF-40CA-BCE6-C702D0E712C3}");
    // The open account book, null when none is open.
    virtual Ref<IInterface> Get_ActiveAccountBookElement() = 0;
    // The element the user is on: the focused row of the current page, else the current
    // element of the navigation history; null when there is none.
    virtual Ref<IInterface> Get_CurrentElement() { return {}; }
};

// Finds the icon of an element in the program's list of element icons.
class IImageListManager : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{BAD6137A-ED5B-468B-BCE9-B5AEFA3E1564}");
    // The list, made on the first call and kept by the manager.
    virtual TImageList* Get_ImageList() = 0;
    // The icon's index in the list; -1 for no icon.
    virtual int GetImageIndex(IInterface* Element) = 0;
};

// The program object: one per process (GetProgram()). What every part of the system needs
// of "the program": its constants, data folder and options, the account-book driver, the
// resource library, factories, progress callbacks, dialogs and the upgrade queries.
class IProgram : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{54F7CD9D-FE78-44A3-ABB9-9E135C4D57DE}");
    virtual bool IsMyFileExt(const QString& FileName) = 0;
    virtual QString Get_QQGroupCode() = 0;
    virtual QString Get_DataPath() = 0;
    virtual bool HasNewVersion() = 0;
    virtual Ref<IUncDriver> Get_UncDriver() = 0;
    // An open data connection for the address in Conn; false, with Conn untouched, when none
    // could be made.
    virtual bool UNCToDataConn(const QString& UNC, IProgressTaskCallback* PtaskCB,
                               Ref<ISqlDataConn>& Conn) = 0;
    virtual Ref<IInterfaceList> Get_RecentAccountBooks() = 0;
    virtual bool ShowPopup(const TMSNMSG& Msg) = 0;
    virtual bool ShowGifPopup(const TGIFMSG& Msg) = 0;
    virtual int PageSetupDialog(TPrintPaperInfo& PaperInfo) = 0;
    virtual Ref<IInterface> SelectElement(IInterface* Container, const QString& SearchText) = 0;
    virtual Ref<IInterfaceList> SelectElements(IInterface* Container, const QString& SearchText) = 0;
    virtual Ref<IInterfaceList> NewInterfaceList() = 0;
    virtual Ref<IInterface> NewSelectedRange(const QString& FilterStr, IInterface* NativeElement,
                                             IColumnsAble* Columns, IInterfaceList* Detail) = 0;
    virtual Ref<IInterface> NewSelectedRangeOfDetail(IInterfaceList* Detail, IColumnsAble* Columns) = 0;
    virtual Ref<IInterface> NewFilterViewByGridViewCollection(const QString& Title, IInterfaceList* Detail,
                                                              IColumnsAble* Columns) = 0;
    virtual Ref<IInterface> NewFilterViewByGridViewCollection2(const QString& FilterStr,
                                                               IInterface* NativeElement,
                                                               IColumnsAble* Columns,
                                                               IInterfaceList* Detail) = 0;
    virtual Ref<IInterface> NewFilterByCellViewCollection(const QString& Title, IInterfaceList* Detail,
                                                          IColumnsAble* Columns) = 0;
    virtual Ref<IInterface> NewFilterByCellViewCollection2(const QString& FilterStr,
                                                           IInterface* NativeElement, IColumnsAble* Columns,
                                                           IInterfaceList* Detail) = 0;
    virtual Ref<IImageListManager> QueryImageListManager() = 0;
    virtual Ref<IImageListManager> Get_ImageListManager() = 0;
    virtual int SaveDefaultPaperInfo(const TPrintPaperInfo& PaperInfo) = 0;
    virtual int LoadDefaultPaperInfo(TPrintPaperInfo& PaperInfo) = 0;
    virtual Ref<IProgressTaskCallback> NewWindowProgressCallback() = 0;
    // Drawn in the control; stops when StopFun answers true.
    virtual Ref<IProgressTaskCallback> NewControlProgressCallback(QWidget* ParentControl,
                                                                  std::function<bool()> StopFun) = 0;
    virtual QString Get_CustUpgradeQueryURL() = 0;
    virtual QString Get_BackUpgradeQueryURL() = 0;
    virtual QString Get_JokeURL() = 0;
    virtual int AddIdleSink(IIdleAdviseSink* Sink) = 0;
    virtual int RemoveIdleSink(IIdleAdviseSink* Sink) = 0;
    virtual QString Get_RegPath() = 0;
    virtual QString Get_UIDLLName() = 0;
    virtual QString LoadResText(const QString& Name) = 0;
    virtual QImage LoadResBitmap(const QString& Name) = 0; // a null image when missing
    virtual QString Get_ProgramName() = 0;
    virtual QString Get_TxtVersion() = 0;
    virtual Currency Get_VersionNum() = 0;
    virtual TGUID Get_ProgramIID() = 0;
    virtual QString Get_AD() = 0;
    virtual QString Get_ComputerCode() = 0;
    virtual bool SameElementCode(const QString& Code, IInterface* Element) = 0;
    virtual int ShowAbout() = 0;
    virtual void OpenUpgradeLog() = 0;
    virtual int ChooseAccountBook() = 0;
    virtual int DoUpgrade() = 0;
    virtual Ref<IAccountBookWindow> GetAccountBookWindow() = 0;
    virtual void SetAccountBookWindow(IAccountBookWindow* Window) = 0;
    virtual Ref<IProgramOption> Get_Option() = 0;
};

// A document: an element with a page of its own.
class IDoc : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{67E8BDE3-DA34-4CE3-A6E9-D4C3258D13B3}");
    virtual QString Content() = 0; // the page's HTML text
};

// An element that the quick filter of a list tests.
class IFilterObject : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{297B9681-63CC-49C2-813D-D06DF11A006D}");
    // True when the typed text finds the element (an empty text finds every element).
    virtual bool QueryMatchText(const QString& SubText) = 0;
    // True when the element passes the value test of a list's value filter.
    virtual bool QueryMatchValue(const Variant& Value) = 0;
};

// A base-data row with its status: 0 in use, -1 disabled.
class IBaseElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{29C9EDAB-CEC3-4ED9-80AE-2FC1041F20DF}");
    virtual int GetStatus() = 0;
};

// An element addressed by a link text of its own.
class IHrefElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{0BE418F6-56C2-4D4D-B098-579B29A09CC6}");
    virtual QString Href() = 0;
    virtual QString imgsrc() = 0;
    virtual QString Get_HrefText() = 0;
};

// An object that shows itself as HTML (a list as its table or its documents' pages).
class IHtmlAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{E450E59C-E23E-44CD-AA02-76E11FE56C91}");
    // 0 done, 1 stopped by the user (Text holds what was made).
    virtual HRESULT HtmlValue(IProgressTaskCallback* Callback, QString& Text) = 0;
};

// Marks an element to be read again before it is next shown.
class IDisActiveAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{BFD9B763-407E-43D0-A7BF-3C07073B43E3}");
    virtual int DisActive() = 0;
};

// A view that shows an element and redraws itself from it.
class IViewer : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{4EB683E9-CBDA-496F-97AF-170930A6856A}");
    virtual void RefreshUI() = 0;
};

// The cell view of a list.
class ICellView : public virtual IViewer {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{E6B57571-131A-4964-B88C-4256B6305D72}");
    // Rebuilds the list columns from the shown cell set's column model, without saved widths.
    virtual void ReloadColumns() = 0;
    // The element's position among the shown rows; -1 when it is not shown.
    virtual int IndexOfRow(IInterface* element) = 0;
    // Removes the list item at that row at once when the control has a window; answers 0.
    virtual int SendViewMessage(int row) = 0;
};

// The grid view of a cellset.
class IGridView : public virtual IViewer {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{3A57C97C-85D7-45A5-9371-3689BBA9374D}");
    // Sets the columns up again from the column model, measuring them when IgnoreSavedWidths
    // is set or no remembered widths fit.
    virtual void ReloadColumns(bool IgnoreSavedWidths) = 0;
};

// A view that shows an element and can show it again from fresh data.
class INativeViewer : public virtual IViewer {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{5A7D3E19-C6B2-48F4-A01E-9D2F7B64C853}");
    virtual void ReLoadNavtive() = 0;
};

// The HTML view page.
class IHtmlView : public virtual INativeViewer {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{B3E90C5D-1F47-4A2E-8D6B-7C05E2A19F34}");
    // Shows the HTML text in place of the current content; 0.
    virtual int LoadInnerHtml(const QString& InnerHtml) = 0;
};

// The print preview page; ReLoadNavtive draws the shown element's pages again.
class IPreviewView : public virtual INativeViewer {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{E41B7F02-9A6C-4D83-B5E8-0C3D6F29A71E}");
};

using TViewerProc = std::function<void(IViewer* viewer)>;

// The views of an element or frame. Views and linked frames are held by plain pointer.
class IUISilk : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{16FBE89A-4BCC-47F1-BB25-BB464D79A779}");
    virtual void LinkFrameUiSilk(IUISilk* silk) = 0;
    virtual void ConnectView(IViewer* viewer) = 0;
    virtual void DisConnectView(IViewer* viewer) = 0;
    virtual void RefreshUI() = 0;
    virtual void DoForInUI(const TViewerProc& proc) = 0;
};

// A list or folder that holds elements and drops one when the element leaves it.
class ITeam : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{F6A6C832-9F2F-4EE1-A0BA-387C59C03B38}");
    virtual void RemoveElement(IInterface* element) = 0;
};

// The teams of an element. Teams are held by plain pointer.
class ITeamSilk : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{1BCED87F-41AD-48F3-A4B2-EBAB3B20D852}");
    virtual void RegTeam(ITeam* team) = 0;
    virtual void LeaveandRefreshTeamsView() = 0;
};

class IMonth : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{53F09250-FBD0-46FD-884D-D9BD0963B63D}");
    virtual int Get_Year() = 0;
    virtual int Get_Month() = 0;
    virtual QString Caption() = 0;
    virtual TBetweenAnd GetRange() = 0;
    virtual Ref<IMonth> IncMonth(int n) = 0;
    virtual bool IsSame(int year, int month) = 0;
};

class IRoute;
using TRouteEvent = std::function<void(IRoute* Sender)>;

// A back-and-forward navigation history of elements.
class IRoute : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{374272E2-ECA4-4751-AD0C-83A0F1DF1383}");
    virtual bool IsFirst() = 0;
    virtual bool IsLast() = 0;
    virtual void Remove(IInterface* element) = 0;
    virtual void Clear() = 0;
    // The entry n steps back or forward, null beyond the ends; with move set it becomes current.
    virtual Ref<IInterface> Back(int n, bool move) = 0;
    virtual Ref<IInterface> Forward(int n, bool move) = 0;
    virtual Ref<IInterface> GoLast() = 0;
    virtual Ref<IInterface> Current() = 0;
    virtual void Push(const Ref<IInterface>& element) = 0;
    virtual void DisActiveByHref(const QString& href) = 0;
    virtual void DisActiveAll() = 0;
    virtual void DisActiveByIID(const TGUID& iid) = 0;
    virtual Ref<IRoute> SetOnCurrentChanged(TRouteEvent handler) = 0;
    virtual Ref<IRoute> SetOnBeforeCurrentChange(TRouteEvent handler) = 0;
    // New menu items (owned by the caller) that move to the entries before or after the
    // current one; answer true when there is none.
    virtual bool BackMenuItems(QList<QAction*>& items) = 0;
    virtual bool ForwardMenuItems(QList<QAction*>& items) = 0;
};

// A window that shows elements one at a time: the main window of an account book.
class IViewWindow : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{D5C82697-A660-4A23-8749-9953E2686ECC}");
    // The history of the shown elements; pushing an element shows it.
    virtual Ref<IRoute> Get_Route() = 0;
    // The history of the focused elements; null when there is none.
    virtual Ref<IRoute> Get_FocusElements() = 0;
    // Shows the current element again from fresh data.
    virtual void RefreshView() = 0;
    // The program the window belongs to; null: the process's program object.
    virtual Ref<IProgram> Get_OwnerProgram() { return {}; }
    // The window's progress display (the window itself when it reports progress).
    virtual Ref<IProgressTaskCallback> Get_ProgressTaskCallback() {
        return Ref<IProgressTaskCallback>(dynamic_cast<IProgressTaskCallback*>(this));
    }
    // The first panel of the status bar.
    virtual void ShowStatusText(const QString& Text) { Q_UNUSED(Text); }
    // The summary panel of the status bar; the whole text goes there, "|" included.
    virtual void ShowStatusSummary(const QString& Text) { Q_UNUSED(Text); }
    // Shows the route's current element again on the page of its view kind; 0.
    virtual int ViewCurrent() { return 1; }
    // Opens any element the way the window opens it (short-cut, parameter element, action,
    // view element); 0 when something was opened or run successfully, else 1.
    virtual int TouchUnknown(IInterface* Obj) {
        Q_UNUSED(Obj);
        return 1;
    }
};

// Elements kept by GUID.
class IBuffPool : public virtual ICollection {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{D979ED65-0B1C-4B28-9A23-84C7673A1B29}");
    virtual Ref<IInterface> FindByIID(const TGUID& iid) = 0;
};

// An idle-time job: a step machine that the program's idle scheduler runs one step at a time.
class IIdleAdviseSink : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{56F95F11-624B-43D2-9196-1DEABBBAF44E}");
    virtual void RunStep() = 0;
    virtual QString Get_StepCaption() = 0;
    virtual uint32_t Get_IdleFrom() = 0; // tick count at the start of the last step, 0 before it
    virtual uint32_t Get_IdleToo() = 0;  // tick count at its end
    virtual int Get_IdleLevel() = 0;
    virtual bool IsDisabled() = 0;
};

} // namespace kv
