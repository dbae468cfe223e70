// The lists of dated rows of one kind (ware lines in and out, moved lines, the login log) by
// time: all rows, today, this week, this month, last month, this year, last year, and any
// day, week, month or year. An element convert says where the rows are and how a row becomes
// an element. Today and the other relative periods are taken from the book's business date
// anew at every read. Every read makes new element objects; nothing reports itself changed.
#pragma once

#include "accountbook/Velm.Navbar.Maker.h"
#include "core/uCommFunc.h"
#include "elements/Sql.DbCollection.h"
#include "elements/Sql.DbConvert.h"
#include "elements/Velm.Dialog.FmSelectYearWithViewType.h"

#include <QString>

namespace kv {

struct TElementCollectionBuilder;

class TOvDbElementCollection : public TDbReadAbleCollection,
                               public virtual IColumnUniqueElement,
                               public virtual IHrefElement {
public:
    explicit TOvDbElementCollection(Ref<IDateMarshalConvert> AElementConvert);
    TOvDbElementCollection(Ref<IDateMarshalConvert> AElementConvert, const TGUID& UnqueIID);

    // The kind's type GUID in braces followed by "-0": all lists of a kind share columns.
    QString Get_ColumnUniqueString() override;
    QString TypeName() override { return u"明细"_qs; }
    QString ElementType() override { return Get_DateMarshalConvert()->ElementType(); }
    QString imgsrc() override { return TDBListItemCollection::imgsrc(); }
    // The kind's manager followed by its folder of this list's IID.
    QString Href() override;
    QString Get_HrefText() override { return {}; }

    Ref<IDateMarshalConvert> Get_DateMarshalConvert();
    Ref<ICatalogConvert> Get_CatalogConvert();
    // The row and count queries.
    using TDbReadAbleCollection::CntSql;
    using TDbReadAbleCollection::ReadSql;
    QString Get_FdList() { return Get_DateMarshalConvert()->Get_FdList(); }
    virtual QString Get_ConvertSql() { return Get_DateMarshalConvert()->Get_TbName(); }

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
    virtual Ref<IDateMarshalConvert> CreateDateMarshalConvert() { return FDateMarshalConvert; }
    // The caption with the catalog's description and "." in front when narrowed.
    QString CatalogCaption(const QString& Caption);
    // The builder of the lists that this one links to: same convert and book, no identity.
    TElementCollectionBuilder LinkBuilder();
    TLinkValue HomeLink();
    void SetMapPivot(TLinkValue& Map, TLinkValue& Pivot);

    Ref<IDateMarshalConvert> FDateMarshalConvert;
};

class TAllOvDbElementCollection : public TOvDbElementCollection, public virtual IViewElement2 {
public:
    using TOvDbElementCollection::TOvDbElementCollection;
    QString Caption() override { return CatalogCaption(u"所有"_qs + ElementType()); }
    int Init_NavBars(IInterfaceList* Navlinks) override;

    // The row and count queries.
    QString ReadSql() override;
    QString CntSql() override;
};

class TBetweenAndOvDbElementCollection : public TOvDbElementCollection {
public:
    using TOvDbElementCollection::TOvDbElementCollection;
    virtual TBetweenAnd Get_BetweenAnd() = 0;

    // The row and count queries.
    QString ReadSql() override;
    QString CntSql() override;

private:
    QString Where();
};

class TDataRangeOvDbElementCollection : public TBetweenAndOvDbElementCollection {
public:
    using TBetweenAndOvDbElementCollection::TBetweenAndOvDbElementCollection;
    QString Caption() override { return CatalogCaption(FBtDesc + ElementType()); }
    TBetweenAnd Get_BetweenAnd() override { return FBt; }

