// The registry of tables by element type behind IDataBaseModel: two dictionaries from type
// GUID to the voucher and base-data table descriptions. It registers nothing itself; a
// product's subclass fills both when it is built, and they never change afterwards.
#pragma once

#include "accountbook/Velm.AccountBook.Datastruct.h"
#include "core/uBaseClass.h"

#include <QString>

#include <memory>
#include <unordered_map>

namespace kv {

// Design:
//  1. Built completely by Build(), which the most derived constructor calls once: a base
//     constructor cannot reach the overrides. Voucher tables are registered before base-data
//     tables; a type is registered at most once (a second registration raises).
//  2. The model owns every entry for its whole life; entries never change after Build().
//  3. A lookup of a type that is not registered raises Exception "Item not found"; nothing is
//     returned. HasVrTable and HasBTable never raise.
class TOvDatabaseModel : public TLifeObject, public virtual IDataBaseModel {
public:
    using TVrTables = std::unordered_map<TGUID, std::unique_ptr<TVourcherTable>>;
    using TBeTables = std::unordered_map<TGUID, std::unique_ptr<TBTable>>;

    QString Get_IIDFdName() override;
    QString Get_VrDateFdName() override;
    QString Get_SNFdName() override;
    QString Get_EstablishTimeFdName() override;
    QString Get_ModifiedTimeFdName() override;
    QString Get_StatusFdName() override;
    QString Get_VrFdList(const TGUID& VtypeIID) override;
    QString Get_VrTbName(const TGUID& VtypeIID) override;
    QString Get_VrName(const TGUID& VtypeIID) override;
    QString Get_VrCatalog(const TGUID& VtypeIID) override;
    bool HasVrTable(const TGUID& VtypeIID) override;
    QString Get_BFdList(const TGUID& BTypeIID) override;
    QString Get_BTbName(const TGUID& BTypeIID) override;
    QString Get_FolderTbName(const TGUID& BTypeIID) override;
    QString Get_BName(const TGUID& BTypeIID) override;
    QString Get_BCatalog(const TGUID& BTypeIID) override;
    bool HasBTable(const TGUID& BTypeIID) override;

protected:
    TOvDatabaseModel() = default;
    void Build();

    virtual void Init_VrTables(TVrTables& VrTables) = 0;
    virtual void Init_BeTables(TBeTables& BeTables) = 0;

    // Add one entry under its own type GUID; raise Exception when the type is there already.
    static void AddVrTable(TVrTables& VrTables, const TGUID& VtypeIID, const QString& VrName,
                           const QString& TbName, const QString& FdList);
    static void AddBTable(TBeTables& BeTables, const TGUID& BTypeIID, const QString& BName,
                          const QString& BTbName, const QString& Folder_TbName, const QString& BFdList);

private:
    PVourcherTable GetVrTable(const TGUID& VtypeIID) const;
    PBTable GetBTable(const TGUID& BTypeIID) const;

    TVrTables VrTables;
    TBeTables BeTables;
};

} // namespace kv
