// The product's program for the workspace tests: a Qt application, the program over a temporary
// folder with the product's driver and account book registered, a new account-book file, the
// login dialog's password typed by the scripted user, and the book logged in.
#pragma once

#include "accountbook/AccountBookSchema.h"
#include "accountbook/JetJLD.FmLogin.h"
#include "accountbook/Velm.AccountBook.h"
#include "bookserver/tests/BookdProcess.h"
#include "core/UIService.h"
#include "core/tests/TestApp.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "workspace/Kv.AccountBook.Tools.h"
#include "workspace/Kv.AccountBook.h"
#include "workspace/Kv.Prog.h"
#include "workspace/Kv.UncDriver.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kv::test {

// For one scope: the product's program over a temporary folder, its driver and account book
// registered, and a new account-book file; every slot is emptied at the end.
struct TProductScope {
    QTemporaryDir Dir;
    QString BookFile = Dir.filePath(QStringLiteral("账套.wdb"));

    TProductScope() {
        TestApp();
        qputenv("XDG_DATA_HOME", Dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", Dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("ZEZER_MACHINE_CONFIG_DIR", Dir.filePath(QStringLiteral("machine")).toUtf8());
        CreateAccountBook(BookFile);
        InitKvProgram();
    }
    ~TProductScope() {
        ReleaseKvProgram();
        ProgramSlots() = {};
        AccountBookSlots() = {};
        KvUncDriverSlots() = {};
        KvAccountBookSlots() = {};
        KvBookToolSlots() = {};
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("ZEZER_MACHINE_CONFIG_DIR");
    }
    TProductScope(const TProductScope&) = delete;
    TProductScope& operator=(const TProductScope&) = delete;

    Ref<IUncDriver> Driver() { return GetProgram()->Get_UncDriver(); }
};

inline void TypePassword(TScriptedUIService& ui, const QString& password) {
    ui.AnswerDialog([password](QDialog& dialog) {
        auto& form = dynamic_cast<TFmJetJLDLogin&>(dialog);
        form.EPassWrd->setText(password);
        form.BtOk->click();
    });
}

// The program as it starts, the administrator logged in to the new book file; writers of
// providers and wares.
struct TLoggedInBook : TProductScope {
    Ref<TKv13AccountBookElement> Book;

    TLoggedInBook() {
        TScriptedUIService ui;
        TypePassword(ui, QString());
        QString reason;
        Ref<IAccountBookInfoElement> info = Driver()->OpenUNC(u"JET4:"_qs + BookFile, nullptr, reason);
        Ref<ISqlAccountBookElement> opened;
        Ref<IAccountElement> admin;
        QString user;
        Driver()->Login(info, opened, admin, user);
        Book = Ref<TKv13AccountBookElement>(dynamic_cast<TKv13AccountBookElement*>(opened.get()));
        if (Book) Book->Login(admin.get(), nullptr);
    }
    ~TLoggedInBook() {
        if (Book) Book->Logout();
    }
    void Exec(const QString& Sql) { ASSERT_EQ(Book->Get_SqlDataConn()->ExecuteBatchSql(Sql), S_OK) << Sql.toStdString(); }
    QString G(const TGUID& IID) { return Book->Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(IID); }
    TGUID AddProvider(const QString& SN, const QString& Name, int Status = 0) {
        const TGUID iid = CreateRandomGUID();
        Exec(Format(u"insert into EProvider(IID,PathIID,Status,SerialCode,ProviderName) values (%s,%s,%d,'%s','%s');",
                    {G(iid), G(KvProviderTypeIID), Status, SN, Name}));
        return iid;
    }
    TGUID AddWare(const TGUID& Folder, const QString& SN, const QString& Name, int Status = 0, int InPrice = 0) {
        const TGUID iid = CreateRandomGUID();
        Exec(Format(u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,unitName,InPrice) values "
                    u"(%s,%s,%d,'%s','%s','件',%d);",
                    {G(iid), G(Folder), Status, SN, Name, InPrice}));
        return iid;
    }
};

#ifdef ZEZER_BOOKD // where the target names the server program
// The product over the scope's folder, served by zezer-bookd on a loopback port.
struct TServedScope : TProductScope, TBookdProcess {
    // port 0: a free one.
    explicit TServedScope(int port = 0) : TBookdProcess(QStringLiteral(ZEZER_BOOKD), Dir.path(), port) {}
    QString UNC() const { return u"JLD:127.0.0.1,%1|账套"_qs.arg(Port); }
};
#endif

// The administrator logged in on the served book, as the login dialog does it.
inline Ref<TKv13AccountBookElement> LogIn(TProductScope& scope, const QString& unc) {
    TScriptedUIService ui;
    TypePassword(ui, QString());
    QString reason;
    Ref<IAccountBookInfoElement> info = scope.Driver()->OpenUNC(unc, nullptr, reason);
    if (!info) {
        ADD_FAILURE() << reason.toStdString();
        return {};
    }
    Ref<ISqlAccountBookElement> opened;
    Ref<IAccountElement> admin;
    QString user;
    scope.Driver()->Login(info, opened, admin, user);
    Ref<TKv13AccountBookElement> book(dynamic_cast<TKv13AccountBookElement*>(opened.get()));
    if (book && admin) book->Login(admin.get(), nullptr);
    return admin ? book : nullptr;
}

} // namespace kv::test
