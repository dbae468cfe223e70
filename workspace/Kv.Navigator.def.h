// What the navigator tree speaks besides the simple folder of its nodes: the folders shown
// expanded and the tree as a view. Declarations only.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/Interface.h"
#include "core/uinterface.h"
#include "elements/Velm.Element.def.h"

namespace kv {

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
