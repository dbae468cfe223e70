// The account-book service of zezer-bookd: the books' identity, the login and the sessions of
// their users, the program's SQL under each session's guard (Bookd.BookService.cpp), and the
// downloads and attachments (Bookd.Transfers.cpp).
#pragma once

#include "accountbook/SqliteDb.h"
#include "accountbook/velm.DbxWire.h"
#include "bookserver/Bookd.ServedCall.h"
#include "bookserver/Bookd.ServerState.h"

#include <memory>
#include <string>

namespace kv {

class TReplyValues;

// Each public method serves the program's remote method of its name on its call (TServedCall);
// Bookd.Calls hands the calls over.
class TBookService final {
public:
    using TImpl = TBookServer::TImpl;

    explicit TBookService(TImpl& server) : S(server) {}

    TCallStatus Query_AcountBookTypeIIDStr(TServedCall* c, const dbx::Empty*, dbx::TextReply* r);
    TCallStatus Query_AcountBookIIDStr(TServedCall* c, const dbx::Empty*, dbx::TextReply* r);
    TCallStatus Query_AcountBook_Name(TServedCall* c, const dbx::Empty*, dbx::TextReply* r);
    TCallStatus Query_AcountBook_Versioin(TServedCall* c, const dbx::Empty*, dbx::TextReply* r);
    TCallStatus Query_AcountBook_Infomatioin(TServedCall* c, const dbx::Empty*, dbx::TextReply* r);
    TCallStatus Query_AcountBook_UserList(TServedCall* c, const dbx::Empty*, dbx::ValuesReply* r);

    TCallStatus InitDb(TServedCall* c, const dbx::InitDbRequest* q, dbx::BoolReply* r);

    TCallStatus TryOpenSqlProxy(TServedCall* c, const dbx::OpenSessionRequest* q, dbx::OpenSessionReply* r);

    TCallStatus Query_SessionUserIID(TServedCall* c, const dbx::SessionRequest* q, dbx::TextReply* r);

    TCallStatus ChangePassword(TServedCall* c, const dbx::ChangePasswordRequest* q, dbx::ResultReply* r);

    TCallStatus CloseSession(TServedCall* c, const dbx::SessionRequest* q, dbx::ResultReply* r);

    TCallStatus Noop(TServedCall* c, const dbx::SessionRequest* q, dbx::ResultReply* r);

    TCallStatus ExecuteBatchSql(TServedCall* c, const dbx::SqlRequest* q, dbx::ResultReply* r);

    TCallStatus ExecuteEffectSql(TServedCall* c, const dbx::EffectRequest* q, dbx::EffectReply* r);

    TCallStatus ExecuteOneValueSql(TServedCall* c, const dbx::SqlRequest* q, dbx::OneValueReply* r);

    TCallStatus ExecuteValueSql(TServedCall* c, const dbx::SqlRequest* q, dbx::ValueSqlReply* r);

    TCallStatus ExecuteColArrySql(TServedCall* c, const dbx::SqlRequest* q, dbx::ColArryReply* r);

    TStreamedAnswer ExecuteQuerySql(TServedCall* c, const dbx::SqlRequest* q, TServedWriter<dbx::RowBlock>* w);

    TStreamedAnswer DownloadDb(TServedCall* c, const dbx::SessionRequest* q, TServedWriter<dbx::DownloadPart>* w);

    TStreamedAnswer DownloadAnnex(TServedCall* c, const dbx::FileRequest* q, TServedWriter<dbx::DownloadPart>* w);

    TStreamedAnswer UploadAnnex(TServedCall* c, TServedStream<dbx::UploadDown, dbx::UploadUp>* stream);

private:
    TImpl& S;

    // A call's SQL in its session (SessionSql's steps), which a stream of rows keeps between the
    // turns of its answer.
    class TSessionCall;
    // The rows of a query, a block at a time as its program takes them.
    class TQueryRest;
    // An upload, its messages taken as they come.
    class TUploadRest;

    // Waits for a copy of the book for a download: a book has at most DownloadCopies at a time,
    // and a download that finds them all in use waits in the order the requests came. A user
    // who has a download of the book waiting or being sent already is refused at once. Of the
    // downloads being sent, the one that got its copy first is ended once the first in line has
    // waited DownloadWaitMs for it (counted from when it came or that one got its copy,
    // whichever was later). Answers OK with the copy's turn taken (in transfers.Sending).
    TCallStatus TakeDownloadTurn(TServedCall* c, const TServedBook& book, TImpl::TTransfers& transfers,
                                 const QString& owner, const TStreamWatch::TCall& call);

