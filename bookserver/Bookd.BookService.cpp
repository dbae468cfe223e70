// The account-book service: identity, logins and sessions, and the program's SQL.
#include "bookserver/Bookd.BookService.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/AdoConn.Access.h"
#include "accountbook/DbError.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/SqliteMemory.h"
#include "accountbook/velm.DbxConn.h"
#include "bookserver/Bookd.Replies.h"
#include "core/Guid.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace kv {

// Why a read was ended for the book's log, told to its program: it had read longer than Bound
// while the log stood beyond its bound (LongRead), or the log had stood beyond it for Bound.
static QString ReadHoldsTheLogText(bool LongRead, std::chrono::milliseconds Bound) {
    const int limitMB = int(ServedJournalLimitBytes / (1024 * 1024));
    const QString ended = QStringLiteral("服务器中止了这次读取，以便缩减日志，请重新读取");
    return LongRead ? QStringLiteral("读取超过%1秒，而帐套的日志文件已超过%2 MB：%3").arg(Seconds(Bound)).arg(limitMB).arg(ended)
                    : QStringLiteral("帐套的日志文件超过%1 MB已有%2秒：%3").arg(limitMB).arg(Seconds(Bound)).arg(ended);
}

// Why a call's answer was not sent: with what his answers not yet taken hold, it would take the
// user's share past Limit. Ending: what became of the call.
static QString AnswerBeyondShareText(int64_t Limit, const QString& Ending) {
    return QStringLiteral(
               "您在服务器上尚未取走的答复与同时进行的调用共用去的内存将超过每个用户允许的%1 MB，%2，"
               "请等您的其他调用结束后再试")
        .arg(Limit >> 20)
        .arg(Ending);
}

namespace {

// A message of a query's rows on its way to its program: the bytes of its framed copy count to
// its user's share from its write until they are framed or its stream ends, which may come once
// the call has ended; the admission they count to lives as long.
struct TRowsOnTheirWay {
    explicit TRowsOnTheirWay(std::shared_ptr<TUserHoldings::TAdmission> Admission)
        : Held(std::move(Admission)), Bytes(Held->Share()) {}
    const std::shared_ptr<TUserHoldings::TAdmission> Held; // first: it goes last
    TSqliteAnswerBytes Bytes;
};

} // namespace

TCallStatus TBookService::Query_AcountBookTypeIIDStr(TServedCall* c, const dbx::Empty*,
                                                     dbx::TextReply* r) {
    return DbValueText(c, AccountBookTypeRowIID, "IIDValue", r);
}

TCallStatus TBookService::Query_AcountBookIIDStr(TServedCall* c, const dbx::Empty*,
                                                 dbx::TextReply* r) {
    return DbValueText(c, AccountBookIdentityRowIID, "IIDValue", r);
}

TCallStatus TBookService::Query_AcountBook_Name(TServedCall* c, const dbx::Empty*,
                                                dbx::TextReply* r) {
    return DbValueText(c, AccountBookIdentityRowIID, "StrValue", r);
}

TCallStatus TBookService::Query_AcountBook_Versioin(TServedCall* c, const dbx::Empty*,
                                                    dbx::TextReply* r) {
    return DbValueText(c, AccountBookVersionRowIID, "StrValue", r);
}

TCallStatus TBookService::Query_AcountBook_Infomatioin(TServedCall* c, const dbx::Empty*,
                                                       dbx::TextReply* r) {
    std::shared_ptr<TServedBook> book;
    if (auto refused = BookOfCall(c, book); !refused.ok()) return refused;
    r->set_result(ToUtf8(QFileInfo(book->FileName()).fileName()));
    return TCallStatus::OK;
}

TCallStatus TBookService::Query_AcountBook_UserList(TServedCall* c, const dbx::Empty*,
                                                    dbx::ValuesReply* r) {
    std::shared_ptr<TServedBook> book;
    if (auto refused = BookOfCall(c, book); !refused.ok()) return refused;
    std::unique_ptr<TUserHoldings::TAdmission> held;
    if (auto refused = Admit(c, nullptr, {}, TCallKind::Login, held); !refused.ok()) return refused;
    return Guarded(*book, [&](TSqliteDb& db) {
        // The users the login lets in: its rule stands over the list.
        TSqliteCursor cursor = db.Query(QStringLiteral("select UserName From main.Audit Where %1 order by UserName asc;")
                                            .arg(UserStatusSql(TUserStatus::Enabled)));
        while (cursor.Next())
            ToWire(Variant(cursor.Value(0).ToString()), r->add_result());
        return TCallStatus::OK;
    });
}

