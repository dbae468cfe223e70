// A catalog folder of other managers ("目录"): it shows its children as a list and searches
// through the children that can be searched, one after the other. A subclass lists the
// children.
#pragma once

#include "elements/Sql.DbListItemCollection.h"
#include "elements/Velm.Cellset.def.h"
#include "workspace/Kv.Navigator.def.h"

namespace kv {

class TDbManager : public TDBListItemCollection, public virtual ISimpleFolder, public virtual IFilterAble {
public:
    QString Caption() override { return u"目录"_qs; }
    QString Hint() override { return u"包括：\r\n"_qs; }
    TGUID Get_TypeIID() override;
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return TDBListItemCollection::GetSynchronizationAble(); }
    Ref<IInterfaceList> Folders() override { return GetElements(); }
    bool HasChildren() override { return GetElements()->Count() > 0; }

    // The hits of every searchable child appended in child order.
    HRESULT FilterByText(const QString& Text, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) override;
    HRESULT FilterByValue(const Variant& Value, IProgressTaskCallback* Callback, Ref<IInterfaceList>& List) override;
    // The first searchable child that finds the IID answers.
    HRESULT FindByIID(const TGUID& IID, IProgressTaskCallback* Callback, Ref<IInterface>& Element) override;
    HRESULT FindLoadedByIID(const TGUID& IID, Ref<IInterface>& Element) override;
    // IFilterAble is the manager's own; the rest as every list.
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

private:
    // The hits of Filter over every searchable child, appended in child order.
    Ref<IInterfaceList> Gather(const std::function<HRESULT(IFilterAble*, Ref<IInterfaceList>&)>& Filter);
};

} // namespace kv
