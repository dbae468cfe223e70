// Opening a local account book.
#include "accountbook/vl.UncInfoBuilder.Jet.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/Ado.AccountBook.Info.h"
#include "accountbook/AdoConn.Access.h"
#include "accountbook/DataConn.Ado.Jet4.h"
#include "accountbook/SqliteDb.h"
#include "core/SysUtils.h"
#include "core/velm.ProgressWorker.h"

namespace kv {

// Turns a local database file into an information element in three stages: the existence check on
// the calling thread, the open on a worker thread, and the book check through the new connection.
// The worker's result travels in one shared structure, so the database and its repeated numbers
// arrive together or not at all. Info and RepeatedNumbers are filled only after the book check has
// passed.
bool TJetUncInfoBuilder::TryToInfoElement(const QString& UNC, const QString& DbFile,
                                          Ref<IAccountBookInfoElement>& Info,
                                          IProgressTaskCallback* pTaskCB) {
    Info.reset();
    ErrorText.clear();
    const TAccessTunnelBuilder tunnel{DbFile};
    if (!tunnel.FileExists()) {
        ErrorText = tunnel.MissingFileText();
        return false;
    }
    TProgressWorker worker;
    worker.TaskName = QStringLiteral("账套");
    worker.RuningTxt = QStringLiteral("连接..");
    worker.pTaskCB = pTaskCB;
    RepeatedNumbers.clear();
    struct TOpened {
        std::shared_ptr<TSqliteDb> Db;
        QStringList Repeats;
    };
    const auto opened = worker.DoTimeconsumingFunc<std::shared_ptr<TOpened>>(
        [tunnel] {
            auto opened = std::make_shared<TOpened>();
            opened->Db = tunnel.Build();
            opened->Repeats = AddVoucherNumberIndexes(*opened->Db);
            return opened;
        },
        nullptr);
    // A null result means the worker delivered nothing; ErrorText is then set only if ExceptionOf
    // finds an exception that the worker kept.
    const std::shared_ptr<TSqliteDb> db = opened ? opened->Db : nullptr;
    if (!db) {
        if (const Exception* e = ExceptionOf(worker.FFatalException)) ErrorText = e->Message();
        return false;
    }
    const Ref<ISqlDataConn> conn = TAdoJetDataConnBuilder{QString(), db, UNC}.Build();
    const Ref<TAdoAccountBookInfo> info = MakeRef<TAdoAccountBookInfo>(conn);
    bool isBook = false;
    // An Exception from the query leaves isBook false, so an unreadable file takes the same path
    // as one of another type, with the exception's message in place of the general text.
    try {
        isBook = info->Query_IsOvAcountBookType();
        if (!isBook) ErrorText = Format(u"该文件不是帐套文件或帐套文件版本不正确: %s", {DbFile});
    } catch (const Exception& e) {
        ErrorText = e.Message();
    }
    // A refused book closes with its connection here.
    if (isBook) {
        Info = info;
        RepeatedNumbers = opened->Repeats;
    }
    return isBook;
}

} // namespace kv
