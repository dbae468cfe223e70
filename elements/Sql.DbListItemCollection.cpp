// The list collection: identity, texts, view kind, menu, silk and the helpers' faces.
#include "elements/Sql.DbListItemCollection.h"

#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/velm.Silk.h"
#include "elements/Velm.Element.def.h"

namespace kv {

TCollectionHelperSlots& CollectionHelperSlots() {
    static TCollectionHelperSlots Slots;
    return Slots;
}

TDBListItemCollection::TDBListItemCollection() {
    SetRandomUniqueIID();
}
TDBListItemCollection::~TDBListItemCollection() = default;

namespace {

const TCollectionHelperSlot& SlotOf(int Which) {
    TCollectionHelperSlots& all = CollectionHelperSlots();
    const TCollectionHelperSlot* bySlot[] = {&all.ListItemCollectionOp, &all.DesignAbleCellsetOP, &all.CellsetOP,
                                             &all.CollectoinOp};
    return *bySlot[Which];
}

} // namespace

TContainedObject* TDBListItemCollection::Helper(THelper Which) {
    const TCollectionHelperSlot& slot = SlotOf(Which);
    if (FHelpers[Which] || !slot.New) return FHelpers[Which].get();
    FHelpers[Which] = slot.New(static_cast<IViewElement*>(this));
    // The column model is set up as soon as the cell set is made: the HTML and text outputs of
    // a list that no view has shown yet have their columns too.
    Ref<IInterface> columns;
    if (Which == DesignAbleCellsetOP && FHelpers[Which]->QueryInterface(IColumnsAble::InterfaceIID, columns) == S_OK)
        if (const Ref<IColumnsAble> model = Supports<IColumnsAble>(columns)) model->IniTCellColumns();
    return FHelpers[Which].get();
}

HRESULT TDBListItemCollection::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    if (IID == IUISilk::InterfaceIID) {
        if (!FUISilk) FUISilk = std::make_unique<TUiSilk>(static_cast<IViewElement*>(this));
        Out = Ref<IInterface>(static_cast<IUISilk*>(FUISilk.get()));
        return S_OK;
    }
    if (IID == ISumAble::InterfaceIID) {
        const Ref<IInterfaceList> elements = GetElements();
        if (elements->Count() == 0 || !Supports<ISumAble>(elements->Get(0))) return E_NOINTERFACE;
    }
    for (int i = 0; i < HelperCount; ++i) {
        if (!SlotOf(i).Serves.contains(IID)) continue;
        TContainedObject* helper = Helper(THelper(i));
        if (!helper) return E_NOINTERFACE;
        // A helper may hand out an object of its own for the face (the column model).
        if (helper->QueryInterface(IID, Out) == S_OK) return S_OK;
        Out = Ref<IInterface>(static_cast<IInterface*>(helper));
        return S_OK;
    }
    return TDBSyncList::QueryInterface(IID, Out);
}

HRESULT TDBListItemCollection::InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) {
    // A helper without items of its own leaves a menu that the lists fill ("新建" and the like):
    // still a menu, which the views show only when the answer is 0.
    const Ref<IContextMenuAble> menu = Supports<IContextMenuAble>(static_cast<IInterface*>(Helper(CellsetOP)));
    return menu ? menu->InitContextMenu(Items, UIGUID) : S_OK;
}

QString FolderImgSrc() {
    IProgram* prog = GetProgram();
    return Format(u"res://%s/FOLDER.BMP", {prog ? prog->Get_UIDLLName() : QString()});
}

QString TDBListItemCollection::imgsrc() {
    return FolderImgSrc();
}

Variant TDBListItemCollection::Data() {
    const Ref<ICellSet> cells = Supports<ICellSet>(static_cast<IViewElement*>(this));
    return cells ? Variant(cells) : Variant();
}

QString TDBListItemCollection::ElementType() {
    return u"未知"_qs;
}

QString TRecentElementList::Caption() {
    return u"当前录入列表"_qs;
}

Variant TRecentElementList::Data() {
    if (ViewBy() != 0) return TDBListItemCollection::Data();
    const Ref<IHtmlAble> html = Supports<IHtmlAble>(static_cast<IViewElement*>(this));
    if (!html) return {};
    QString text;
    html->HtmlValue(nullptr, text);
    return text;
}

} // namespace kv