TCallStatus TBookService::InitDb(TServedCall* c, const dbx::InitDbRequest* q, dbx::BoolReply* r) {
    if (auto refused = CheckAccount(c); !refused.ok()) return refused;
    if (q->appname().empty()) return TCallStatus::OK;
    QString cause;
    r->set_result(S.BookOf(FromUtf8(q->dbname()), &cause) != nullptr);
    r->set_cause(ToUtf8(cause));
    return TCallStatus::OK;
}

TCallStatus TBookService::TryOpenSqlProxy(TServedCall* c, const dbx::OpenSessionRequest* q,
                                          dbx::OpenSessionReply* r) {
    std::shared_ptr<TServedBook> book;
    if (auto refused = BookOfCall(c, book); !refused.ok()) return refused;
    std::unique_ptr<TUserHoldings::TAdmission> held;
    if (const auto full = Admit(c, nullptr, {}, TCallKind::Login, held); !full.ok()) {
        r->set_result(false);
        r->set_cause(full.error_message());
        return TCallStatus::OK;
    }
    const QString userName = FromUtf8(q->username());
    const QString address = PeerAddress(PeerOf(c));
    const auto wait = [&](std::chrono::milliseconds left) {
        r->set_result(false);
        r->set_retryafterms(int32_t(left.count()));
        return TCallStatus::OK;
    };
    if (const auto left = S.Logins.WaitFor(book->FileName(), userName, address); left.count() > 0)
        return wait(left);
    // Read first: a change of the users while the login runs is checked at the next call.
    const uint64_t generation = book->UsersGeneration();
    std::optional<TServedUser> user;
    bool oldForm = false;
    bool known = false;
    try {
        user = book->LogIn(userName, FromUtf8(q->password()), FromUtf8(q->oldformpassword()), oldForm, known);
    } catch (const ELoginRefused& e) {
        // The password proved right: no failed guess. The reason is told only where the
        // login's outcome may be told, so a login that came before its wait learns nothing.
        if (const auto left = S.Logins.Settle(book->FileName(), userName, address, TLoginOutcome::Succeeded);
            left.count() > 0)
            return wait(left);
        r->set_result(false);
        r->set_cause(ToUtf8(e.Message()));
        return TCallStatus::OK;
    } catch (const Exception& e) {
        // The book's failure is no failed guess. Its text (the file's path, SQLite's words)
        // stays in the log: the caller is nobody yet.
        Log(e.Message());
        r->set_result(false);
        r->set_cause(ToUtf8(QStringLiteral("服务器未能读取帐套的用户，请系统管理员查看服务器的日志")));
        return TCallStatus::OK;
    } catch (...) {
        r->set_result(false);
        r->set_cause(ToUtf8(UnexpectedFailureText()));
        return TCallStatus::OK;
    }
    // Logins that came at once were all let in above: the one step that counts the outcome
    // decides whether it stands.
    const TLoginOutcome outcome = user    ? TLoginOutcome::Succeeded
                                  : known ? TLoginOutcome::Failed
                                          : TLoginOutcome::UnknownName;
    if (const auto left = S.Logins.Settle(book->FileName(), userName, address, outcome); left.count() > 0)
        return wait(left);
    if (user) {
        const QString id = S.NewSession({book, *user, generation});
        if (id.isEmpty()) {
            r->set_result(false);
            r->set_cause(ToUtf8(S.SessionsFullText()));
            return TCallStatus::OK;
        }
        r->set_sessioniidstr(ToUtf8(id));
        c->LoggedIn(ToUtf8(id));
        r->set_oldformpassword(oldForm);
        r->set_maxuploadbytes(S.Options.MaxUploadBytes);
    }
    r->set_result(bool(user));
    return TCallStatus::OK;
}

TCallStatus TBookService::Query_SessionUserIID(TServedCall* c, const dbx::SessionRequest* q,
                                               dbx::TextReply* r) {
    TImpl::TSession session;
    std::unique_ptr<TUserHoldings::TAdmission> held;
    if (auto refused = AdmittedSessionOf(c, q->sessioniidstr(), TCallKind::Short, session, held); !refused.ok())
        return refused;
    r->set_result(ToUtf8(session.User.IID.ToString()));
    return TCallStatus::OK;
}

