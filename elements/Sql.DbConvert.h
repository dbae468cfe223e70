// Converts: the small per-kind objects through which generic lists, folders, managers and
// charts make elements of a kind without knowing its class (a row into an element, an element
// by its IID, new elements through the dialog loop, the kind's name and type), and the catalog
// convert that narrows a voucher convert to one catalog and hides the group it narrowed by.
// A convert holds nothing but its account book (the catalog convert also its catalog).
#pragma once

#include "elements/Sql.DBElement.h"
#include "elements/Sql.OLE.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace kv {

class IMarshalConvert : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{92D9637A-AD4F-435A-A377-33CACFFF0B9A}");
    // The display name of the kind.
    virtual QString ElementType() = 0;
    // The element of one row (one value per selected column, in select order); Flag is the
    // row kind asked for: 0 the kind's list row, 1 its search row.
    virtual Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Flag) = 0;
};

class IVoucherConvert : public virtual IMarshalConvert {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{86C141AA-D8C6-4BFC-92E3-5502384F6D9C}");
    // The voucher read from the book; null for GUID_NULL, a missing row or a failed read.
    virtual Ref<IInterface> QueryVoucher(const TGUID& IID) = 0;
    // The new-voucher loop: the voucher, the list of several, or null.
    virtual Ref<IInterface> NewVoucher() = 0;
    virtual TGUID Get_VTypeIID() = 0;
};

// The kinds kept in folders; the folders make their children through it.
class IFolderConvert : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{34889086-8F42-4FFA-9A93-D5533B7A00FA}");
    virtual Ref<IInterface> F_VarArryToElement(IInterface* ParentPathFolder, const QList<Variant>& ArrList) = 0;
    virtual Ref<IInterface> F_IIDToElement(IInterface* ParentPathFolder, const TGUID& AGUID) = 0;
    virtual QList<Ref<IInterface>> D_New(IInterface* ParentPathFolder, const TSavedEvent& Saved) = 0;
    virtual Ref<IInterface> D_VarArryToElement(IInterface* ParentPathFolder, const QList<Variant>& ArrList) = 0;
    virtual Ref<IInterface> D_IIDToElement(IInterface* ParentPathFolder, const TGUID& AGUID) = 0;
    virtual TGUID Get_BtypeIID() = 0;
};

// A kind that rows of a sheet can be imported into.
class IImportConvert : public virtual IMarshalConvert {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{32787C14-BD1A-4544-A12D-510B8CD84D67}");
    // The captions of the importable columns.
    virtual QStringList GetColumnNames() = 0;
};

// The rows of a date-range list: their columns, table, type and date column.
class IDateMarshalConvert : public virtual IMarshalConvert {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{F0D3B480-D52C-4B09-AEF6-E5D5DB494592}");
    virtual QString Get_FdList() = 0;
    virtual QString Get_TbName() = 0;
    virtual TGUID Get_TypeIID() = 0;
    virtual QString Get_DateField() = 0;
};

// The catalog a convert is narrowed to: its condition, description and link.
class ICatalogConvert : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{686B3F4F-2DE4-4C3B-AA1B-1EA078514881}");
    virtual QString Get_CatalogSql() = 0;
    virtual QString Get_CatalogDesc() = 0;
    virtual Ref<IInterface> Get_CatalogLink() = 0;
    virtual QString Get_CatalogLinkName() = 0;
    virtual TGUID Get_CatalogManagerIID() = 0;
};

// The groups by which a kind's lists can be split, and the keys of each.
class IGroupConvert : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{3A718CA8-D376-417F-B997-B64051B4F1DC}");
    virtual int Get_GroupCount() = 0;
    virtual QString Get_GroupFdName(int Index) = 0;
    virtual QString Get_GroupName(int Index) = 0;
    virtual QString Get_KeyCaption(int Index, const Variant& Key) = 0;
    virtual Ref<IInterface> Get_KeyLink(int Index, const Variant& Key) = 0;
    virtual QString Get_KeySql(int Index, const Variant& Key) = 0;
};

// The statistics a kind's charts can show.
class IStatisticsConvert : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{320CA78B-9275-441C-957D-884C7070B0EA}");
    virtual int Get_StatisticsCount() = 0;
    virtual QString Get_StatisticsSql(int Index) = 0;
    virtual QString Get_StatisticsCaption(int Index) = 0;
};

// The base of every convert: its account book, set by its owner (only stored).
class TDbConvert : public TLifeObject, public virtual IAccountBookSyntax {
public:
    // Raises naming the class when none is set.
    Ref<ISqlAccountBookElement> Get_AccountBook() override { return CheckedAccountBook(FAccountBook, *this); }
    void Set_AccountBook(ISqlAccountBookElement* Value) override { FAccountBook = Value; }
    TOLE OLE() { return TOLE{Get_AccountBook()}; }

private:
    Ref<ISqlAccountBookElement> FAccountBook;
};

// The convert of a voucher class T. The product's converts override RowToElement to choose the
// class by the row kind.
template <class T> class TDbVoucherConvert : public TDbConvert, public virtual IVoucherConvert {
public:
    // The voucher name the book's database model registers for T's type; raises the model's
    // error for a kind it does not know.
    QString ElementType() override { return Get_AccountBook()->Get_DataBaseModel()->Get_VrName(Get_VTypeIID()); }
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Flag) override {
        return RowToElement(ArrList, Flag);
    }
    Ref<IInterface> QueryVoucher(const TGUID& IID) override { return OLE().template GetElement<T>(IID); }
    Ref<IInterface> NewVoucher() override { return OLE().template NewVoucher<T>(); }
    TGUID Get_VTypeIID() override { return MakeRef<T>()->Class_VtypeIID(); }

