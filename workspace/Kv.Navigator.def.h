// What the navigator tree speaks: its folders, the folders shown expanded and the tree as a
// view. Declarations only.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/Interface.h"
#include "core/uinterface.h"

namespace kv {

// A node of the navigator tree: an element holding the elements listed below it, read when
// the folder is synchronised (ISynchronizationAble).
class ISimpleFolder : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{CBCD33C7-EC13-4A3C-BFEC-3990F2F92938}");
    virtual Ref<IInterfaceList> Get_Folders() = 0;
};

// A folder that the tree shows expanded.
class IExpandFolder : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{DF1989C5-0179-4EC6-A7E7-89FE10ACAFEA}");
};

// The navigator tree as a view; also the context of its nodes' menus.
class IFolderView : public virtual IViewer {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{630D5607-772B-4B2B-B4A6-574D9B008053}");
    virtual Ref<IImageListManager> Get_ImageListManager() = 0;
};

} // namespace kv