TCallStatus TBookService::ChangePassword(TServedCall* c, const dbx::ChangePasswordRequest* q,
                                         dbx::ResultReply* r) {
    TImpl::TSession session;
    std::unique_ptr<TUserHoldings::TAdmission> held;
    if (auto refused = AdmittedSessionOf(c, q->sessioniidstr(), TCallKind::Short, session, held); !refused.ok())
        return refused;
    try {
        const QString digest = FromUtf8(q->newpassword());
        // A digest out of the program's form is a refusal, not the book's failure.
        if (!IsDigestForm(digest)) {
            r->set_result(HResultFail);
            r->set_cause(ToUtf8(UserTableColumnRule(QStringLiteral("MD5PassWrd"))));
            return TCallStatus::OK;
        }
        // This session goes on with the new digest, set before the next writer checks it.
        const auto outcome = session.Book->ChangePassword(
            session.User.IID, FromUtf8(q->oldpassword()), FromUtf8(q->oldformoldpassword()), digest,
            TClock::now() + std::chrono::milliseconds(S.Options.StatementMs), [c] { return c->IsCancelled(); },
            [&] { return !S.SessionOf(q->sessioniidstr()); },
            [&] {
                std::lock_guard lock(S.SessionsLock);
                if (TImpl::TSession* found = S.Sessions.Find(FromUtf8(q->sessioniidstr())))
                    found->User.Digest = digest;
            });
        if (outcome == TServedBook::TPasswordChange::SessionEnded) return NoSession();
        const bool changed = outcome == TServedBook::TPasswordChange::Changed;
        // The user's other sessions end now, their calls under way too.
        if (changed) S.EndSessionsOfChanged(*session.Book, {session.User.IID});
        r->set_result(changed ? 0 : 1);
    } catch (const ESqlError& e) {
        LogFailure(e);
        r->set_result(HResultFail);
        // Without the statement: it holds the digests.
        r->set_cause(ToUtf8(SplitStatement(e.Message()).first));
    } catch (const Exception& e) {
        r->set_result(HResultFail);
        r->set_cause(ToUtf8(ResultCause(e)));
    } catch (...) {
        r->set_result(HResultFail);
        r->set_cause(ToUtf8(UnexpectedFailureText()));
    }
    return TCallStatus::OK;
}

TCallStatus TBookService::CloseSession(TServedCall* c, const dbx::SessionRequest* q,
                                       dbx::ResultReply* r) {
    if (auto refused = CheckAccount(c); !refused.ok()) return refused;
    S.EndSession(q->sessioniidstr());
    r->set_result(0);
    return TCallStatus::OK;
}

TCallStatus TBookService::Noop(TServedCall* c, const dbx::SessionRequest* q, dbx::ResultReply* r) {
    TImpl::TSession session;
    std::unique_ptr<TUserHoldings::TAdmission> held;
    if (auto refused = AdmittedSessionOf(c, q->sessioniidstr(), TCallKind::Short, session, held); !refused.ok())
        return refused;
    r->set_result(0);
    return TCallStatus::OK;
}

TCallStatus TBookService::ExecuteBatchSql(TServedCall* c, const dbx::SqlRequest* q,
                                          dbx::ResultReply* r) {
    return SessionSql(c, q->sessioniidstr(), q->sqlstr(), r, [&](TSqliteDb& db, TSessionGuard& guard) {
        try {
            r->set_result(db.ExecuteBatch(FromUtf8(q->sqlstr())) == 0 ? 1 : 0);
        } catch (const ESqlError& e) {
            if (Reported(c, guard, e)) throw;
            r->set_result(HResultFail);
            r->set_cause(ToUtf8(CauseText(e.Message())));
        }
    });
}

TCallStatus TBookService::ExecuteEffectSql(TServedCall* c, const dbx::EffectRequest* q,
                                           dbx::EffectReply* r) {
    return SessionSql(c, q->sessioniidstr(), q->sqlstr(), r, [&](TSqliteDb& db, TSessionGuard& guard) {
        r->set_recordsaffected(q->recordsaffected());
        try {
            r->set_recordsaffected(int32_t(db.ExecuteEffect(FromUtf8(q->sqlstr()))));
            r->set_result(0);
        } catch (const ESqlError& e) {
            if (Reported(c, guard, e)) throw;
            r->set_result(HResultFail);
            r->set_cause(ToUtf8(CauseText(e.Message())));
        }
    });
}

TCallStatus TBookService::ExecuteOneValueSql(TServedCall* c, const dbx::SqlRequest* q,
                                             dbx::OneValueReply* r) {
    TReplyValues kept;
    return SessionSql(c, q->sessioniidstr(), q->sqlstr(), r, [&](TSqliteDb& db, TSessionGuard&) {
        TSqliteCursor cursor = db.Query(FromUtf8(q->sqlstr()));
        FirstValues(cursor, std::min(1, cursor.ColumnCount()), kept, [&](dbx::Row& row) {
            if (row.values_size() > 0) r->mutable_result()->Swap(row.mutable_values(0));
        });
        if (!r->has_result()) r->mutable_result()->set_null(true);
    });
}

