// The rows the user selected in a list, as a list of their own: copied, dragged and offered
// the batch commands that the rows' kind provides (posting or deleting several documents at
// once). A batch runs one command over every row through each row's own command table and
// tells the user how many rows refused.
#pragma once

#include "elements/Velm.ListItemCollection.h"

#include <QList>

namespace kv {

// One batch command as the menu shows it.
struct TActionItem {
    TGUID CmdIID;
    QString Title;
    int32_t CatalogID = 0; // the menu group
};

// A batch over rows: the commands come from the first row's IActionsTarget.
struct TBatchDo {
    QList<Ref<IInterface>> FElements;
    QList<TGUID> CmdIIDs;
    QList<TActionItem> Actions; // one per command, same order

    // Collects the rows and the first row's commands; true when there is at least one.
    bool Init(IInterfaceList* Rows);
    // Runs command Index over every row: the first row's table must begin the batch; each row
    // whose table has the command enabled runs it, 0 counting as success. When fewer rows
    // succeeded than were collected, "执行统计" tells "执行 成功%d条,失败%d条" (rows a stop
    // left out count as failures). 0 done, 1 refused or stopped.
    HRESULT BatchDo(int Index, IProgressTaskCallback* Callback);
};

// The selected rows with the columns of their list.
class TSelectedRange : public TFilterByCellViewCollection {
public:
    // "多行操作" with the rows' batch commands (a separator between catalogs), then "复制", then
    // the spreadsheet outputs that are supplied.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;
    // ICopyToClipboardAAble: a single selected row that copies itself answers for the range;
    // otherwise the rows as a table.
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;
    Ref<ICopyToClipboardAAble> CopyAble();

    TBatchDo BatchDo;
};

// A selected range over the rows with a copy of all columns of the list they were selected
// in (Columns may be null: the rows make the columns).
Ref<TSelectedRange> NewSelectedRange(IInterfaceList* Rows, IColumnsAble* Columns);

} // namespace kv
