// The product logged in on a real book for the task panel's tests: a main window that records
// what it is asked to open, voucher managers of four kinds that make a new voucher each, and
// the login through the program's driver for the administrator or a given user.
#pragma once

#include "accountbook/tests/TestRights.h"
#include "accountbook/DataConn.h"
#include "core/uCommClass.h"
#include "workspace/Kv.AccountBook.h"
#include "workspace/tests/TestProduct.h"

#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace kv::test {

// A page of the window's task panel.
inline QWidget* NewPage(QWidget* Host) {
    auto* page = new QWidget(Host);
    new QVBoxLayout(page);
    return page;
}

// The main window as the bars see it: its book and a route whose current entry it shows.
class TFakeMainWindow : public TLifeObject, public virtual IAccountBookWindow, public virtual IViewWindow {
public:
    Ref<IInterface> Get_ActiveAccountBookElement() override { return Book; }
    Ref<IRoute> Get_Route() override { return Route; }
    Ref<IRoute> Get_FocusElements() override { return {}; }
    void RefreshView() override {}

    Ref<IInterface> Book;
    Ref<THistory> Route = MakeRef<THistory>();
};

// An element shown by the window.
class TFakeViewElement : public TLifeObject, public virtual IViewElement {
public:
    explicit TFakeViewElement(QString Caption) : FCaption(std::move(Caption)) {}
    TGUID IID() override { return FIID; }
    QString Caption() override { return FCaption; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return {}; }
    int ViewBy() override { return 0; }
    Variant Data() override { return {}; }
    TGUID FIID = CreateRandomGUID();
    QString FCaption;
};

// The manager of a voucher kind: a link in the tree that makes new vouchers.
class TFakeVoucherManager : public TFakeViewElement, public virtual IHrefElement, public virtual INewable {
public:
    TFakeVoucherManager(const TGUID& Type, QString Caption) : TFakeViewElement(std::move(Caption)) { FIID = Type; }
    QString Href() override { return FIID.ToString(); }
    QString imgsrc() override { return {}; }
    QString Get_HrefText() override { return {}; }
    Ref<IInterface> NewElement() override {
        ++Made;
        return Ref<IInterface>(static_cast<IViewElement*>(MakeRef<TFakeViewElement>(u"新单据"_qs).get()));
    }
    QString Get_NewCaption() override { return Caption(); }
    int Made = 0;
};

struct TTaskPanelScope : TProductScope {
    Ref<TKv13AccountBookElement> Book;
    Ref<IAccountElement> Admin;
    Ref<TFakeMainWindow> Window = MakeRef<TFakeMainWindow>();
    std::map<TGUID, Ref<TFakeVoucherManager>> Vouchers; // of the current login

    TTaskPanelScope() {
        const std::pair<TGUID, QString> kinds[] = {
            {KvQuotationTypeIID, u"报价单"_qs}, {KvOutStoreTypeIID, u"出库单"_qs},
            {KvInStoreTypeIID, u"入库单"_qs},   {KvTransferTypeIID, u"调拨单"_qs}, {KvOrderTypeIID, u"订购单"_qs}};
        for (const auto& [type, caption] : kinds)
            KvAccountBookSlots().Kinds[type].NewManager = [this, type, caption](IKvAccountBookElement*) {
                Vouchers[type] = MakeRef<TFakeVoucherManager>(type, caption);
                return Ref<IInterface>(static_cast<IHrefElement*>(Vouchers[type].get()));
            };
        TScriptedUIService ui;
        TypePassword(ui, QString());
        QString reason;
        Ref<IAccountBookInfoElement> info = Driver()->OpenUNC(u"JET4:"_qs + BookFile, nullptr, reason);
        Ref<ISqlAccountBookElement> book;
        QString user;
        Driver()->Login(info, book, Admin, user);
        Book = Ref<TKv13AccountBookElement>(dynamic_cast<TKv13AccountBookElement*>(book.get()));
        Window->Book = Ref<IInterface>(static_cast<IKvAccountBookElement*>(Book.get()));
    }
    ~TTaskPanelScope() {
        if (Book && Book->Get_ActiveAccountElement()) Book->Logout();
        Window->Book.reset();
    }

    void LoginAs(IAccountElement* Account) {
        if (Book->Get_ActiveAccountElement()) Book->Logout();
        Book->Login(Account, static_cast<IViewWindow*>(Window.get()));
    }
    void Exec(const QString& Sql) { ASSERT_EQ(Book->Get_SqlDataConn()->ExecuteBatchSql(Sql), S_OK) << Sql.toStdString(); }
    QString G(const TGUID& IID) { return Book->Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(IID); }
    // A customer row in the folder (the customers' root by default).
    TGUID AddCust(const QString& Name, const TGUID& Folder = KvCustTypeIID) {
        const TGUID iid = CreateRandomGUID();
        Exec(u"insert into ECust(IID,PathIID,SerialCode,CustName) values ("_qs + G(iid) + u","_qs + G(Folder) + u",'C"_qs +
             QString::number(++Rows) + u"','"_qs + Name + u"')"_qs);
        return iid;
    }
    // A customer folder below the customers' root.
    TGUID AddCustFolder(const QString& Name) {
        const TGUID iid = CreateRandomGUID();
        Exec(u"insert into ECustFolder(IID,PathIID,FolderName) values ("_qs + G(iid) + u","_qs + G(KvCustTypeIID) + u",'"_qs +
             Name + u"')"_qs);
        return iid;
    }
    int Rows = 0;
    // A user with only the given rights.
    Ref<TFakeAccount> Clerk() {
        Ref<TFakeAccount> clerk = MakeRef<TFakeAccount>(u"张三"_qs, QString());
        clerk->UserIID = CreateRandomGUID();
        return clerk;
    }
};

} // namespace kv::test