TCallStatus TBookService::ExecuteValueSql(TServedCall* c, const dbx::SqlRequest* q,
                                          dbx::ValueSqlReply* r) {
    TReplyValues kept;
    const TCallStatus status = SessionSql(c, q->sessioniidstr(), q->sqlstr(), r, [&](TSqliteDb& db, TSessionGuard&) {
        TSqliteCursor cursor = db.Query(FromUtf8(q->sqlstr()));
        const bool found = FirstValues(cursor, std::min(1, cursor.ColumnCount()), kept, [&](dbx::Row& row) {
            if (row.values_size() > 0) r->mutable_v()->Swap(row.mutable_values(0));
        });
        if (!r->has_v()) r->mutable_v()->set_null(true);
        r->set_result(found ? 0 : 1);
    });
    if (status.error_code() != DbxSqlErrorStatus) return status;
    r->Clear();
    r->mutable_v()->set_null(true);
    r->set_result(HResultFail);
    r->set_cause(ToUtf8(CauseText(FromUtf8(status.error_message()))));
    return TCallStatus::OK;
}

TCallStatus TBookService::ExecuteColArrySql(TServedCall* c, const dbx::SqlRequest* q,
                                            dbx::ColArryReply* r) {
    TReplyValues kept;
    return SessionSql(c, q->sessioniidstr(), q->sqlstr(), r, [&](TSqliteDb& db, TSessionGuard&) {
        TSqliteCursor cursor = db.Query(FromUtf8(q->sqlstr()));
        r->set_result(FirstValues(cursor, cursor.ColumnCount(), kept,
                                  [&](dbx::Row& row) { r->mutable_varry()->Swap(row.mutable_values()); }));
    });
}

// A call's SQL in its session: the session looked up, the call admitted, the statement's copies
// counted, the book's log waited for (TLogGate), the statements run on a borrowed connection
// under the session's guard and within the call's memory (TSqliteCall, the admission's), and
// the call's end. Its members go in the reverse of their order: the connection, then the write
// lock, the read, the copies, the admission.
class TBookService::TSessionCall {
public:
    TSessionCall(TBookService& Service, TServedCall* Call, std::string Id)
        : B(Service), C(Call), FId(std::move(Id)) {}
    ~TSessionCall();
    TSessionCall(const TSessionCall&) = delete;
    TSessionCall& operator=(const TSessionCall&) = delete;

    // Everything before the statements: OK, or the call's refusal.
    TCallStatus Open(const std::string& Sql, TCallKind Kind);
    // Body on the call's connection, borrowed at the first run and kept to Close, under the guard.
    template <class F> TCallStatus Run(F&& Body) {
        return Guarded(*Session.Book, FLease, [&](TSqliteDb& db) {
            db.SetGuard(&*Guard);
            Body(db, *Guard);
            return TCallStatus::OK;
        });
    }
    // The call's end after Open: its connection given back, its write lock, the users it stored,
    // its read of the book; its status from Status and what the guard saw. Reply: as SessionSql's.
    TCallStatus Close(TCallStatus Status, const google::protobuf::MessageLite* Reply);

    // Its memory leaves the thread between turns of its answer, and comes onto the one that goes
    // on (TSqliteCall::Leave, Enter).
    void Leave() { Held->Leave(); }
    void Enter() {
        if (Held) Held->Enter();
    }
    // Its read waits for its program between turns: the book's log gate may end it (End).
    void Parked(std::function<void()> End) { FRead->Parked(std::move(End)); }
    void Resumed() {
        if (FRead) FRead->Resumed();
    }
    std::chrono::milliseconds LogGrace() const { return B.S.LogGateOf(Session.Book->FileName())->Grace(); }
    // What a message of its answer's rows keeps with its framed copy until it has gone: its bytes
    // counted to the user's share. Raises ESqlError when they would take the share past its limit.
    std::shared_ptr<void> OnItsWay(const google::protobuf::MessageLite& Message);

private:
    TBookService& B;
    TServedCall* const C;
    const std::string FId;
    TImpl::TSession Session;
    std::shared_ptr<TUserHoldings::TAdmission> Held;
    std::optional<TSqliteCallBytes> FStatement;
    std::optional<TLogGate::TRead> FRead;
    std::optional<TSessionGuard> Guard;
    std::unique_ptr<TServedBook::TLease> FLease;
};