protected:
    // A T filled from the row; Flag is not used.
    virtual Ref<IInterface> RowToElement(const QList<Variant>& ArrList, int) {
        return OLE().template CreateElement<T>(ArrList);
    }
};

// The convert of a row kind T filled from its row (IVArryPersistence).
template <class T> class TVArryPersistenceConvert : public TDbConvert, public virtual IMarshalConvert {
public:
    QString ElementType() override { return {}; }
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Flag) override {
        return RowToElement(ArrList, Flag);
    }

protected:
    // A T on the book filled from the row; Flag is not used.
    virtual Ref<IInterface> RowToElement(const QList<Variant>& ArrList, int) {
        return OLE().template CreateElement<T>(ArrList);
    }
};

// The groups of a catalog convert: the parent's groups without the one the catalog was
// narrowed by (GroupIndex; none hidden when it is negative). Lives inside the catalog convert.
class TGroupMashalConvert : public TAggregatedObject, public virtual IGroupConvert {
public:
    using TAggregatedObject::TAggregatedObject;
    Ref<IGroupConvert> ParentGroupConvert;
    int32_t GroupIndex = -1;

    int Get_GroupCount() override;
    QString Get_GroupFdName(int Index) override { return ParentGroupConvert->Get_GroupFdName(ParentIndex(Index)); }
    QString Get_GroupName(int Index) override { return ParentGroupConvert->Get_GroupName(ParentIndex(Index)); }
    QString Get_KeyCaption(int Index, const Variant& Key) override {
        return ParentGroupConvert->Get_KeyCaption(ParentIndex(Index), Key);
    }
    Ref<IInterface> Get_KeyLink(int Index, const Variant& Key) override {
        return ParentGroupConvert->Get_KeyLink(ParentIndex(Index), Key);
    }
    QString Get_KeySql(int Index, const Variant& Key) override {
        return ParentGroupConvert->Get_KeySql(ParentIndex(Index), Key);
    }
    // The parent's index of group Index: the hidden group and those after it move up one.
    int ParentIndex(int Index) const { return GroupIndex < 0 || Index < GroupIndex ? Index : Index + 1; }
};

// The statistics of a catalog convert: the parent's, unchanged. Lives inside the catalog convert.
class TStatisticsConvert : public TAggregatedObject, public virtual IStatisticsConvert {
public:
    using TAggregatedObject::TAggregatedObject;
    Ref<IStatisticsConvert> ParentStatisticsConvert;

    int Get_StatisticsCount() override { return ParentStatisticsConvert->Get_StatisticsCount(); }
    QString Get_StatisticsSql(int Index) override { return ParentStatisticsConvert->Get_StatisticsSql(Index); }
    QString Get_StatisticsCaption(int Index) override {
        return ParentStatisticsConvert->Get_StatisticsCaption(Index);
    }
};

// A voucher convert narrowed to one catalog (a customer, a store room, a group key). Its maker
// sets the parent, GroupIndex and the catalog fields and hands it on as an IVoucherConvert.
// A catalog convert may wrap another: conditions join with "and" and descriptions with ".",
// the outermost parent first, and each level hides its own group in its parent's numbering.
// Invariant: IGroupConvert and IStatisticsConvert are answered only while the parent answers
// them, each by one helper made on the first query.
class TCatalogVoucherConvert : public TLifeObject,
                               public virtual ICatalogConvert,
                               public virtual IVoucherConvert {
public:
    TCatalogVoucherConvert();
    ~TCatalogVoucherConvert() override;

    Ref<IVoucherConvert> ParentVoucherConvert;
    QString ThisCatalogSql;
    QString ThisCatalogDesc;
    Ref<IInterface> ThisCatalogLink;
    QString ThisCatalogLinkName;
    TGUID ThisCatalogManagerIID;
    int32_t GroupIndex = -1;

    // IMarshalConvert, IVoucherConvert: the parent's.
    QString ElementType() override { return ParentVoucherConvert->ElementType(); }
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Flag) override {
        return ParentVoucherConvert->VarArryToElement(ArrList, Flag);
    }
    Ref<IInterface> QueryVoucher(const TGUID& IID) override { return ParentVoucherConvert->QueryVoucher(IID); }
    Ref<IInterface> NewVoucher() override { return ParentVoucherConvert->NewVoucher(); }
    TGUID Get_VTypeIID() override { return ParentVoucherConvert->Get_VTypeIID(); }

    // ICatalogConvert
    QString Get_CatalogSql() override;
    QString Get_CatalogDesc() override;
    Ref<IInterface> Get_CatalogLink() override { return ThisCatalogLink; }
    QString Get_CatalogLinkName() override { return ThisCatalogLinkName; }
    TGUID Get_CatalogManagerIID() override { return ThisCatalogManagerIID; }

    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

private:
    std::unique_ptr<TGroupMashalConvert> FGroupMashalConvert;
    std::unique_ptr<TStatisticsConvert> FStatisticsConvert;
};

} // namespace kv
