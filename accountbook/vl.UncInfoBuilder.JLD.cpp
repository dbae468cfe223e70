// Opening a hosted account book for an address.
#include "accountbook/vl.UncInfoBuilder.JLD.h"

#include "accountbook/Dbx.AccountBook.Info.h"
#include "core/velm.ProgressWorker.h"

#include <utility>

namespace kv {

// Connects to a hosted book on a worker thread and wraps the connection in an information element.
// The worker returns the connection paired with an error text, so a null connection brings its own
// reason along.
bool TJLDUncInfoBuilder::TryToInfoElement(IProgressTaskCallback* pTaskCB, Ref<IAccountBookInfoElement>& Info) {
    Info.reset();
    ErrorText.clear();
    TProgressWorker worker;
    worker.TaskName = UNCStr;
    worker.RuningTxt = QStringLiteral("连接");
    worker.pTaskCB = pTaskCB;
    const TCLDConnBuilder builder{AppName, ip, port, Tls};
    const QString dbName = DbName;
    using TReached = std::pair<TDbxConnectionPtr, QString>;
    // The lambda holds copies of the builder and the name, so the worker thread does not read this
    // object's fields while it runs.
    const TReached reached = worker.DoTimeconsumingFunc<TReached>(
        [builder, dbName] {
            TReached result;
            result.first = builder.ConnectAccountBook(dbName, {}, &result.second);
            return result;
        },
        TReached{});
    const TDbxConnectionPtr& connection = reached.first;
    if (!connection) {
        ErrorText = reached.second;
        return false;
    }
    Info = MakeRef<TDbxJetAccountBookInfo>(connection, UNCStr, AppName, DbName, ip, port);
    return true;
}

} // namespace kv