TCallStatus TBookService::TSessionCall::Open(const std::string& Sql, TCallKind Kind) {
    TImpl& S = B.S;
    if (auto refused = B.SessionOf(C, FId, Session); !refused.ok()) return refused;
    if (const QString tooLong = StatementTooLongText(Sql); !tooLong.isEmpty()) {
        Log(QStringLiteral("a statement of %1 bytes from %2 was refused: longer than %3 bytes")
                .arg(Sql.size())
                .arg(PeerAddress(PeerOf(C)))
                .arg(SessionStatementBytes));
        return TCallStatus(DbxSqlErrorStatus, ToUtf8(tooLong));
    }
    // What the call holds counts to its user from here (its memory too), to its end.
    std::unique_ptr<TUserHoldings::TAdmission> held;
    if (auto refused = B.Admit(C, &Session, FId, Kind, held); !refused.ok()) return refused;
    Held = std::move(held);
    // The statement as it came and its UTF-16 copy, which the call holds to its end, count to
    // it beside its budget (the copies its translation makes count where they are made).
    if (!FStatement.emplace(true).Add(3 * int64_t(Sql.size())))
        return MemoryFailure(ESqlError(QStringLiteral("服务器的内存不足以接收语句"), 7 /* SQLITE_NOMEM */));
    // While the book's log is overdue for its checkpoint, the call waits for it (TLogGate).
    TServedCall* c = C;
    FRead.emplace(*S.LogGateOf(Session.Book->FileName()), [this] { B.S.KeepJournalSmall(*Session.Book); },
                  [c] { return c->IsCancelled(); });
    if (C->IsCancelled()) return TCallStatus(grpc::StatusCode::CANCELLED, "the call was given up");
    // The session is looked up again when the write's turn comes: a change of its user stored
    // meanwhile refuses the write.
    Guard.emplace(*Session.Book, Session.User, std::chrono::milliseconds(S.Options.StatementMs),
                  std::chrono::milliseconds(S.Options.WriteMs), [c] { return c->IsCancelled(); },
                  [this] { return !B.S.SessionOf(FId); });
    return TCallStatus::OK;
}

TCallStatus TBookService::TSessionCall::Close(TCallStatus Status, const google::protobuf::MessageLite* Reply) {
    TImpl& S = B.S;
    // The write lock goes after the connection.
    FLease.reset();
    Guard->ReleaseWriteLock();
    // Whose users the added count as, and the sessions that end, once the write is stored.
    if (Status.ok() && Guard->Refusal().isEmpty() && !Guard->UsersOutcome().IsEmpty())
        S.UsersStored(*Session.Book, Session.User.IID, Guard->UsersOutcome());
    FRead.reset();
    S.KeepJournalSmall(*Session.Book);
    if (C->IsCancelled()) return TCallStatus(grpc::StatusCode::CANCELLED, "the call was given up");
    if (Guard->SessionEnded()) return NoSession();
    if (Guard->WriteTimedOut())
        return TCallStatus(DbxSqlErrorStatus,
                           ToUtf8(QStringLiteral("写入占用账套超过%1秒（服务器的写入时限），已被服务器中止，"
                                                 "本次的修改都已撤销")
                                      .arg(S.Options.WriteMs / 1000.0)));
    if (Guard->TurnTimedOut())
        return TCallStatus(DbxSqlErrorStatus,
                           ToUtf8(QStringLiteral("等待帐套的其他写入结束的时间已超过服务器的时限，本次写入未执行，请稍后再试")));
    if (Guard->TimedOut())
        return TCallStatus(
            DbxSqlErrorStatus,
            ToUtf8(QStringLiteral("语句运行超过%1秒，已被服务器中止").arg(S.Options.StatementMs / 1000.0)));
    if (Reply && Status.ok() && !KeptUntilSent(C, Held, *Reply))
        return TCallStatus(
            DbxSqlErrorStatus,
            ToUtf8(AnswerBeyondShareText(Held->ShareLimit(), QStringLiteral("本次调用的答复未发出"))));
    return Status;
}

std::shared_ptr<void> TBookService::TSessionCall::OnItsWay(const google::protobuf::MessageLite& Message) {
    auto rows = std::make_shared<TRowsOnTheirWay>(Held);
    // The message framed: its prefix before it.
    if (!rows->Bytes.Keep(int64_t(Message.ByteSizeLong()) + 5, true))
        throw ESqlError(AnswerBeyondShareText(Held->ShareLimit(), QStringLiteral("本次读取已被服务器中止")),
                        4 /* SQLITE_ABORT */);
    return rows;
}

