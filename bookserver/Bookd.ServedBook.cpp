// One served account book.
#include "bookserver/Bookd.ServedBook.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/AdoConn.Access.h"

#include <cstdio>

namespace kv {

TServedBook::TServedBook(const QString& FileName) : FFileName(FileName) {
    std::unique_ptr<TSqliteDb> db = OpenAccountBook(FFileName, TBookJournal::WriteAhead);
    const QStringList repeats = AddVoucherNumberIndexes(*db);
    if (!repeats.isEmpty())
        std::fprintf(stderr, "zezer-bookd: %s repeats voucher numbers; these tables stay without their unique index: %s\n",
                     qPrintable(FFileName), qPrintable(repeats.join(QStringLiteral(", "))));
    GiveBack(std::move(db));
}

TServedBook::~TServedBook() = default;

QString TServedBook::AnnexFolder() const {
    return FFileName + QStringLiteral(".annex");
}

std::unique_ptr<TSqliteDb> TServedBook::Take() {
    {
        std::lock_guard lock(FPoolLock);
        if (!FIdle.empty()) {
            std::unique_ptr<TSqliteDb> db = std::move(FIdle.back());
            FIdle.pop_back();
            return db;
        }
    }
    return OpenAccountBook(FFileName, TBookJournal::WriteAhead);
}

void TServedBook::GiveBack(std::unique_ptr<TSqliteDb> Db) {
    std::lock_guard lock(FPoolLock);
    FIdle.push_back(std::move(Db));
}

TServedBook::TLease::TLease(TServedBook& Book) : FBook(Book), FDb(Book.Take()) {}

TServedBook::TLease::~TLease() {
    if (FDb && FDb->IsOpen() && !FDb->InTransaction()) FBook.GiveBack(std::move(FDb));
}

void TServedBook::TLease::Drop() {
    FDb.reset();
}

bool TServedBook::CheckUser(const QString& UserName, const QString& PassWordDigest) {
    TLease lease(*this);
    QList<Variant> row;
    const QString sql = QStringLiteral("select MD5PassWrd,Status From Audit Where UserName=%1;")
                            .arg(MakeRef<TJetSqlMaker>()->StrToSql(UserName));
    if (!lease.Db().FirstRow(sql, row) || row.size() < 2) return false;
    const bool enabled = row[1].IsNull() || row[1].ToInt() == 0;
    return enabled && row[0].ToString().compare(PassWordDigest, Qt::CaseInsensitive) == 0;
}

} // namespace kv
