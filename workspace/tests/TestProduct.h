// The product's program for the workspace tests: a Qt application, the program over a temporary
// folder with the product's driver and account book registered, a new account-book file, and
// the login dialog's password typed by the scripted user.
#pragma once

#include "accountbook/AccountBookSchema.h"
#include "accountbook/JetJLD.FmLogin.h"
#include "accountbook/Velm.AccountBook.h"
#include "core/UIService.h"
#include "core/tests/TestApp.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "workspace/Kv.AccountBook.h"
#include "workspace/Kv.Prog.h"
#include "workspace/Kv.UncDriver.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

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

// The administrator (empty password) logged in to the scope's book through the program's
// driver, as the login dialog logs in; null when the book does not open.
inline Ref<TKv13AccountBookElement> LogInAdministrator(TProductScope& Scope) {
    TScriptedUIService ui;
    TypePassword(ui, QString());
    QString reason;
    Ref<IAccountBookInfoElement> info =
        Scope.Driver()->OpenUNC(QStringLiteral("JET4:") + Scope.BookFile, nullptr, reason);
    Ref<ISqlAccountBookElement> opened;
    Ref<IAccountElement> admin;
    QString user;
    Scope.Driver()->Login(info, opened, admin, user);
    const Ref<TKv13AccountBookElement> book(dynamic_cast<TKv13AccountBookElement*>(opened.get()));
    if (book) book->Login(admin.get(), nullptr);
    return book;
}

} // namespace kv::test
