// Lookups of the table registry and its registration helpers.
#include "product/Orvane.DatabaseModel.h"

#include "core/Exception.h"
#include "core/SysUtils.h"

namespace kv {

namespace {

// Keeps the table descriptions of voucher and base-data types in two hash maps keyed by type GUID
// and answers questions about table names, column lists and captions from them. Build fills the
// maps through the subclass's two overrides, which add entries with AddVrTable and AddBTable;
// afterwards the getters only read. The per-type getters go through GetVrTable or GetBTable, which
// raise for an unknown type, while the two Has methods just test for the key. The shared column
// names are constants and do not need Build.
[[noreturn]] void RaiseNotFound() {
    throw Exception(QStringLiteral("Item not found"));
}

[[noreturn]] void RaiseDuplicate(const TGUID& TypeIID) {
    throw Exception(Format(u"Duplicates not allowed: %s", {TypeIID.ToString()}));
}

} // namespace

void TOvDatabaseModel::Build() {
    // Q_ASSERT_X checks nothing in a build without assertions; a second run is then stopped by the
    // first type that is registered again.
    Q_ASSERT_X(VrTables.empty() && BeTables.empty(), "TOvDatabaseModel::Build", "built twice");
    Init_VrTables(VrTables);
    Init_BeTables(BeTables);
}

// The three texts have the same type, so swapping two of them in a call still compiles; keep to
// the order caption, table, column list.
void TOvDatabaseModel::AddVrTable(TVrTables& VrTables, const TGUID& VtypeIID, const QString& VrName,
                                  const QString& TbName, const QString& FdList) {
    auto entry = std::make_unique<TVourcherTable>();
    entry->VtypeIID = VtypeIID;
    entry->VrName = VrName;
    entry->TbName = TbName;
    entry->FdList = FdList;
    // emplace leaves an existing entry as it was and answers false, so a duplicate raises without
    // replacing the first description.
    if (!VrTables.emplace(VtypeIID, std::move(entry)).second) RaiseDuplicate(VtypeIID);
}

// Here too the texts compile in any order: caption, table, folder table, column list.
void TOvDatabaseModel::AddBTable(TBeTables& BeTables, const TGUID& BTypeIID, const QString& BName,
                                 const QString& BTbName, const QString& Folder_TbName,
                                 const QString& BFdList) {
    auto entry = std::make_unique<TBTable>();
    entry->BTypeIID = BTypeIID;
    entry->BTbName = BTbName;
    entry->BName = BName;
    entry->Folder_TbName = Folder_TbName;
    entry->BFdList = BFdList;
    if (!BeTables.emplace(BTypeIID, std::move(entry)).second) RaiseDuplicate(BTypeIID);
}

PVourcherTable TOvDatabaseModel::GetVrTable(const TGUID& VtypeIID) const {
    const auto it = VrTables.find(VtypeIID);
    // RaiseNotFound does not return, so the iterator below is valid to dereference.
    if (it == VrTables.end()) RaiseNotFound();
    // The pointer is borrowed from the map. The entry lives on the heap, so it stays put even if
    // the map rehashes.
    return it->second.get();
}

PBTable TOvDatabaseModel::GetBTable(const TGUID& BTypeIID) const {
    const auto it = BeTables.find(BTypeIID);
    if (it == BeTables.end()) RaiseNotFound();
    return it->second.get();
}

// This and the five names below are the same for all types, so they are not looked up in the
// registry.
QString TOvDatabaseModel::Get_IIDFdName() {
    return QStringLiteral("IID");
}
QString TOvDatabaseModel::Get_VrDateFdName() {
    return QStringLiteral("VrDate");
}
QString TOvDatabaseModel::Get_SNFdName() {
    return QStringLiteral("SN");
}
QString TOvDatabaseModel::Get_EstablishTimeFdName() {
    return QStringLiteral("EstablishTime");
}
QString TOvDatabaseModel::Get_ModifiedTimeFdName() {
    return QStringLiteral("ModifiedTime");
}
QString TOvDatabaseModel::Get_StatusFdName() {
    return QStringLiteral("Status");
}

QString TOvDatabaseModel::Get_VrFdList(const TGUID& VtypeIID) {
    return GetVrTable(VtypeIID)->FdList;
}
QString TOvDatabaseModel::Get_VrTbName(const TGUID& VtypeIID) {
    return GetVrTable(VtypeIID)->TbName;
}
QString TOvDatabaseModel::Get_VrName(const TGUID& VtypeIID) {
    return GetVrTable(VtypeIID)->VrName;
}
QString TOvDatabaseModel::Get_VrCatalog(const TGUID& VtypeIID) {
    return GetVrTable(VtypeIID)->VrCatalog;
}
// Ask this first where a type may be unregistered, since the getters above raise for it.
bool TOvDatabaseModel::HasVrTable(const TGUID& VtypeIID) {
    return VrTables.contains(VtypeIID);
}

QString TOvDatabaseModel::Get_BFdList(const TGUID& BTypeIID) {
    return GetBTable(BTypeIID)->BFdList;
}
QString TOvDatabaseModel::Get_BTbName(const TGUID& BTypeIID) {
    return GetBTable(BTypeIID)->BTbName;
}
QString TOvDatabaseModel::Get_FolderTbName(const TGUID& BTypeIID) {
    return GetBTable(BTypeIID)->Folder_TbName;
}
QString TOvDatabaseModel::Get_BName(const TGUID& BTypeIID) {
    return GetBTable(BTypeIID)->BName;
}
QString TOvDatabaseModel::Get_BCatalog(const TGUID& BTypeIID) {
    return GetBTable(BTypeIID)->BCatalog;
}
bool TOvDatabaseModel::HasBTable(const TGUID& BTypeIID) {
    return BeTables.contains(BTypeIID);
}

} // namespace kv
