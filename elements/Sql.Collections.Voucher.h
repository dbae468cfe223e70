// The lists of the vouchers of one kind: all valid vouchers, the drafts, the vouchers of a
// day, week, month or year, and the result of a search by serial number. A voucher convert
// gives the kind (and may narrow it to a catalog); the book's database model gives the table
// and columns. Lists keep their voucher objects across re-reads and offer "新建". They never
// report themselves changed: a list is re-read when its view is refreshed.
#pragma once

#include "accountbook/Velm.Navbar.Maker.h"
#include "core/uCommFunc.h"
#include "elements/Sql.DbCollection.h"
#include "elements/Sql.DbConvert.h"
#include "elements/Velm.Dialog.FmSelectYearWithViewType.h"

#include <QString>

#include <cstdint>

namespace kv {

// Invariant: FTypeID is the row kind handed to the convert (0 list rows, 1 search rows).
class TOvDbVoucherCollection : public TDbNewAbleCollection<TDbReadAbleCollection>,
                               public virtual IColumnUniqueElement,
                               public virtual IHrefElement {
public:
    explicit TOvDbVoucherCollection(Ref<IVoucherConvert> AVoucherConvert);
    TOvDbVoucherCollection(Ref<IVoucherConvert> AVoucherConvert, const TGUID& UnqueIID);

    // The type GUID in braces, "-", FTypeID.
    QString Get_ColumnUniqueString() override;
    QString TypeName() override { return u"台账"_qs; }
    // The voucher name of the kind.
    QString ElementType() override;
    QString imgsrc() override { return TDBListItemCollection::imgsrc(); }
    QString Href() override;
    QString Get_HrefText() override { return {}; }
    bool HasNewPower() override;
    void NewCommand() override;

    Ref<IVoucherConvert> Get_VoucherConvert();
    // The row and count queries.
    using TDbReadAbleCollection::CntSql;
    using TDbReadAbleCollection::ReadSql;
    // The convert as a catalog convert; null when it is not narrowed.
    Ref<ICatalogConvert> Get_CatalogConvert();
    QString Get_FdList();
    virtual QString Get_ConvertSql();

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
    virtual Ref<IVoucherConvert> CreateVoucherConvert() { return FVoucherConvert; }
    // The catalog's description, or empty.
    QString CatalogDesc();

    int32_t FTypeID = 0;
    Ref<IVoucherConvert> FVoucherConvert;
};

// A list that may be narrowed by the book's extra condition for the kind.
class TExtRangeVoucherCollection : public TOvDbVoucherCollection {
public:
    using TOvDbVoucherCollection::TOvDbVoucherCollection;
    // True with the extra condition when not bAllRange and the book gives one.
    bool TryQuery_ExtwhereSubSql(QString& subSql);

    bool bAllRange = false;

protected:
    // The and-join of Parts, the extra condition and After, as row and count queries.
    QString VrReadSql(const QStringList& Parts, const QString& After = {});
    QString VrCntSql(const QStringList& Parts, const QString& After = {});
    QStringList WithExtra(QStringList Parts, const QString& After);
    // The builder of the lists that this one links to: same convert, book and bAllRange.
    struct TVrCollectionBuilder LinkBuilder();
    // The kind's manager, or the catalog's own element, as the home link.
    TLinkValue HomeLink();
};

class TAllOvDbVoucherCollection : public TExtRangeVoucherCollection, public virtual IViewElement2 {
public:
    using TExtRangeVoucherCollection::TExtRangeVoucherCollection;
    QString Caption() override;
    int Init_NavBars(IInterfaceList* Navlinks) override;

    // The row and count queries.
    QString ReadSql() override;
    QString CntSql() override;
};

class TDraftOvDbVoucherCollection : public TExtRangeVoucherCollection {
public:
    using TExtRangeVoucherCollection::TExtRangeVoucherCollection;
    QString Caption() override;
    QString imgsrc() override;

    // The row and count queries.
    QString ReadSql() override;
    QString CntSql() override;
};

// Every voucher whose number is SN (or contains it, with bPartEqual), whatever its status.
class TBySNOvDbVoucherCollection : public TExtRangeVoucherCollection {
public:
    explicit TBySNOvDbVoucherCollection(Ref<IVoucherConvert> AVoucherConvert);
    QString Caption() override;

    bool bPartEqual = false;
    QString SN;

    // The row and count queries.
    QString ReadSql() override;
    QString CntSql() override;

private:
    QString Where();
};

class TDataRangeOvDbVoucherCollection : public TExtRangeVoucherCollection {
public:
    using TExtRangeVoucherCollection::TExtRangeVoucherCollection;
    QString Caption() override;
    // The dialect's condition that VrDate lies in FBt.
    QString Get_DateRangeSql();

    TBetweenAnd FBt;
    QString FBtDesc;

    // The row and count queries.
    QString ReadSql() override;
    QString CntSql() override;
};

class TDayRangeOvDbVoucherCollection : public TDataRangeOvDbVoucherCollection, public virtual IViewElement2 {
public:
    using TDataRangeOvDbVoucherCollection::TDataRangeOvDbVoucherCollection;
    int Init_NavBars(IInterfaceList* Navlinks) override;
};

class TWeekRangeOvDbVoucherCollection : public TDataRangeOvDbVoucherCollection, public virtual IViewElement2 {
public:
    using TDataRangeOvDbVoucherCollection::TDataRangeOvDbVoucherCollection;
    int Init_NavBars(IInterfaceList* Navlinks) override;
};

class TMonthRangeOvDbVoucherCollection : public TDataRangeOvDbVoucherCollection, public virtual IViewElement2 {
public:
    using TDataRangeOvDbVoucherCollection::TDataRangeOvDbVoucherCollection;
    int Init_NavBars(IInterfaceList* Navlinks) override;
};

class TYearRangeOvDbVoucherCollection : public TDataRangeOvDbVoucherCollection, public virtual IViewElement2 {
public:
    using TDataRangeOvDbVoucherCollection::TDataRangeOvDbVoucherCollection;
    int Init_NavBars(IInterfaceList* Navlinks) override;
};

// "X 年": asks for a year and gives that year's voucher list.
class TQueryDateRangeOvParamVoucherView : public TAccountBookBound<TUniqueElement>,
                                          public virtual IHrefElement,
                                          public virtual IUIParamElement {
public:
    explicit TQueryDateRangeOvParamVoucherView(Ref<IVoucherConvert> AVoucherConvert);

    QString Caption() override;
    QString Hint() override { return u"X 年"_qs + VrName(); }
    QString TypeName() override { return u"台账"_qs; }
    QString Href() override;
    QString imgsrc() override;
    QString Get_HrefText() override { return {}; }
    int ShowParamDialog() override { return Choice.Ask(); }
    // View 0: a new year list of the chosen year; view 1: its month chart; else nothing (1).
    HRESULT Get_ResultElement(Ref<IInterface>& Element) override;

    bool bAllRange = false;
    Ref<IVoucherConvert> FVoucherConvert;
    TYearChoice Choice;

private:
    QString VrName();
};

// The voucher name less a last "单" (入库单 gives 入库).
QString VoucherNameStem(const QString& VrName);

} // namespace kv
