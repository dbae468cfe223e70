// The voucher drafts.
#include "workspace/uDraft.h"

#include "core/SysUtils.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Sql.DbListItemCollection.h"
#include "workspace/Kv.Navigator.h"

namespace kv {

TDraftManager::TDraftManager() {
    SetUniqueIID(KvDraftManagerIID);
}

QString TDraftManager::imgsrc() {
    return FolderImgSrc();
}

// Makes one path for each voucher type, in the form type.folders[folder], and passes it with List
// and the open book to AddResolved. The table sets the order of the entries. The answer is 0
// however many of the paths lead to a folder.
HRESULT TDraftManager::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    const std::pair<TGUID, TGUID> drafts[] = {
        {KvInStoreTypeIID, TGUID::FromLiteral("{82A49161-6C6A-47FE-82E4-571C5A40CD8D}")},
        {KvOutStoreTypeIID, TGUID::FromLiteral("{68402D0B-475F-4457-872A-1D175E41B66D}")},
        {KvTransferTypeIID, TGUID::FromLiteral("{40874446-9B1B-4763-87DE-708034EB8555}")},
    };
    for (const auto& [type, folder] : drafts)
        AddResolved(List, Get_AccountBook().get(), Format(u"%s.folders[%s]"_qs, {type.ToString(), folder.ToString()}));
    return 0;
}

} // namespace kv
