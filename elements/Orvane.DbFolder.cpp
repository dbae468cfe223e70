// The convert folder: children through the folder convert, the batch import, and the
// base-data folder's insert statements.
#include "elements/Orvane.DbFolder.h"

#include "accountbook/Velm.AccountBook.Buff.h"
#include "accountbook/Velm.Power.h"
#include "core/Exception.h"
#include "core/UIService.h"
#include "core/Velm.PTaskCB.Builder.h"
#include "core/velm.HoldMenu.h"

#include <QAction>

namespace kv {

TBatchImportWizard& BatchImportWizardSlot() {
    // A static inside the function exists from the first call on, so code that fills the slot at
    // start-up does not depend on the order in which files are initialised. Until then it is
    // empty, and callers test it before calling.
    static TBatchImportWizard slot;
    return slot;
}

Ref<IFolderConvert> TOvConvertPathFolder::Init_FolderConvert() {
    UIService().MessageBox(TUIKind::Info, QString(), ClassName() + u"Init_FolderConvert"_qs);
    return {};
}

Ref<IFolderConvert> TOvConvertPathFolder::FolderConvert() {
    // The flag is kept apart from the pointer because null is a valid answer. Testing the pointer
    // alone would run Init_FolderConvert, and show the base's message box, again on each call.
    if (!FFolderConvertAsked) {
        FFolderConvertAsked = true;
        FFolderConvert = Init_FolderConvert();
        // The convert makes its objects on its own book, so it is given the folder's book before
        // anyone uses it.
        if (const Ref<IAccountBookSyntax> syntax = Supports<IAccountBookSyntax>(FFolderConvert))
            syntax->Set_AccountBook(Get_AccountBook().get());
    }
    return FFolderConvert;
}

Ref<IImportConvert> TOvConvertPathFolder::ImportConvert() {
    // Same pattern as FolderConvert; here a null answer means that the folder offers no batch
    // import.
    if (!FImportConvertAsked) {
        FImportConvertAsked = true;
        FImportConvert = Init_ImportConvert();
        if (const Ref<IAccountBookSyntax> syntax = Supports<IAccountBookSyntax>(FImportConvert))
            syntax->Set_AccountBook(Get_AccountBook().get());
    }
    return FImportConvert;
}

IFolderConvert& TOvConvertPathFolder::Convert() {
    const Ref<IFolderConvert> convert = FolderConvert();
    if (!convert) throw Exception(ClassName() + u"Init_FolderConvert"_qs);
    // The reference stays valid after the local Ref is gone, because FFolderConvert holds the
    // convert as long as the folder lives.
    return *convert;
}

TGUID TOvConvertPathFolder::GetBtypeIID() {
    return Convert().Get_BtypeIID();
}

Ref<IPathFolder> TOvConvertPathFolder::F_IIDToElement(const TGUID& IID) {
    return Supports<IPathFolder>(Convert().F_IIDToElement(Self(), IID));
}

Ref<IInterface> TOvConvertPathFolder::D_VarArryToElement(const QList<Variant>& ArrList) {
    return Convert().D_VarArryToElement(Self(), ArrList);
}

Ref<IInterface> TOvConvertPathFolder::D_IIDToElement(const TGUID& IID) {
    return Convert().D_IIDToElement(Self(), IID);
}

Ref<IInterface> TOvConvertPathFolder::F_VarArryToElement(const QList<Variant>& ArrList) {
    return Convert().F_VarArryToElement(Self(), ArrList);
}

QList<Ref<IInterface>> TOvConvertPathFolder::D_New(const TSavedEvent& Saved) {
    // The folder passes itself as the parent, from which TFolderConvert takes the path IID of each
    // blank document.
    return Convert().D_New(Self(), Saved);
}

HRESULT TOvConvertPathFolder::InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) {
    const HRESULT result = TDBPathFolder::InitContextMenu(Items, UIGUID);
    // Offered once the import wizard exists for a folder that imports.
    if (!ImportConvert() || !BatchImportWizardSlot()) return result;
    // The item's handler holds this reference, so the folder stays alive while the menu item can
    // still be chosen.
    const Ref<IInterface> self(Self());
    Items.append(NewSeparatorItem());
    Items.append(TMenuMaker{u"批量数据导入...(&I)"_qs, [this, self](QObject*) { BatchImportWithPower(); }}.Build());
    return result;
}

HRESULT TOvConvertPathFolder::BatchImportWithPower() {
    const TPower power{Get_AccountBook()};
    // The right is asked for the document type of the folder convert, so GetBtypeIID raises here
    // when the kind has none.
    if (!power.CanBatchImport(GetBtypeIID())) {
        power.ShowNoRight(u"批量数据导入"_qs);
        return S_FALSE;
    }
    return BatchImport();
}

HRESULT TOvConvertPathFolder::BatchImport() {
    const Ref<IImportConvert> convert = ImportConvert();
    // Tested again because this method can be called without going through the menu. It makes no
    // rights check of its own; BatchImportWithPower does that first.
    if (!convert || !BatchImportWizardSlot()) return S_FALSE;
    const Ref<IInterfaceList> rows = BatchImportWizardSlot()(convert.get());
    if (!rows) return S_FALSE;
    return ImportInFolder(rows.get(), NewWindowProgressCallback().get());
}

QString TKvConvertPathFolder::InsertSQL() {
    return TPathFolderBuff{Get_SqlDataConn(), Detail}.InsertSql(Get_FolderTbName());
}

QString TKvConvertPathFolder::NewChildFolderSQL(const TGUID& IID, const QString& FolderName) {
    // The statement is built from a row made for the child, not from Detail, which describes this
    // folder.
    return TPathFolderBuff{Get_SqlDataConn(), ChildFolderRow(IID, FolderName)}.InsertSql(Get_FolderTbName());
}

} // namespace kv