    TBetweenAnd FBt;
    QString FBtDesc;
};

class TDayRangeOvDbElementCollection : public TDataRangeOvDbElementCollection, public virtual IViewElement2 {
public:
    using TDataRangeOvDbElementCollection::TDataRangeOvDbElementCollection;
    int Init_NavBars(IInterfaceList* Navlinks) override;
};

class TWeekRangeOvDbElementCollection : public TDataRangeOvDbElementCollection, public virtual IViewElement2 {
public:
    using TDataRangeOvDbElementCollection::TDataRangeOvDbElementCollection;
    int Init_NavBars(IInterfaceList* Navlinks) override;
};

class TMonthRangeOvElementCollection : public TDataRangeOvDbElementCollection, public virtual IViewElement2 {
public:
    using TDataRangeOvDbElementCollection::TDataRangeOvDbElementCollection;
    int Init_NavBars(IInterfaceList* Navlinks) override;
};

class TYearRangeOvDbElementCollection : public TDataRangeOvDbElementCollection, public virtual IViewElement2 {
public:
    using TDataRangeOvDbElementCollection::TDataRangeOvDbElementCollection;
    int Init_NavBars(IInterfaceList* Navlinks) override;
};

// The relative periods of the business date, computed at each read.
class TTodayOvDbElementCollection : public TBetweenAndOvDbElementCollection {
public:
    using TBetweenAndOvDbElementCollection::TBetweenAndOvDbElementCollection;
    QString Caption() override { return CatalogCaption(u"本日"_qs + ElementType()); }
    TBetweenAnd Get_BetweenAnd() override;
};

class TThisWeekOvDbElementCollection : public TBetweenAndOvDbElementCollection {
public:
    using TBetweenAndOvDbElementCollection::TBetweenAndOvDbElementCollection;
    QString Caption() override { return CatalogCaption(u"本周"_qs + ElementType()); }
    TBetweenAnd Get_BetweenAnd() override;
};

class TThisMonthOvDbElementCollection : public TBetweenAndOvDbElementCollection {
public:
    using TBetweenAndOvDbElementCollection::TBetweenAndOvDbElementCollection;
    QString Caption() override { return CatalogCaption(u"本月"_qs + ElementType()); }
    TBetweenAnd Get_BetweenAnd() override;
};

class TPriorMonthOvDbElementCollection : public TBetweenAndOvDbElementCollection {
public:
    using TBetweenAndOvDbElementCollection::TBetweenAndOvDbElementCollection;
    QString Caption() override { return CatalogCaption(u"上月"_qs + ElementType()); }
    TBetweenAnd Get_BetweenAnd() override;
};

class TThisYearOvDbElementCollection : public TBetweenAndOvDbElementCollection {
public:
    using TBetweenAndOvDbElementCollection::TBetweenAndOvDbElementCollection;
    QString Caption() override { return CatalogCaption(u"本年"_qs + ElementType()); }
    TBetweenAnd Get_BetweenAnd() override;
};

class TPriorYearOvDbElementCollection : public TBetweenAndOvDbElementCollection {
public:
    using TBetweenAndOvDbElementCollection::TBetweenAndOvDbElementCollection;
    QString Caption() override { return CatalogCaption(u"去年"_qs + ElementType()); }
    TBetweenAnd Get_BetweenAnd() override;
};

// "X 年": asks for a year and gives that year's rows.
class TQueryDateRangeOvParamElementView : public TAccountBookBound<TUniqueElement>,
                                          public virtual IHrefElement,
                                          public virtual IUIParamElement {
public:
    explicit TQueryDateRangeOvParamElementView(Ref<IDateMarshalConvert> AElementConvert);

    QString Caption() override;
    QString Hint() override { return u"X 年"_qs + FElementConvert->ElementType(); }
    QString TypeName() override { return u"明细"_qs; }
    QString Href() override;
    QString imgsrc() override;
    QString Get_HrefText() override { return {}; }
    int ShowParamDialog() override { return Choice.Ask(); }
    // View 0: a new list of the chosen year; view 1: its month chart; else nothing (1).
    HRESULT Get_ResultElement(Ref<IInterface>& Element) override;

    Ref<IDateMarshalConvert> FElementConvert;
    TYearChoice Choice;
};

// The list of a date-range kind for the book's CreateDateRangeCollection: 0 today, 1 this
// week, 2 this month, 3 last month, 4 this year, 5 last year, 6 the year chooser (its own
// identity), 7 all rows; null otherwise.
// Fills the book's slot when registered at start-up.
Ref<IInterface> NewDateRangeCollection(IOVAccountBookElement* Book, int Kind, IDateMarshalConvert* Convert,
                                       const TGUID& UnqueIID);
void RegisterDateRangeCollections();

} // namespace kv