TBookService::TSessionCall::~TSessionCall() {
    // Its connection, write lock, read and copies go in the order its members would; then, while
    // rows of its answer on their way keep its admission (and may end it on another thread), its
    // memory leaves its share here, on the thread it is on.
    FLease.reset();
    Guard.reset();
    FRead.reset();
    FStatement.reset();
    if (Held && Held.use_count() > 1) Held->KeepAnswer(0, false);
}

class TBookService::TQueryRest final : public TAnswerRest {
public:
    TQueryRest(TBookService& Service, TServedCall* Call, const dbx::SqlRequest& Request)
        : B(Service), C(Call), FWatch(Service.S.Watch, *Call, Request.sessioniidstr()),
          FCall(Service, Call, Request.sessioniidstr()), FSql(Request.sqlstr()) {}
    ~TQueryRest() override {
        // What its statement holds is freed within the call's memory.
        FCall.Enter();
    }

    // The statement run: nullopt with its rows to come, else the call's status.
    std::optional<TCallStatus> Open();
    std::optional<TCallStatus> More(TServedCall& Call) override;

private:
    TCallStatus End(const TCallStatus& Status) {
        // The cursor goes before its connection.
        FCursor.reset();
        const TCallStatus status = FCall.Close(Status, nullptr);
        if (FWatch.SessionEnded()) return NoSession();
        // Ended by another (the book's log gate): its rows were cut short, never an answer.
        if (const QString cause = FWatch.Cause(); !cause.isEmpty())
            return TCallStatus(DbxSqlErrorStatus, ToUtf8(cause));
        return status;
    }

    TBookService& B;
    TServedCall* const C;
    // Ended with its session (EndSessions) from before the session is looked up.
    TStreamWatch::TCall FWatch;
    TSessionCall FCall;
    const std::string FSql;
    TClock::time_point FSince; // the query's read of the book began
    std::optional<TSqliteCursor> FCursor;
    TReplyBlock FBlock;
    int FColumns = 0;
};

std::optional<TCallStatus> TBookService::TQueryRest::Open() {
    if (auto refused = FCall.Open(FSql, TCallKind::Long); !refused.ok())
        return FWatch.SessionEnded() ? NoSession() : refused;
    FSince = TClock::now();
    const TCallStatus status = FCall.Run([&](TSqliteDb& db, TSessionGuard& guard) {
        // A statement that writes answers no rows (the guard refuses one that would): it
        // ran within Query, and its lock goes before anything is sent.
        FCursor.emplace(db.Query(FromUtf8(FSql)));
        guard.ReleaseWriteLock();
        FColumns = FCursor->ColumnCount();
    });
    if (!status.ok()) return End(status);
    return std::nullopt;
}

std::optional<TCallStatus> TBookService::TQueryRest::More(TServedCall& Call) {
    FCall.Enter();
    FCall.Resumed();
    // The cursor and its snapshot go with a program that went away or stopped reading.
    if (!FWatch.Resumed() || Call.IsCancelled()) return End(TCallStatus::OK);
    TServedWriter<dbx::RowBlock> writer(Call);
    bool ended = false;
    bool full = Call.Full();
    const TCallStatus status = FCall.Run([&](TSqliteDb& db, TSessionGuard& guard) {
        // The time its program took is no time of the statement's.
        guard.Restart();
        // A block goes out at RowsPerBlock rows or ReplyBlockBytes, and before a row that would
        // take it past a message.
        const auto send = [&] {
            B.EndAReadThatHoldsTheLog(C, db, FSince);
            const dbx::RowBlock& block = FBlock.Message();
            if (!FWatch.Write(writer, block, FCall.OnItsWay(block))) return false;
            guard.Restart();
            FBlock.Sent();
            // Only a block sent makes more of the answer wait for its program.
            full = Call.Full();
            return true;
        };
        while (!full) {
            if (!FCursor->Next()) {
                if (FBlock.Rows() > 0) {
                    const dbx::RowBlock& block = FBlock.Message();
                    FWatch.Write(writer, block, FCall.OnItsWay(block));
                }
                ended = true;
                return;
            }
            if ((!FBlock.Add(*FCursor, FColumns) && !send()) || (FBlock.Full() && !send())) {
                ended = true;
                return;
            }
        }
    });
    if (!status.ok() || ended) return End(status);
    // The rest waits for its program, within the watch's bound, on no thread; a log overdue for
    // its checkpoint does not wait for it.
    FWatch.Parked();
    FCall.Parked([&watch = B.S.Watch, id = FWatch.Id(), peer = PeerAddress(PeerOf(C)), grace = FCall.LogGrace()] {
        Log(QStringLiteral("a query from %1 that waited for its program was ended: the book's log had passed %2 MB for %3 s")
                .arg(peer)
                .arg(ServedJournalLimitBytes / (1024 * 1024))
                .arg(Seconds(grace)));
        watch.End(id, ReadHoldsTheLogText(false, grace));
    });
    FCall.Leave();
    return std::nullopt;
}

