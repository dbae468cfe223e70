// The product's driver: the program's driver once registered, the product's book type, a file
// named like a cloud account book never opened as a file, and a local book that opens and logs
// in through the driver with the product's account book from the creator slot and its user
// record with the user's rights.
#include "workspace/Kv.UncDriver.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/JetJLD.FmLogin.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/Orvane.AccountBook.Sql.h"
#include "core/KvProgConst.h"
#include "core/UIService.h"
#include "product/Kv.Audit.h"
#include "workspace/Kv.Prog.h"
#include "workspace/tests/TestProduct.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The company book as far as a login needs it: the product's rights items and its user
// records.
class TProductBook : public TOvAccountBookElement {
public:
    Ref<IElement> CreateMyCompany() override { return {}; }
    Ref<IInterface> QueryLinkManElement(const TGUID&) override { return {}; }
    HRESULT Get_AuthorityElements(TAuthorityElements& Items) override {
        Items = NewKvAuthorityElements();
        return S_OK;
    }

protected:
    Ref<IDataBaseModel> CreateDataBaseModel() override { return {}; }
    Ref<IAccountElement> CreateAccountElement(const TGUID& UserIID) override {
        return TKvAudit::CreateAccountElement(this, UserIID);
    }
};

} // namespace

TEST(TKvUncDriver, IsTheProgramsDriverForTheProductsBooks) {
    TProductScope scope;
    Ref<IUncDriver> driver = scope.Driver();
    ASSERT_TRUE(dynamic_cast<TKvUncDriver*>(driver.get()));
    EXPECT_EQ(dynamic_cast<TKvUncDriver*>(driver.get())->ProgDetail().Program_Name,
              KvProgConst().Program_Name);
    QString reason;
    Ref<IAccountBookInfoElement> info =
        driver->OpenUNC(QStringLiteral("JET4:") + scope.BookFile, nullptr, reason);
    ASSERT_TRUE(info) << reason.toStdString();
    EXPECT_EQ(info->Get_AccountBookTypeIID(), TGUID::FromLiteral("{6A6E1CE3-A1E1-45C6-948A-066FE7881DBD}"));
    EXPECT_TRUE(driver->IsMyAccountBookType(info.get()));
}

TEST(TKvUncDriver, AFileNamedLikeACloudBookIsNeverOpenedAsAFile) {
    TProductScope scope;
    const QString cloudName = scope.Dir.filePath(QStringLiteral("shop.KV"));
    ASSERT_TRUE(QFile::copy(scope.BookFile, cloudName));
    QString reason;
    EXPECT_FALSE(scope.Driver()->OpenUNC(QStringLiteral("JET4:") + cloudName, nullptr, reason));
    // It is resolved as a cloud book's name, which no test's service knows.
    EXPECT_EQ(reason, QStringLiteral("无法解析帐套地址: JET4:") + cloudName);
}

TEST(TKvUncDriver, ALocalBookOpensAndLogsInThroughTheDriver) {
    TProductScope scope;
    KvUncDriverSlots().NewAccountBookElement = [] {
        return Ref<ISqlAccountBookElement>(MakeRef<TProductBook>());
    };
    TScriptedUIService ui;
    TypePassword(ui, QStringLiteral("wrong"));
    TypePassword(ui, QString());
    Ref<IAccountBookInfoElement> info;
    QString reason;
    info = scope.Driver()->OpenUNC(QStringLiteral("JET4:") + scope.BookFile, nullptr, reason);
    Ref<ISqlAccountBookElement> book;
    Ref<IAccountElement> account;
    QString user;
    scope.Driver()->Login(info, book, account, user);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->IID(), AdministratorIID);
    EXPECT_EQ(account->Get_UserName(), QStringLiteral("Administrator"));
    EXPECT_EQ(account->Get_AuthorityElements()->Count(), 24);
    EXPECT_TRUE(account->HasViewPower(KvAuthorityIIDs[0]));
    EXPECT_EQ(user, QStringLiteral("Administrator"));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->Get_UNC(), QStringLiteral("JET4:") + scope.BookFile);
    ASSERT_EQ(ui.ShownOf(TUIKind::Warning).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Warning).first().Text, QStringLiteral("无效的用户名密码"));

    // The login's idle jobs run in the program's queue; the book is listed as a shortcut.
    book->Login(account.get(), nullptr);
    auto* program = dynamic_cast<TVelmoraProgam*>(GetProgram());
    ASSERT_TRUE(program->IdleScheduler());
    EXPECT_EQ(program->IdleScheduler()->Queue().size(), 4);
    EXPECT_TRUE(program->IdleScheduler()->IsTimerActive());
    Ref<IInterfaceList> recent = program->Get_RecentAccountBooks();
    ASSERT_EQ(recent->Count(), 1);
    EXPECT_EQ(Supports<IUNCElement>(recent->Get(0))->Get_UNC(), QStringLiteral("JET4:") + scope.BookFile);
    book->Logout();
    EXPECT_TRUE(program->IdleScheduler()->Queue().isEmpty());
}

TEST(TKvUncDriver, WithoutTheProductsBookEachTryTellsWhy) {
    TProductScope scope;
    KvUncDriverSlots() = {};
    TScriptedUIService ui;
    for (int i = 0; i < 4; ++i)
        TypePassword(ui, QString());
    QString reason;
    Ref<IAccountBookInfoElement> info =
        scope.Driver()->OpenUNC(QStringLiteral("JET4:") + scope.BookFile, nullptr, reason);
    Ref<ISqlAccountBookElement> book;
    Ref<IAccountElement> account;
    QString user;
    scope.Driver()->Login(info, book, account, user);
    EXPECT_FALSE(account);
    EXPECT_FALSE(book);
    const auto errors = ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors.first().Text.startsWith(QStringLiteral("无法创建帐套对象")));
    EXPECT_EQ(ui.Unused(), 1);
}
