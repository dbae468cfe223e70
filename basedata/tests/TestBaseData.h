// Helpers of the base-data tests: a book file opened by the company layer with the product's
// database model and a logged-in user holding the rights the test grants, under a program
// object (for the page templates) with the list helpers registered; and driving the edit
// dialogs as a user does: typing into a named field and clicking OK.
#pragma once

#include "accountbook/tests/TestAccountBook.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Sql.DbListItemCollection.h"
#include "elements/Velm.CollectionOp.h"
#include "elements/tests/TestVoucher.h"
#include "product/Kv.DatabaseModel.h"

#include "core/UIService.h"

#include <QCoreApplication>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kv::test {

// Rights of a base-data kind: 0 view, 1 new, 2 edit, 3 delete, ...
inline constexpr int32_t AllBeRights = 0x3F;

struct TBaseDataBook {
    TProgramScope Program;
    TVoucherFile File;
    TVoucherFile::TOpened Opened;
    TVoucherBook& Book;
    TBookConn& Conn;

    explicit TBaseDataBook(int32_t Rights = AllBeRights)
        : Opened(OpenWith(File, Rights)), Book(*Opened.Book), Conn(*Opened.Conn) {
        RegisterCellsetHelpers();
    }
    ~TBaseDataBook() { CollectionHelperSlots() = {}; }

    void Run(const QString& Sql) { ASSERT_EQ(Conn.ExecuteBatchSql(Sql), S_OK) << Sql.toStdString(); }
    Variant Value(const QString& Sql) { return Conn.Value(Sql); }

private:
    static TVoucherFile::TOpened OpenWith(TVoucherFile& File, int32_t Rights) {
        TVoucherFile::TOpened o = File.Open();
        o.Book->Model = MakeRef<TKvDatabaseModel>();
        for (const TGUID& kind : {KvStoreRoomsIID, KvCapitalAccountsIID})
            o.User->Grant(kind, Rights);
        return o;
    }
};

// Types Text into the dialog's field named Field, replacing what it held.
inline void TypeInto(QDialog& Dialog, const QString& Field, const QString& Text) {
    auto* edit = Dialog.findChild<QLineEdit*>(Field);
    ASSERT_TRUE(edit) << Field.toStdString();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Latin keys are typed; other characters arrive as an input method commits them.
    for (const QChar c : Text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(edit, c.toLatin1());
            continue;
        }
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QCoreApplication::sendEvent(edit, &commit);
    }
}

// Clicks the dialog's OK button.
inline void ClickOK(QDialog& Dialog) {
    auto* ok = Dialog.findChild<QPushButton*>(u"BtOK"_qs);
    ASSERT_TRUE(ok);
    QTest::mouseClick(ok, Qt::LeftButton);
}

// A dialog that, as the user, types the fields (name, text) and clicks OK.
inline std::function<void(QDialog&)> TypeAndOK(QList<std::pair<QString, QString>> Fields) {
    return [Fields](QDialog& d) {
        for (const auto& [field, text] : Fields)
            TypeInto(d, field, text);
        ClickOK(d);
    };
}

} // namespace kv::test
