// Lists read from the account book by one query, one element per row: the bare SQL list, the
// SQL list collection with its cheap change test, the readable collection that keeps its
// element objects across re-reads, and the generic collections of a voucher or base-data class
// with their "new" command. A list says which rows to read and how a row becomes an element;
// reading, progress, re-reading and the change test are done here.
#pragma once

#include "accountbook/Velm.Power.h"
#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.Silk.h"
#include "elements/Sql.DbListItemCollection.h"
#include "elements/Sql.ElementCommand.h"
#include "elements/Sql.OLE.h"
#include "elements/Velm.Element.def.h"

#include <QList>
#include <QString>

#include <functional>

namespace kv {

// The read of a list by one query.
// Invariants:
//  1. LastModified is taken first, at the start of every read (0 for a short or empty text),
//     so a change while the rows are read makes the next change test answer true.
//  2. Rows reach Step in query order; the rows handed over before a stop or failure stay.
//  3. The result is the query's: 0 all rows, 1 stopped by the user, E_FAIL (also for any
//     Exception on the way).
// A list reads each row as its values, or by type straight from the row (no Variant made).
struct TSqlListRead {
    Ref<ISqlDataConn> DataConn;
    QString TaskName;
    QString LastModifiedSql;
    QString ReadSql;
    QString CntSql;
    IProgressTaskCallback* PtaskCB = nullptr;

    HRESULT Run(TDateTime& LastModified, const TSqlRowFunc& Step);
    HRESULT Run(TDateTime& LastModified, const TArrayToElementFunc& Step);
};

// The change test of a list: true exactly when the connection is connected, LastModifiedSql is
// a query (longer than 6 characters) and its value differs from LastModified. Never raises:
// any failure answers false.
bool SqlListIsDirty(ISqlAccountBookElement* Book, const QString& LastModifiedSql, TDateTime LastModified);

// Removes the first entry of the list that is that object; false when there is none.
bool RemoveFromList(IInterfaceList* List, IInterface* Element);

// A bare list read by SQL: the reply and attachment lists and chart series stand on it.
class TDBSqlList : public TDBSyncList, public virtual IElement, public virtual IInnerHtmlElement {
public:
    bool QueryIsDirty() override;
    QString Caption() override { return {}; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    virtual QString ElementType() { return {}; }
    // "<br>" and the InnerHtml of every element that has one, the last element first.
    QString InnerHtml() override;
    TDateTime Get_LastModifiedTime() const { return FLastModifiedTime; }

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
    // The element of one row (one value per selected column); null skips the row.
    virtual Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) = 0;
    virtual QString ReadSql() = 0;
    // The expected number of rows; empty when unknown.
    virtual QString CntSql() { return {}; }
    // A one-value date-time query that changes whenever the rows change; empty: never dirty.
    virtual QString LastModifiedSql() { return {}; }

private:
    TDateTime FLastModifiedTime;
};

// A list collection read by SQL, with the same change test; any one can feed a chart.
class TDBSqlCollection : public TDBListItemCollection, public virtual IChartSeriesElement {
public:
    bool QueryIsDirty() override;
    Ref<IInterfaceList> Get_Elements() override { return GetElements(); }
    QString Caption() override { return {}; }
    TDateTime Get_LastModifiedTime() const { return FLastModifiedTime; }

protected:
    virtual Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) = 0;
    virtual QString ReadSql() = 0;
    virtual QString CntSql() { return {}; }
    virtual QString LastModifiedSql() { return {}; }
    TDateTime FLastModifiedTime;
};

// A collection that, when compacted, keeps its element objects across re-reads: a row whose
// first column is the GUID of an element of the previous read refills that element, so views
// and other holders see it refreshed in place; elements whose rows are gone drop out. A new
// element joins the collection's team when the collection is one.
class TDbReadAbleCollection : public TDBSqlCollection {
protected:
    // The task of the progress display is named by Caption.
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// A readable collection of elements of class T; the concrete list supplies ReadSql.
template <class T> class TDBReadAbleCollection : public TDbReadAbleCollection {
protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int) override {
        return TOLE{Get_AccountBook()}.CreateElement<T>(ArrList);
    }
};

// The "新建" items of a generic collection's menu: a separator, Format("新建 %0:s (&N)",
// ElementType) running OnNew, and a separator.
void AppendNewMenuItems(QList<QAction*>& Items, const QString& ElementType, std::function<void()> OnNew);
// Shows the new element (or the list of several) in the book's window: it becomes the current
// entry of the window's history. Nothing for null or without a window.
void PushToWindow(ISqlAccountBookElement* Book, const Ref<IInterface>& Element);