TStreamedAnswer TBookService::ExecuteQuerySql(TServedCall* c, const dbx::SqlRequest* q,
                                               TServedWriter<dbx::RowBlock>*) {
    auto rest = std::make_unique<TQueryRest>(*this, c, *q);
    if (std::optional<TCallStatus> status = rest->Open()) return *status;
    return TStreamedAnswer(std::move(rest));
}

// Ends a query (ESqlError with its cause) whose read has lasted StatementMs since Since while
// the book's write-ahead log stands beyond ServedJournalLimitBytes, or any read once the log has
// stood beyond it for the gate's grace: its snapshot goes, so that the log is cut back.
void TBookService::EndAReadThatHoldsTheLog(TServedCall* c, const TSqliteDb& db,
                                           TClock::time_point since) const {
    const std::chrono::milliseconds bound(S.Options.StatementMs);
    const bool beyond = QFileInfo(db.FileName() + QStringLiteral("-wal")).size() > ServedJournalLimitBytes;
    TLogGate& gate = *S.LogGateOf(db.FileName());
    gate.Found(beyond);
    const bool longRead = TClock::now() - since > bound;
    if (!beyond || (!longRead && !gate.Overdue())) return;
    Log(QStringLiteral("a query from %1 was ended: it had read %2 for %3 s while the book's log passed %4 MB")
            .arg(PeerAddress(PeerOf(c)), QFileInfo(db.FileName()).fileName())
            .arg(Seconds(TClock::now() - since))
            .arg(ServedJournalLimitBytes / (1024 * 1024)));
    throw ESqlError(ReadHoldsTheLogText(longRead, longRead ? bound : gate.Grace()),
                    4 /* SQLITE_ABORT */);
}

TCallStatus TBookService::CheckAccount(TServedCall* c) const {
    if (MetadataText(*c, DbxUserKey) != DbxBookTransportUser() ||
        MetadataText(*c, DbxPasswordKey) != DbxBookTransportPassword())
        return TCallStatus(DbxRefusedStatus, "transport account refused");
    return TCallStatus::OK;
}

TCallStatus TBookService::BookOfCall(TServedCall* c, std::shared_ptr<TServedBook>& book) const {
    if (auto refused = CheckAccount(c); !refused.ok()) return refused;
    book = S.BookOf(MetadataText(*c, DbxDbKey));
    if (!book) return TCallStatus(DbxNoBookStatus, "no account book chosen");
    return TCallStatus::OK;
}

TCallStatus TBookService::SessionOf(TServedCall* c, const std::string& id,
                                    TImpl::TSession& session) const {
    if (auto refused = CheckAccount(c); !refused.ok()) return refused;
    std::optional<TImpl::TSession> found;
    try {
        found = S.SessionOf(id);
    } catch (const ESqlError& e) {
        // The read of the session's user may find the server's memory spent: that is no fault
        // of the book's file.
        return TSqliteDb::IsOutOfMemory(e.SqliteCode()) ? MemoryFailure(e) : FileFailure(e);
    } catch (const Exception& e) {
        return FileFailure(e);
    } catch (...) {
        return TCallStatus(grpc::StatusCode::INTERNAL, ToUtf8(UnexpectedFailureText()));
    }
    if (!found) return NoSession();
    session = *found;
    return TCallStatus::OK;
}

template <class F> bool TBookService::FirstValues(TSqliteCursor& cursor, int count, TReplyValues& kept, F&& take) {
    if (!cursor.Next()) return false;
    dbx::Row row;
    kept.Encode(cursor, count, row, 0);
    take(row);
    return true;
}

// Whether a statement's failure is the call's error, not only its result: the guard stopped
// it or refused its write to the table of users, the call was given up, or it went beyond
// SessionValueBytes.
bool TBookService::Reported(TServedCall* c, const TSessionGuard& guard, const ESqlError& e) {
    return guard.TimedOut() || guard.SessionEnded() || !guard.Refusal().isEmpty() || c->IsCancelled() ||
           TSqliteDb::IsTooBig(e.SqliteCode()) || TSqliteDb::IsOutOfMemory(e.SqliteCode());
}

