// The ware's picture ("附图"): the element over the column ImgURL of the ware's EWare row,
// shown on the attachment picture page, with "刷新(&R)" and "上传图片(&U)" in its menu. Only a
// hosted book has an attachment store; on a local book the element has no connection and
// nothing links to it.
//
// Design:
//  1. The stored name changes only by an upload that succeeded and a write that answered 0;
//     otherwise the element keeps its old name.
//  2. After a refresh or an upload every view connected to the element reloads the picture.
#pragma once

#include "elements/Sql.DbSyncElement.h"
#include "elements/Sql.ElementCommand.h"
#include "views/Velm.ViewPage.def.h"

namespace kv {

class IWareElement;
class ISqlAccountBookElement;

class TWareAnnexImage : public TDbSimpleSyncElement,
                        public virtual IViewElement2,
                        public virtual IAnnexImage,
                        public virtual IContextMenuAble {
public:
    Ref<IWareElement> WareElement;
    QString FImgURL;

    // The picture page of the ware, bound to the book; null without a ware.
    static Ref<IInterface> Build(ISqlAccountBookElement* Book, IWareElement* Ware);
    // The book's attachment connection; null for a book without one (a local book).
    static Ref<IAnnexConn> AnnexConnOf(ISqlAccountBookElement* Book);

    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;
    TGUID IID() override;
    QString Caption() override;
    QString Hint() override { return {}; }
    QString TypeName() override { return u"附图"_qs; }
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return this; }
    int ViewBy() override { return vkAnnexImage; }
    Variant Data() override;
    int Init_NavBars(IInterfaceList* Navlinks) override;
    Ref<IAnnexConn> Get_AnnexConn() override;
    QString Get_AnnexName() override { return FImgURL; }
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;

    // "刷新(&R)": reads the row again, then the views reload.
    void RefreshEvent();
    // "上传图片(&U)": the upload dialog; on success the new name is written and the views
    // reload. 0 when written; 1 when cancelled; E_FAIL, told in a box, when the book refused
    // the write or the ware's row went meanwhile (then read again).
    HRESULT UploadEvent();

protected:
    HRESULT Read(IProgressTaskCallback* PtaskCB) override;

private:
    void ReloadViews();
    TElementSilk FSilk;
};

} // namespace kv
