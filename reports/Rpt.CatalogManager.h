// A report catalog: a top element of the account book whose children are reports made anew at
// every read, shown as links on its page and found by the paths "<catalog>.folders[<IID>]".
// It reads nothing itself; a subclass lists its children.
#pragma once

#include "elements/Sql.DbSynax.h"
#include "elements/Sql.DbSyncElement.h"

#include <QString>

#include <cstdint>

namespace kv {

class TRptCatalogManager : public TDBSyncList,
                           public virtual IViewElement,
                           public virtual ICollection,
                           public virtual IHrefElement,
                           public virtual ISyntax,
                           public virtual ITypedElement,
                           public virtual IDisActiveAble {
public:
    QString Caption() override = 0;
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    // The braced text of the IID, under which the book registers the catalog.
    QString Href() override { return IID().ToString(); }
    // "res://<resource library>/FOLDER.BMP".
    QString imgsrc() override;
    QString Get_HrefText() override { return {}; }
    // 0: the page of the children's links.
    int ViewBy() override { return 0; }
    // The children (read when the catalog is blank).
    Variant Data() override;
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return TDBSyncList::GetSynchronizationAble(); }
    Ref<IInterfaceList> Get_Elements() override;
    int DisActive() override { return TDBSyncList::DisActive(); }
    int Get_TypeKind() override { return 0; }

    // "folders[<IID>]": the first child with that IID, after reading the catalog when it is
    // blank; null for any other part.
    Ref<IInterface> GetAttrbute(const QString& Synax) override;
    uint32_t Get_LastTouchTickCount() override { return FLastTouch; }

private:
    uint32_t FLastTouch = 0;
};

} // namespace kv