// A generic collection that a deleted element leaves and that offers "new". Its elements link
// it as a team by plain pointer, which it drops when it dies.
template <class Base> class TDbNewAbleCollection : public Base, public virtual ITeam, public TSilkPeer {
public:
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override {
        const HRESULT result = Base::InitContextMenu(Items, UIGUID);
        // Only the cell view offers "new", and only with the right.
        if (UIGUID != ICellView::InterfaceIID || !HasNewPower()) return result;
        const Ref<IInterface> self(static_cast<ITeam*>(this));
        AppendNewMenuItems(Items, this->ElementType(), [this, self] { NewCommand(); });
        return result;
    }
    void RemoveElement(IInterface* Element) override { RemoveFromList(this->GetElements().get(), Element); }
    virtual bool HasNewPower() = 0;
    // The menu item: enters new elements and shows them.
    virtual void NewCommand() = 0;

protected:
    // The Saved event of the list's new-element loop: each saved element joins the list and its
    // team, and the views showing the list show it at once, while the dialog asks for the next
    // (their columns set up when it is the list's first).
    TSavedEvent JoinSaved() {
        return [this, first = this->GetElements()->Count() == 0](const Ref<IInterface>& Element) mutable {
            this->GetElements()->Add(Element);
            if (const Ref<ITeamSilk> silk = Supports<ITeamSilk>(Element)) silk->RegTeam(this);
            RefreshRowViews(Supports<IUISilk>(static_cast<ICollection*>(this)).get(), std::exchange(first, false));
        };
    }
};

// The vouchers of a voucher class T, compacted.
template <class T> class TDbVrCollection : public TDbNewAbleCollection<TDBReadAbleCollection<T>> {
public:
    TDbVrCollection() { this->SetCompacted(true); }
    // The voucher name that the book's database model registers for T's type.
    QString ElementType() override { return this->Get_AccountBook()->Get_DataBaseModel()->Get_VrName(VTypeIID()); }
    // Called once with the blank voucher before the first new-voucher dialog.
    virtual void InitNewElement(T*) {}
    bool HasNewPower() override { return TPower{this->Get_AccountBook()}.CanNewVoucher(VTypeIID()); }
    // The new-voucher loop: the voucher, the list of several, or null.
    virtual Ref<IInterface> DoNew() {
        return TOLE{this->Get_AccountBook()}.template NewVoucher<T>([this](T* Blank) { InitNewElement(Blank); });
    }
    void NewCommand() override { PushToWindow(this->Get_AccountBook().get(), DoNew()); }

private:
    static TGUID VTypeIID() { return MakeRef<T>()->Class_VtypeIID(); }
};

// The base data of a base-data class T, compacted.
template <class T> class TDbBeCollection : public TDbNewAbleCollection<TDBReadAbleCollection<T>> {
public:
    TDbBeCollection() { this->SetCompacted(true); }
    // The base-data name that the book's database model registers for T's type.
    QString ElementType() override { return this->Get_AccountBook()->Get_DataBaseModel()->Get_BName(BTypeIID()); }
    bool HasNewPower() override { return TPower{this->Get_AccountBook()}.CanNew(BTypeIID()); }
    // The new-element loop; every saved element joins the list at once (JoinSaved).
    virtual QList<Ref<IInterface>> DoNew() {
        return TOLE{this->Get_AccountBook()}.template NewElements<T>({}, this->JoinSaved());
    }
    void NewCommand() override { DoNew(); }
    // The element of the list with that IID (the last when several have it); else read.
    Ref<IInterface> GetElementByIID(const TGUID& IID) {
        const Ref<IInterfaceList> elements = this->GetElements();
        for (int i = elements->Count() - 1; i >= 0; --i) {
            const Ref<IUniqueObject> unique = Supports<IUniqueObject>(elements->Get(i));
            if (unique && unique->IID() == IID) return elements->Get(i);
        }
        return TOLE{this->Get_AccountBook()}.template GetElement<T>(IID);
    }

private:
    static TGUID BTypeIID() { return MakeRef<T>()->Class_BtypeIID(); }
};

// A collection of class T that enters nothing new.
template <class T> class TDbNewCollection : public TDbNewAbleCollection<TDBReadAbleCollection<T>> {
public:
    bool HasNewPower() override { return false; }
    virtual Ref<IInterface> DoNew() { return {}; }
    void NewCommand() override { PushToWindow(this->Get_AccountBook().get(), DoNew()); }
};

} // namespace kv
