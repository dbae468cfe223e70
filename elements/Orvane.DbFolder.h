// Folders made concrete by converts: the folder convert of a tree (a folder class F and its
// document class E), the folder that makes its children through such a convert and offers the
// batch import of an import convert, and the base-data folder whose folder rows leave the
// type column to the table.
#pragma once

#include "elements/Sql.DBPathFolder.h"
#include "elements/Sql.DbConvert.h"

#include "core/Exception.h"

#include <QList>
#include <QString>

#include <functional>

namespace kv {

// The batch-import wizard: the prepared rows of a sheet for the import convert; null when the
// user did not finish it. Filled at start-up by the import dialogs.
using TBatchImportWizard = std::function<Ref<IInterfaceList>(IImportConvert* Convert)>;
TBatchImportWizard& BatchImportWizardSlot();

// The convert of a tree whose folders are F (a TDBPathFolder) and documents E (a
// TDbPathAtomBeElement). Every object it makes is on the convert's book; none keeps the parent
// it was made for (the parent lists it), each asks for its folder when it needs it.
template <class F, class E> class TFolderConvert : public TDbConvert, public virtual IFolderConvert {
public:
    Ref<IInterface> F_VarArryToElement(IInterface*, const QList<Variant>& ArrList) override {
        const Ref<F> folder = NewFolder();
        folder->LoadVArry(ArrList);
        folder->SQLFolderOP().Set_SynStatus(1);
        return Ref<IInterface>(static_cast<IPathFolder*>(folder.get()));
    }
    // Null for GUID_NULL (without reading) and for a missing row; a read that failed passes its
    // failure on, as TOLE::GetElement's does.
    Ref<IInterface> F_IIDToElement(IInterface*, const TGUID& AGUID) override {
        if (AGUID == GUID_NULL) return {};
        const Ref<F> folder = NewFolder();
        folder->SetUniqueIID(AGUID);
        const HRESULT read = folder->SQLFolderOP().Synchronization(0, nullptr);
        if (read == S_FALSE) return {};
        if (read != S_OK) throw Exception(ElementReadFailedText(folder->ClassName(), AGUID, Get_AccountBook().get()));
        return Ref<IInterface>(static_cast<IPathFolder*>(folder.get()));
    }
    // The new-document loop; each blank document lies in the parent folder before it opens.
    QList<Ref<IInterface>> D_New(IInterface* ParentPathFolder, const TSavedEvent& Saved) override {
        const Ref<IPathFolder> parent = Supports<IPathFolder>(ParentPathFolder);
        return OLE().template NewElements<E>(
            [parent](E* Blank) {
                if (parent) Blank->SetPathIID(parent->IID());
            },
            Saved);
    }
    Ref<IInterface> D_VarArryToElement(IInterface*, const QList<Variant>& ArrList) override {
        const Ref<E> document = OLE().template CreateElement<E>(ArrList);
        return Ref<IInterface>(static_cast<IViewElement*>(document.get()));
    }
    Ref<IInterface> D_IIDToElement(IInterface*, const TGUID& AGUID) override {
        const Ref<E> document = OLE().template GetElement<E>(AGUID);
        if (!document) return {};
        return Ref<IInterface>(static_cast<IViewElement*>(document.get()));
    }
    TGUID Get_BtypeIID() override { return MakeRef<E>()->Class_BtypeIID(); }

private:
    Ref<F> NewFolder() {
        const Ref<F> folder = MakeRef<F>();
        folder->Set_AccountBook(Get_AccountBook().get());
        return folder;
    }
};

// A folder whose kind is its folder convert (asked once, on first need) and which offers the
// batch import of its import convert.
class TOvConvertPathFolder : public TDBPathFolder {
public:
    TGUID GetBtypeIID() override;
    Ref<IPathFolder> F_IIDToElement(const TGUID& IID) override;
    Ref<IInterface> D_VarArryToElement(const QList<Variant>& ArrList) override;
    Ref<IInterface> D_IIDToElement(const TGUID& IID) override;
    Ref<IInterface> F_VarArryToElement(const QList<Variant>& ArrList) override;
    QList<Ref<IInterface>> D_New(const TSavedEvent& Saved) override;
    // The folder's menu, then, with an import convert and the import wizard (BatchImportWizardSlot),
    // a separator and "批量数据导入...(&I)".
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;

    Ref<IFolderConvert> FolderConvert();
    Ref<IImportConvert> ImportConvert();
    // Without the batch-import right: the refusal box and 1.
    HRESULT BatchImportWithPower();
    // The wizard, then ImportInFolder with its rows; 1 when the wizard was not finished.
    HRESULT BatchImport();

protected:
    // The kind's convert; the base names the class in a box and gives none.
    virtual Ref<IFolderConvert> Init_FolderConvert();
    // None: no batch import.
    virtual Ref<IImportConvert> Init_ImportConvert() { return {}; }

private:
    // The convert, failing loudly when the kind has none.
    IFolderConvert& Convert();
    IInterface* Self() { return static_cast<IPathFolder*>(this); }

    Ref<IFolderConvert> FFolderConvert;
    Ref<IImportConvert> FImportConvert;
    bool FFolderConvertAsked = false;
    bool FImportConvertAsked = false;
};

// The folders of the base-data kinds: their rows are inserted with IID, PathIID, FolderName
// and Comments only.
class TKvConvertPathFolder : public TOvConvertPathFolder {
public:
    QString InsertSQL() override;
    QString NewChildFolderSQL(const TGUID& IID, const QString& FolderName) override;
};

} // namespace kv
