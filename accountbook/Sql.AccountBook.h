// The SQL layer of the open account book: it holds the book's data connection and database
// model and answers what the book knows through SQL: the version check against the book, the
// keep-alive of the connection, variable fields, voucher log items and their INSERT texts,
// rights sets and the path resolver of a login. The user check and the login log belong to the
// company layer, the database model to the product.
#pragma once

#include "accountbook/Velm.AccountBook.h"

namespace kv {

// The voucher log tables as the INSERT texts name them.
inline constexpr char16_t NewLogInsertTbName[] = u"LNewlog";
inline constexpr char16_t RecheckLogInsertTbName[] = u"LRecheckLog";
inline constexpr char16_t InvalidLogInsertTbName[] = u"LInValidLog";

// States as TVelmAccountBookElement; Init_DataConn moves created -> bound. Every variable
// field and log item is made anew for each request and reads its row at once.
class TSqlAccountBookElement : public TVelmAccountBookElement, public virtual ISqlAccountBookElement {
public:
    // ISqlAccountBookElement
    // Binds the connection and the information element; the business date becomes the
    // database side's date. 0.
    HRESULT Init_DataConn(ISqlDataConn* DataConn, IAccountBookInfoElement* Info) override;
    Ref<ISqlDataConn> Get_SqlDataConn() override { return FSqlDataConn; }
    Ref<IDataBaseModel> Get_DataBaseModel() override;
    Ref<IInterface> Get_BaseFolder(const TGUID&, const TGUID&, IInterface*) override { return {}; }
    // Raise Exception when nobody is logged in: the texts name the user.
    QString NewLogInsertSql(const TGUID& VIID) override;
    QString RecheckLogInsertSql(const TGUID& VIID) override;
    QString InvalidLogInsertSql(const TGUID& VIID) override;
    // Null when the view layer is not there (empty slots).
    Ref<IViewElement> CreateClueView(IInterface* Source) override;
    Ref<IViewElement> CreateMapView(IViewElement* ViewElement) override;
    Ref<IViewElement> CreatePivotView(IViewElement* ViewElement) override;

    // IVelmAccountBookElement
    bool QueryLoginValid() override { return true; }
    // Only while a user is logged in: keeps a working connection alive, or reconnects a
    // broken one and tells the user by a desktop notice when that fails.
    void KeepConnected() override;
    // True when the book's version row (the variable field named by the program's GUID)
    // demands a newer version of this program; false on every missing or malformed piece.
    bool QueryMustUpgrade() override;
    Ref<IAuthoritySet> XmlToAuthoritySet(const QString& Text) override;
    Ref<IAuthoritySet> XmlToAuthoritySet2(const QString& Text) override;
    Ref<IAuthoritySet> PowerXmlToAuthoritySet(const QString& Text) override;
    Ref<IAuthoritySet> PowerXmlToAuthoritySet2(const QString& Text) override;
    Ref<IVarField> GetVarFieldByName(const QString& Name, bool Create) override;
    Ref<IVarField> GetVarField(const TGUID& IID) override;
    Ref<IVarField> GetVarFieldEx(const TGUID& IID, const QString& Name, bool Create) override;
    // Null for a kind that is none of the five log kinds (without any SQL) and when the
    // voucher has no row of that kind.
    Ref<ILogItem> GetLogItem(const TGUID& VIID, const TGUID& LogKind) override;
    bool QueryContextMenuAble(Ref<IContextMenuAble>& ContextMenuAble) override;

protected:
    // The product's database model.
    virtual Ref<IDataBaseModel> CreateDataBaseModel() = 0;
    // A new resolver (AccountBookSlots) with the product's managers registered, of which
    // those whose rights item the user holds in use are made top-level objects.
    Ref<ISyntaxManage> CreateSyntaxManage(IAccountElement* Account) override;

    Ref<IDataBaseModel> FDataBaseModel;
    Ref<ISqlDataConn> FSqlDataConn;

private:
    QString LogInsertSql(const char16_t* TbName, const TGUID& VIID);
};

} // namespace kv
