// A program that sends one large batch to a hosted book and is killed while it does: it writes
// "sending" to its output just before the call, so that the test kills it mid-transfer.
// Arguments: port, book name, row name, row count.
#include "BatchRows.h"
#include "accountbook/velm.DbxConn.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "core/EMBMD5.h"
#include "core/KvProgConst.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace kv;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) return 2;
    const QString batch = test::InsertRows(args[3], args[4].toInt());
    QString session;
    const TDbxConnectionPtr conn = TCLDConnBuilder{KvProgConst().Program_Name, u"127.0.0.1"_qs, args[1]}.ConnectSession(
        args[2], u"Administrator"_qs, session, MD5Str(QString()));
    if (!conn) return 1;
    std::fputs("sending\n", stdout);
    std::fflush(stdout);
    try {
        TDbxSqlSVRProxy(conn).ExecuteBatchSql(session, batch);
    } catch (...) {
        return 1;
    }
    return 0;
}
