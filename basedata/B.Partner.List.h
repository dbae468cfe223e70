// What the list units of customers, providers and link men share: a list row over an element
// class with a table of columns, an import row with a column map and its check, the import
// convert that makes those rows in a folder, the folder that takes drops of its own kind only,
// and the manager (the root folder of a kind) that the account book finds and searches.
#pragma once

#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Orvane.DbFolder.h"
#include "elements/Sql.DbSimpleFolder.h"
#include "elements/Sql.OLE.h"
#include "elements/Velm.Cellset.def.h"

#include "core/SysUtils.h"
#include "core/Velm.HtmlMaker.h"
#include "core/uCommClass.h"
#include "core/uCommFunc.h"
#include "core/velm.ECS.h"

#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kv {

// One column of a list row: caption, shown at start (0) or offered (-1), style and value.
template <class E> struct TListColumn {
    QString Caption;
    int Priority;
    ECSStyle Style;
    std::function<Variant(E&)> Value;
};

// A list row of element class E. Columns out of the table answer nothing, priority -1.
template <class E> class TPartnerListRow : public E, public virtual IPriorityListItem {
public:
    int ColumnCount() override { return int(Table().size()); }
    QString Columns(int Index) override { return In(Index) ? Table()[Index].Caption : QString(); }
    Variant Values(int Index) override { return In(Index) ? Table()[Index].Value(*this) : Variant(QString()); }
    int ColumnsPriority(int Index) override { return In(Index) ? Table()[Index].Priority : -1; }
    uint32_t ColumnStyle(int Index) override {
        if (!In(Index)) return ecsText;
        const bool grey = GreyWhenDisabled() && this->GetStatus() == BeStatusDisabled;
        return Table()[Index].Style | (grey ? ecsColorGray : 0);
    }

protected:
    virtual const QList<TListColumn<E>>& Table() = 0;
    virtual bool GreyWhenDisabled() = 0;

private:
    bool In(int Index) { return Index >= 0 && Index < Table().size(); }
};

// An import row of element class E: value i of a sheet row goes to the field of import column
// i (Null skipped; a money text that is no number gives 0). It passes when its check finds no
// reason, computed once.
template <class E> class TPartnerImportRow : public E, public virtual IRow, public virtual IPriorityListItem {
public:
    // ---- IRow ----
    QString Caption() override { return E::Caption(); }
    int Get_ColumnCount() override { return ImportColumnNames().size(); }
    QString Get_ColumnCaption(int Index) override { return ImportColumnNames().value(Index); }
    uint32_t Get_ColumnStyle(int) override { return ecsText; }
    Variant Get_ColumnRichValue(int) override { return {}; }
    Variant Get_ColumnValue(int Index) override {
        if (QString* text = TextField(Index)) return *text;
        if (Currency* money = MoneyField(Index)) return *money;
        return {};
    }
    void Set_ColumnValue(int Index, const Variant& Value) override {
        if (Value.IsNull()) return;
        FReasons.reset();
        if (QString* text = TextField(Index)) {
            *text = Value.ToString();
        } else if (Currency* money = MoneyField(Index)) {
            Currency c;
            *money = TryStrToCurr(Value.ToString().trimmed(), c) ? c : Currency();
        }
    }
    bool QueryIsAssigned() override { return Reasons().isEmpty(); }
    bool QueryIsIntegrity(int&, QString&) override { return true; }

    // ---- The preview list: the import columns, money where the row keeps money ----
    int ColumnCount() override { return ImportColumnNames().size(); }
    QString Columns(int Index) override { return ImportColumnNames().value(Index); }
    Variant Values(int Index) override { return Get_ColumnValue(Index); }
    int ColumnsPriority(int) override { return 0; }
    uint32_t ColumnStyle(int Index) override { return MoneyField(Index) ? ecsCurrency : ecsText; }

    void Clear() override {
        E::Clear();
        FReasons.reset();
    }

    // ---- Import check ----
    // The reasons that keep the row out, one a line; empty when it passes.
    QString Reasons() {
        if (!FReasons) FReasons = JoinNonBlankLines(ImportReasons());
        return *FReasons;
    }
    int Get_TypeKind() override { return Reasons().isEmpty() ? 2 : 3; }
    QString Hint() override {
        const QString reasons = Reasons();
        return reasons.isEmpty() ? E::Hint() : Format(u"不能导入原因如下：\r\n%s", {reasons});
    }

protected:
    virtual QStringList ImportColumnNames() = 0;
    virtual QStringList ImportReasons() = 0;
    virtual QString* TextField(int Index) = 0;
    virtual Currency* MoneyField(int) { return nullptr; }
    // A value changed other than through Set_ColumnValue: the check runs again.
    void ResetReasons() { FReasons.reset(); }

private:
    std::optional<QString> FReasons;
};

