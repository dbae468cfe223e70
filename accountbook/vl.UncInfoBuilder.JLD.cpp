// Opening a hosted account book for an address.
#include "accountbook/vl.UncInfoBuilder.JLD.h"

#include "accountbook/Dbx.AccountBook.Info.h"
#include "core/velm.ProgressWorker.h"

namespace kv {

bool TJLDUncInfoBuilder::TryToInfoElement(IProgressTaskCallback* pTaskCB, Ref<IAccountBookInfoElement>& Info) {
    Info.reset();
    TProgressWorker worker;
    worker.TaskName = UNCStr;
    worker.RuningTxt = QStringLiteral("连接");
    worker.pTaskCB = pTaskCB;
    const TCLDConnBuilder builder{AppName, ip, port};
    const QString dbName = DbName;
    const TDbxConnectionPtr connection = worker.DoTimeconsumingFunc<TDbxConnectionPtr>(
        [builder, dbName] { return builder.ConnectAccountBook(dbName); }, nullptr);
    if (!connection) return false;
    Info = MakeRef<TDbxJetAccountBookInfo>(connection, UNCStr, AppName, DbName, ip, port);
    return true;
}

} // namespace kv