    // Ends a query (ESqlError with its cause) whose read has lasted StatementMs since Since while
    // the book's write-ahead log stands beyond ServedJournalLimitBytes: its snapshot goes, so
    // that the log is cut back.
    void EndAReadThatHoldsTheLog(TServedCall* c, const TSqliteDb& db, TClock::time_point since) const;

    TCallStatus CheckAccount(TServedCall* c) const;

    TCallStatus BookOfCall(TServedCall* c, std::shared_ptr<TServedBook>& book) const;

    TCallStatus SessionOf(TServedCall* c, const std::string& id, TImpl::TSession& session) const;

    // Whether a statement's failure is the call's error, not only its result: the guard stopped
    // it or refused its write to the table of users, the call was given up, or it went beyond
    // SessionValueBytes.
    static bool Reported(TServedCall* c, const TSessionGuard& guard, const ESqlError& e);

    // Runs body on a borrowed connection: a failure of the file drops the connection and
    // answers INTERNAL; an SQL error answers INVALID_ARGUMENT.
    template <class F> TCallStatus Guarded(TServedBook& book, F&& body);
    // The same on the connection of lease, borrowed when it holds none.
    template <class F>
    static TCallStatus Guarded(TServedBook& book, std::unique_ptr<TServedBook::TLease>& lease, F&& body);

    // Admits a call (TUserHoldings): one of the session's user in the session, counted to the
    // user he counts as (TImpl::HolderOf), or with no
    // session one of nobody's (TCallKind::Login or Opening) from the call's connection and
    // address. A refusal answers its cause: DbxSqlErrorStatus for a session's call (a
    // statement's failure, the session stays), RESOURCE_EXHAUSTED else.
    TCallStatus Admit(TServedCall* c, const TImpl::TSession* session, const std::string& id, TCallKind kind,
                      std::unique_ptr<TUserHoldings::TAdmission>& held) const;
    // The session of the call (SessionOf), and the call admitted in it as kind (Admit).
    TCallStatus AdmittedSessionOf(TServedCall* c, const std::string& id, TCallKind kind,
                                  TImpl::TSession& session,
                                  std::unique_ptr<TUserHoldings::TAdmission>& held) const;

    // SQL of a session, run by body on a borrowed connection under the session's guard and
    // within the call's memory (TSqliteCall, counted to its user's share), admitted as kind; a
    // statement sql longer than SessionStatementBytes is refused before it is copied.
    // Reply: the call's one answer, which keeps the call admitted, its bytes counted to the
    // user's share, until gRPC has sent it (KeptUntilSent); null for a stream of rows.
    template <class F>
    TCallStatus SessionSql(TServedCall* c, const std::string& id, const std::string& sql,
                           const google::protobuf::MessageLite* reply, F&& body,
                           TCallKind kind = TCallKind::Short);
    // The same for a stream of rows.
    template <class F>
    TCallStatus StreamSql(TServedCall* c, const std::string& id, const std::string& sql, F&& body) {
        return SessionSql(c, id, sql, nullptr, std::forward<F>(body), TCallKind::Long);
    }
    // A handler done with its one answer: what it was admitted for, and the answer's bytes (the
    // reply and its encoded copy) in place of its SQLite memory, stay counted to its user until
    // the server has ended the call, however long its peer takes to take the answer. False,
    // nothing kept, when a large answer would take the user's share past its limit: it is not sent.
    static bool KeptUntilSent(TServedCall* c, std::shared_ptr<TUserHoldings::TAdmission>& held,
                              const google::protobuf::MessageLite& reply);
    // An answer of at most this many bytes (twice its size) is kept whatever its user's share
    // holds; a larger one that would pass the share is not sent.
    static constexpr int64_t SmallAnswerBytes = 128 << 10;

    // Encodes the first Count columns of the cursor's first row within one message, counted to
    // the call by Kept (which the handler keeps until its answer is kept, KeptUntilSent), and
    // hands them to Take; false, taking nothing, when there is no row.
    template <class F> static bool FirstValues(TSqliteCursor& cursor, int count, TReplyValues& kept, F&& take);

    TCallStatus DbValueText(TServedCall* c, const TGUID& row, const char* column, dbx::TextReply* r);
};

} // namespace kv
