// One account book that zezer-bookd serves: its file, the pool of database connections its
// calls borrow, the lock that lines its writers up, its user check and its folder of
// attachments. Knows nothing of the wire.
#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace kv {

class TSqliteDb;

// Invariants:
//  1. A connection serves one call at a time: a call borrows one (TLease) and gives it back;
//     a connection whose file failed (EDatabaseIOError) is dropped, not given back.
//  2. Writers hold WriteLock for their whole statement or batch, so calls on a busy book wait
//     their turn; readers take no lock (write-ahead logging: they never wait for the writer).
class TServedBook {
public:
    // Opens the file once as an account book (raises as OpenAccountBook when it is none).
    explicit TServedBook(const QString& FileName);
    ~TServedBook();

    class TLease {
    public:
        explicit TLease(TServedBook& Book);
        ~TLease();
        TLease(const TLease&) = delete;
        TLease& operator=(const TLease&) = delete;
        TSqliteDb& Db() { return *FDb; }
        // The connection failed below SQL: it is closed instead of given back.
        void Drop();

    private:
        TServedBook& FBook;
        std::unique_ptr<TSqliteDb> FDb;
    };

    const QString& FileName() const { return FFileName; }
    // "<book file>.annex": the book's attachments.
    QString AnnexFolder() const;
    std::mutex& WriteLock() { return FWriteLock; }
    // True when the user may log in (status 0 or none) with the password digest (compared
    // without regard to case).
    bool CheckUser(const QString& UserName, const QString& PassWordDigest);

private:
    std::unique_ptr<TSqliteDb> Take();
    void GiveBack(std::unique_ptr<TSqliteDb> Db);

    const QString FFileName;
    std::mutex FPoolLock;
    std::vector<std::unique_ptr<TSqliteDb>> FIdle;
    std::mutex FWriteLock;
};

} // namespace kv