// Runs body on a borrowed connection: a failure of the file drops the connection and
// answers INTERNAL; an SQL error answers INVALID_ARGUMENT.
template <class F> TCallStatus TBookService::Guarded(TServedBook& book, F&& body) {
    std::unique_ptr<TServedBook::TLease> lease;
    return Guarded(book, lease, std::forward<F>(body));
}

template <class F>
TCallStatus TBookService::Guarded(TServedBook& book, std::unique_ptr<TServedBook::TLease>& lease, F&& body) {
    try {
        if (!lease) lease = std::make_unique<TServedBook::TLease>(book);
        return body(lease->Db());
    } catch (const EDatabaseIOError& e) {
        if (lease) lease->Drop();
        if (TSqliteDb::IsOutOfMemory(e.SqliteCode())) return MemoryFailure(e);
        return FileFailure(e);
    } catch (const ESqlError& e) {
        return SqlFailure(e);
    } catch (const Exception& e) {
        return FileFailure(e);
    } catch (...) {
        // A statement stopped anywhere: its connection is not trusted again.
        if (lease) lease->Drop();
        return TCallStatus(grpc::StatusCode::INTERNAL, ToUtf8(UnexpectedFailureText()));
    }
}

// SQL of a session, run by body on a borrowed connection under the session's guard and
// within the call's memory (TSqliteCall, the lease's).
TCallStatus TBookService::AdmittedSessionOf(TServedCall* c, const std::string& id, TCallKind kind,
                                            TImpl::TSession& session,
                                            std::unique_ptr<TUserHoldings::TAdmission>& held) const {
    if (auto refused = SessionOf(c, id, session); !refused.ok()) return refused;
    return Admit(c, &session, id, kind, held);
}

TCallStatus TBookService::Admit(TServedCall* c, const TImpl::TSession* session, const std::string& id,
                                TCallKind kind, std::unique_ptr<TUserHoldings::TAdmission>& held) const {
    QString refusal;
    TCaller caller;
    if (session) {
        caller.User = TImpl::HolderOf(*session->Book, session->User.IID);
        caller.Session = FromUtf8(id);
        caller.Administrator = session->User.IID == AdministratorIID;
    } else {
        caller.Connection = PeerOf(c);
        caller.Address = AddressGroup(caller.Connection);
    }
    held = S.Holdings.Admit(caller, kind, refusal);
    if (held) return TCallStatus::OK;
    return TCallStatus(session ? DbxSqlErrorStatus : grpc::StatusCode::RESOURCE_EXHAUSTED, ToUtf8(refusal));
}

template <class F>
TCallStatus TBookService::SessionSql(TServedCall* c, const std::string& id, const std::string& sql,
                                     const google::protobuf::MessageLite* reply, F&& body, TCallKind kind) {
    TSessionCall call(*this, c, id);
    if (auto refused = call.Open(sql, kind); !refused.ok()) return refused;
    return call.Close(call.Run(std::forward<F>(body)), reply);
}

bool TBookService::KeptUntilSent(TServedCall* c, std::shared_ptr<TUserHoldings::TAdmission>& held,
                                 const google::protobuf::MessageLite& reply) {
    // An answer of a write is small: always kept, its write stored.
    const int64_t bytes = 2 * int64_t(reply.ByteSizeLong());
    if (!held->KeepAnswer(bytes, bytes > SmallAnswerBytes)) return false;
    c->KeepUntilEnded(std::move(held));
    return true;
}

TCallStatus TBookService::DbValueText(TServedCall* c, const TGUID& row, const char* column,
                                      dbx::TextReply* r) {
    std::shared_ptr<TServedBook> book;
    if (auto refused = BookOfCall(c, book); !refused.ok()) return refused;
    std::unique_ptr<TUserHoldings::TAdmission> held;
    if (auto refused = Admit(c, nullptr, {}, TCallKind::Login, held); !refused.ok()) return refused;
    return Guarded(*book, [&](TSqliteDb& db) {
        const Variant value =
            db.OneValue(QStringLiteral("select %1 From main.DbValue Where IID=%2;")
                            .arg(QLatin1String(column), MakeRef<TJetSqlMaker>()->GUIDToSql(row)));
        r->set_result(ToUtf8(value.IsClear() ? QString() : value.ToString()));
        return TCallStatus::OK;
    });
}

} // namespace kv