// The import convert of import-row class R into the folder PathIID.
template <class R> class TPartnerImportConvert : public TDbConvert, public virtual IImportConvert {
public:
    TPartnerImportConvert(QString ElementName, const TGUID& PathIID) : FElementName(std::move(ElementName)), FPathIID(PathIID) {}

    QString ElementType() override { return FElementName; }
    QStringList GetColumnNames() override { return R::ImportNames(); }
    // A new row on the convert's book lying in its folder, every value set, marked as read.
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int) override {
        const Ref<R> row = MakeRef<R>();
        row->Set_AccountBook(Get_AccountBook().get());
        row->Clear();
        Prepare(*row);
        for (int i = 0; i < ArrList.size(); ++i) row->Set_ColumnValue(i, ArrList[i]);
        row->SetPathIID(FPathIID);
        row->Set_SynStatus(SynStatusSynced);
        return Ref<IInterface>(static_cast<IRow*>(row.get()));
    }
    TGUID Get_PathIID() const { return FPathIID; }

protected:
    // Sets up a new row before its values are set.
    virtual void Prepare(R&) {}

private:
    QString FElementName;
    TGUID FPathIID;
};

// A folder of a partner tree: a drop is taken (as a move) only when the first dragged element
// answers the kind's element interface EI.
template <class FI, class EI> class TPartnerFolder : public TKvConvertPathFolder, public virtual FI {
public:
    Qt::DropAction DragOver(const QMimeData* Data) override {
        const Ref<IInterfaceList> list = InterfaceListOf(Data);
        if (!list || list->Count() == 0 || !Supports<EI>(list->Get(0))) return Qt::IgnoreAction;
        return Qt::MoveAction;
    }
    HRESULT Drop(const QMimeData* Data, Qt::DropAction& Effect) override {
        if (DragOver(Data) == Qt::IgnoreAction) {
            Effect = Qt::IgnoreAction;
            return S_OK;
        }
        return TKvConvertPathFolder::Drop(Data, Effect);
    }
};

// The manager of a kind: its root folder F under the kind's type GUID, with a fixed caption,
// shown as a folder in lists, linked by its IID, and searched by the account book.
template <class F> class TPartnerManager : public F,
                                           public TCatalogListRow,
                                           public virtual IHrefElement,
                                           public virtual IFilterAble {
public:
    TPartnerManager(const TGUID& TypeIID, QString Caption, QString Hint = QString())
        : FCaption(std::move(Caption)), FHint(std::move(Hint)) {
        this->SetUniqueIID(TypeIID);
    }

    QString Caption() override { return FCaption; }
    QString Hint() override { return FHint.isEmpty() ? F::Hint() : FHint; }
    QString TypeName() override { return u"管理器"_qs; }
    QString Href() override { return this->IID().ToString(); }
    QString imgsrc() override { return {}; }
    QString Get_HrefText() override { return THrefHtmlMaker{Hint(), Href(), Caption()}.LinkHtml(); }

    using F::FilterByText;
    using F::FilterByValue;
    using F::FindByIID;
    using F::FindLoadedByIID;
    HRESULT FilterByText(const QString& Text, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) override {
        List = F::FilterByText(Text, Callback);
        return S_OK;
    }
    HRESULT FilterByValue(const Variant& Value, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) override {
        List = F::FilterByValue(Value, Callback);
        return S_OK;
    }
    HRESULT FindByIID(const TGUID& IID, IProgressTaskCallback* Callback, Ref<IInterface>& Element) override {
        Element = F::FindByIID(IID, Callback);
        return S_OK;
    }
    HRESULT FindLoadedByIID(const TGUID& IID, Ref<IInterface>& Element) override {
        Element = F::FindLoadedByIID(IID);
        return S_OK;
    }

private:
    QString FCaption;
    QString FHint;
};

// A partner kind for the product's account book: manager M, list rows E read by GUID, and
// folders read through the folder convert C.
template <class M, class E, class C> TKvBookKind PartnerBookKind() {
    TKvBookKind kind;
    kind.NewManager = [](IKvAccountBookElement* Book) {
        const Ref<M> manager = MakeRef<M>();
        manager->Set_AccountBook(Book);
        return Ref<IInterface>(static_cast<IPathFolder*>(manager.get()));
    };
    kind.ElementByIID = [](IKvAccountBookElement* Book, const TGUID& IID) {
        const Ref<E> element = TOLE{Ref<ISqlAccountBookElement>(Book)}.template GetElement<E>(IID);
        return element ? Ref<IInterface>(static_cast<IViewElement*>(element.get())) : Ref<IInterface>();
    };
    kind.FolderByIID = [](IKvAccountBookElement* Book, const TGUID& IID, IInterface* Parent) {
        const Ref<C> convert = MakeRef<C>();
        convert->Set_AccountBook(Book);
        return convert->F_IIDToElement(Parent, IID);
    };
    return kind;
}

} // namespace kv
