// The managers of the element kinds: the catalog page and entry point of one voucher kind or
// one kind of dated list rows, which the book registers under the kind's type GUID. A manager
// names its kind, makes the kind's lists, offers "new" and "query", answers "items[<IID>]"
// with one voucher of the kind and searches vouchers by number. It does not know its kind:
// a subclass supplies the kind's convert and lists its children (ReadList) in its own order.
#pragma once

#include "elements/Sql.DbConvert.h"
#include "elements/Sql.DbSimpleFolder.h"
#include "elements/Sql.DbSynax.h"
#include "elements/Sql.EmCollections.Builder.h"
#include "elements/Sql.VrCollections.Builder.h"

#include <QList>
#include <QString>

#include <cstdint>

class QAction;

namespace kv {

// Asks the parameters of a query view and shows its result in the book's window: 1 when the
// user cancelled or the result is nothing to show, 0 when shown (also without a window).
HRESULT ShowQueryView(ISqlAccountBookElement* Book, const Ref<IInterface>& View);

// The convert of a manager: asked of its maker once, on first need, and kept; null when the
// maker gives none.
template <class I> class TManagerConvert {
public:
    template <class F> Ref<I> Get(F Create) {
        if (!FAsked) {
            FAsked = true;
            FConvert = Create();
        }
        return FConvert;
    }

private:
    Ref<I> FConvert;
    bool FAsked = false;
};

// The manager of a kind of dated list rows (the ware-line lists, the login log).
// A subclass supplies CreateElementConvert and ReadList; the IID should be the kind's type
// GUID (SetUniqueIID).
class TElementMananger : public TDbCatalogManager,
                         public virtual IContextMenuAble,
                         public virtual ISyntax,
                         public virtual IHrefElement {
public:
    // The kind's convert, asked of CreateElementConvert once, on first need; null when the
    // subclass gives none.
    Ref<IDateMarshalConvert> Get_ElementConvert();
    // A builder of the kind's lists on the manager's book, with that identity for CreateAllRow.
    TElementCollectionBuilder ElementCollectionBuilder(const TGUID& UnqueIID);

    // The kind's name (empty without a convert).
    QString Caption() override;
    QString Hint() override { return Caption(); }
    QString TypeName() override;
    QString Href() override { return TDbCatalogManager::Href(); }
    QString imgsrc() override { return {}; }
    QString Get_HrefText() override { return {}; }
    Ref<IInterface> GetAttrbute(const QString& Synax) override { return QueryElementByRef(Synax); }
    uint32_t Get_LastTouchTickCount() override { return LastTouchTickCount(); }

    // "刷新(&R)" (disabled), "-", "自定义查询(&S)"; Items is replaced. 0.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;
    // The year-asking list view of the kind, asked and shown; as ShowQueryView.
    HRESULT CustomQuery();

protected:
    // The kind's convert. This one shows the class name in a message box and gives none.
    virtual Ref<IDateMarshalConvert> CreateElementConvert();

private:
    TManagerConvert<IDateMarshalConvert> FElementConvert;
};

// The manager of a voucher kind. A subclass supplies CreateVoucherConvert and ReadList (the
// kind's lists, each under a fixed IID, so that "<type GUID>.folders[<IID>]" names it); the
// IID should be the kind's type GUID (SetUniqueIID).
// Invariants:
//  1. The convert is asked of CreateVoucherConvert once; without one the manager has no
//     caption, answers no "items" part, makes no list and enters nothing.
//  2. A voucher reached by "items[<IID>]" is read once and kept in the manager's pool: every
//     later lookup of its IID answers the same object. A voucher that cannot be read is not
//     kept. The pool only grows while the manager lives.
//  3. The menu's "新建" item is enabled only while the user holds the new right of the kind.
class TVoucherManager : public TDbCatalogManager,
                        public virtual IContextMenuAble,
                        public virtual IHrefElement,
                        public virtual ICollection,
                        public virtual ISyntax,
                        public virtual IVSearchAble,
                        public virtual INewable {
public:
    Ref<IVoucherConvert> Get_VoucherConvert();
    // A builder of the kind's lists on the manager's book, with that identity.
    TVrCollectionBuilder VrCollectionBuilder(const TGUID& UnqueIID);

    // "items[<IID>]" (any case): the voucher of that IID; any other part as the catalog does.
    Ref<IInterface> QueryElementByRef(const QString& ARef) override;
    // "[<text>]" and the caption when the book keeps a text for the manager; the caption else.
    QString Title() override;
    // The voucher name of the kind (empty without a convert).
    QString Caption() override;
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"管理器"_qs; }
    QString Href() override { return TDbCatalogManager::Href(); }
    QString imgsrc() override;
    QString Get_HrefText() override { return {}; }
    Ref<IInterface> GetAttrbute(const QString& Synax) override { return QueryElementByRef(Synax); }
    uint32_t Get_LastTouchTickCount() override { return LastTouchTickCount(); }
    Ref<IInterfaceList> Get_Elements() override { return GetElements(); }

    // The kind's lists (null without a convert). The range lists take the book's business
    // date at the time of the call; the query view has an identity of its own.
    Ref<IInterface> CreateVr_Collection_BySn(const QString& Sn, bool bPartEqual);
    Ref<IInterface> CreateVr_Collection_AllRow(const TGUID& UnqueIID);
    Ref<IInterface> CreateVr_Collection_DateRange();
    Ref<IInterface> CreateVr_Collection_PriorMonth(const TGUID& UnqueIID);
    Ref<IInterface> CreateVr_Collection_ThisMonth(const TGUID& UnqueIID);
    Ref<IInterface> CreateVr_Collection_ThisWeek(const TGUID& UnqueIID);
    Ref<IInterface> CreateVr_Collection_ThisYear(const TGUID& UnqueIID);
    Ref<IInterface> CreateVr_Collection_Today(const TGUID& UnqueIID);

    // The vouchers whose number is Sn (contains it, with bPartEqual), read at once; result is
    // the list. The read's result (0 when read), E_FAIL without a convert.
    HRESULT SearchBySN(const QString& Sn, bool bPartEqual, Ref<IInterface>& result,
                       IProgressTaskCallback* PtaskCB) override;
    // The new-voucher loop of the kind: the voucher, a list of several, or null.
    Ref<IInterface> NewElement() override;
    QString Get_NewCaption() override { return Caption(); }

    // "刷新(&R)" (disabled), "-", "新建 <name> (&N)", "-", "查询 <name> (&S)"; Items is
    // replaced. 0.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;
    // Enters new vouchers; when any was saved, the manager's lists are marked to be read again
    // and the result is shown in the book's window.
    void NewCommand();
    // The year-asking list view, asked and shown; as ShowQueryView.
    HRESULT QueryCommand();

protected:
    // The kind's convert on the manager's book. This one shows the class name in a message box
    // and gives none.
    virtual Ref<IVoucherConvert> CreateVoucherConvert();

private:
    using TVrListMaker = Ref<IInterface> (TVrCollectionBuilder::*)(bool bAllRange) const;
    // The builder's list with that identity; null without a convert.
    Ref<IInterface> KeyedList(TVrListMaker Make, const TGUID& UnqueIID);

    Ref<IBuffPool> FVBuffPool;
    TManagerConvert<IVoucherConvert> FVoucherConvert;
};

} // namespace kv
