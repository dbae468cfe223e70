// The product's flat base-data kinds (store rooms, capital accounts): the element that writes
// its list order into its row, and the whole-table list of a kind with what both lists share:
// the reading in the saved order (Frequency, then creation time), the lookup of a row by the
// path part "items[<IID>]", the link, and the context-menu command that saves the order the
// user sees as the order of the next reading.
#pragma once

#include "elements/Sql.DbCollection.h"
#include "elements/Sql.DbSynax.h"
#include "product/Orvane.BaseElement.h"

#include "accountbook/velm.SqlMaker.h"
#include "core/Velm.HtmlMaker.h"
#include "core/uBaseClass.h"
#include "core/uCommFunc.h"

#include <QList>
#include <QString>

#include <functional>

class QAction;

namespace kv {

// A flat base-data row with its list order.
class TKvBaseElement : public TOrvaneBaseElement, public virtual IFrequencyBaseElement {
public:
    // "update <table> Set Frequency=<n> where IID=<IID>;" as one statement; its result. The
    // element keeps the Frequency it was read with.
    HRESULT SetFrequency(int Frequency) override;
};

// The order command of a flat list, for the rights kind Kind: the user must hold operations 3
// and 0 of it, else the information box "设置数据默认顺序" (captioned with the application's
// title) shows and nothing is written. Each row of Rows (the rows as shown) that is such an
// element gets Rows.count - i, so the top row gets the highest number; a failing row does not
// stop the loop. The progress shows "设置 i/n" at most every 20 ms under the task TaskName and
// the user may stop it, keeping what was written. 0 done, 1 refused or stopped.
HRESULT SaveFlatListOrder(ISqlAccountBookElement* Book, const TGUID& Kind, IInterfaceList* Rows,
                          const QString& TaskName, IProgressTaskCallback* PtaskCB);

// A separator and "保存当前目录顺序(&Q)" running Save.
void AppendSaveOrderItems(QList<QAction*>& Items, std::function<void()> Save);
// The program's progress window; null without a program.
Ref<IProgressTaskCallback> NewOrderProgress();

// The whole table of a flat kind T, read in the saved order, disabled rows included. The list's
// IID is the kind's type GUID.
// Invariants:
//  1. After the order was saved the list is marked unread, so its next reading shows it.
//  2. A path part names a row only as "items[<GUID>]"; any other text finds nothing, and no
//     text raises.
template <class T>
class TKvFlatList : public TDbBeCollection<T>, public virtual ISyntax, public virtual IHrefElement {
public:
    TKvFlatList() { this->SetUniqueIID(T::KindIID); }

    QString imgsrc() override { return TDBListItemCollection::imgsrc(); }
    // "<type>.folders[<IID>]", both the kind's type GUID.
    QString Href() override {
        return Format(u"%s.folders[%s]", {T::KindIID.ToString(), this->IID().ToString()});
    }
    QString Get_HrefText() override {
        return THrefHtmlMaker{this->Hint(), Href(), this->Caption()}.LinkHtml();
    }

    // ISyntax: the row of the GUID in "items[...]": the one read, else read from the book.
    Ref<IInterface> GetAttrbute(const QString& Synax) override {
        FLastTouchTickCount = GetTickCount();
        if (!SyntaxPartNames(Synax, u"items")) return {};
        const TGUID key = SyntaxPartKey(Synax);
        if (key == GUID_NULL) return {};
        return this->GetElementByIID(key);
    }
    uint32_t Get_LastTouchTickCount() override { return FLastTouchTickCount; }

    // The rows as the list's cell set shows them (its sort reorders them), else as read.
    Ref<IInterfaceList> ShownRows() {
        const Ref<ICellSet> cells = Supports<ICellSet>(static_cast<ICollection*>(this));
        return cells ? cells->Get_Elements() : this->GetElements();
    }
    // Saves the shown order (see SaveFlatListOrder); 0 done, 1 refused or stopped.
    HRESULT SaveOrder(IProgressTaskCallback* PtaskCB) {
        const HRESULT result = SaveFlatListOrder(this->Get_AccountBook().get(), T::KindIID, ShownRows().get(),
                                                 OrderTaskName(), PtaskCB);
        if (result == S_OK) this->DisActive();
        return result;
    }

    // The list's menu with the items "新建" for the cell view (first when NewItemsFirst), then
    // the order command.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override {
        HRESULT result;
        if (NewItemsFirst()) {
            QList<QAction*> own;
            result = TDBListItemCollection::InitContextMenu(own, UIGUID);
            if (UIGUID == ICellView::InterfaceIID && this->HasNewPower()) {
                const Ref<IInterface> keep(static_cast<ISyntax*>(this));
                AppendNewMenuItems(Items, this->ElementType(), [this, keep] { this->NewCommand(); });
            }
            Items.append(own);
        } else {
            result = TDbBeCollection<T>::InitContextMenu(Items, UIGUID);
        }
        const Ref<IInterface> self(static_cast<ISyntax*>(this));
        AppendSaveOrderItems(Items, [this, self] { SaveOrder(NewOrderProgress().get()); });
        return result;
    }

protected:
    virtual QString OrderTaskName() = 0;
    virtual bool NewItemsFirst() { return false; }
    QString ReadSql() override {
        return TVelmSqlMaker::SelectRowSql(T::Buff::ColumnList(), this->Get_TbName(),
                                           u"Frequency DESC, EstablishTime asc"_qs);
    }
    QString Get_TbName() { return this->Get_AccountBook()->Get_DataBaseModel()->Get_BTbName(T::KindIID); }

private:
    uint32_t FLastTouchTickCount = 0;
};

} // namespace kv
