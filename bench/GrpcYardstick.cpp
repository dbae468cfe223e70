// gRPC's own server serving the book's services, the transport benchmark's yardstick.
#include "bench/GrpcYardstick.h"

#include "accountbook/velm.DbxWire.h"
#include "bookserver/Bookd.BookService.h"
#include "bookserver/Bookd.FileService.h"
#include "core/Exception.h"

#include <grpcpp/grpcpp.h>

#include <vector>

namespace kv::bench {

namespace {

// A call as gRPC's synchronous server hands it to a method: its context; unary, so no stream.
class TGrpcServedCall : public TServedCall {
public:
    // The context is gRPC's and is only referred to; the call objects below live on a handler's
    // stack, so they end before it does. The peer is converted once here, as Context.peer() builds
    // a new string each time.
    explicit TGrpcServedCall(grpc::ServerContext& Context)
        : FContext(Context), FPeer(QString::fromStdString(Context.peer())) {}

    QString Peer() const override { return FPeer; }
    std::string_view Metadata(const char* Key) const override {
        // The view points into gRPC's own metadata and is good only while the context lives. A
        // missing key gives an empty view, just as a key sent with an empty value does. The length
        // goes along because gRPC's string_ref need not end in a zero byte.
        const auto& metadata = FContext.client_metadata();
        const auto found = metadata.find(Key);
        if (found == metadata.end()) return {};
        return {found->second.data(), found->second.size()};
    }
    bool IsCancelled() const override { return FContext.IsCancelled(); }
    // The status is not passed on, since gRPC's own TryCancel takes none.
    void TryCancel(const TCallStatus&) override { FContext.TryCancel(); }
    std::optional<std::chrono::steady_clock::time_point> Deadline() const override {
        // gRPC keeps the deadline on the system's clock, the end of time when there is none.
        const std::chrono::system_clock::time_point deadline = FContext.deadline();
        if (deadline == std::chrono::system_clock::time_point::max()) return std::nullopt;
        // The two clocks share no starting point, so the deadline is carried over as the time
        // left: 5 seconds left become steady now + 5 seconds. A deadline already past gives a
        // negative rest and so a time point in the past.
        const auto left = deadline - std::chrono::system_clock::now();
        return std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(left);
    }
    // Until the handler returns, a little before gRPC sends its status: enough for a benchmark.
    void KeepUntilEnded(std::shared_ptr<void> Kept) override { FKept.push_back(std::move(Kept)); }
    // gRPC's server knows no addresses of logins.
    void LoggedIn(const std::string&) override {}
    // A unary call has no stream to write to, so a write reports failure.
    bool Write(const google::protobuf::MessageLite&, std::shared_ptr<void>) override { return false; }
    // gRPC's synchronous write waits for its peer itself.
    bool Full() const override { return false; }
    bool TryRead(google::protobuf::MessageLite&, bool& Ended) override {
        // The only request was already handed to the method as an argument, so reading ends at
        // once.
        Ended = true;
        return false;
    }

private:
    grpc::ServerContext& FContext;
    const QString FPeer;
    // Let go by the call's destructor. In Streamed that is after the writer is gone and Ended has
    // returned, so what is kept outlasts both.
    std::vector<std::shared_ptr<void>> FKept;
};

// A call whose answer is a stream of TAnswer messages.
template <class TAnswer> class TGrpcWritingCall final : public TGrpcServedCall {
public:
    TGrpcWritingCall(grpc::ServerContext& Context, grpc::ServerWriter<TAnswer>& Writer)
        : TGrpcServedCall(Context), FWriter(Writer) {}

    // gRPC's synchronous write has copied the message when it returns: what counts it may go.
    bool Write(const google::protobuf::MessageLite& Message, std::shared_ptr<void>) override {
        // The interface takes any message, so the cast below relies on the service writing TAnswer
        // and nothing else; the assert checks this in debug builds only. A false from Write means
        // the stream is closed to further messages.
        Q_ASSERT(dynamic_cast<const TAnswer*>(&Message));
        return FWriter.Write(static_cast<const TAnswer&>(Message));
    }

private:
    grpc::ServerWriter<TAnswer>& FWriter;
};

// A call streamed both ways.
template <class TAnswer, class TRequest> class TGrpcStreamCall final : public TGrpcServedCall {
public:
    TGrpcStreamCall(grpc::ServerContext& Context, grpc::ServerReaderWriter<TAnswer, TRequest>& Stream)
        : TGrpcServedCall(Context), FStream(Stream) {}

    // gRPC's synchronous write has copied the message when it returns: what counts it may go.
    bool Write(const google::protobuf::MessageLite& Message, std::shared_ptr<void>) override {
        Q_ASSERT(dynamic_cast<const TAnswer*>(&Message));
        return FStream.Write(static_cast<const TAnswer&>(Message));
    }
    // gRPC's synchronous read waits for the next message itself.
    bool TryRead(google::protobuf::MessageLite& Message, bool& Ended) override {
        Q_ASSERT(dynamic_cast<TRequest*>(&Message));
        // Read fails both when the client has finished sending and when the call is broken. Either
        // way Ended is set, so a false result here never means that a message may still come.
        Ended = !FStream.Read(static_cast<TRequest*>(&Message));
        return !Ended;
    }

private:
    grpc::ServerReaderWriter<TAnswer, TRequest>& FStream;
};

// Only the code and the message cross over.
grpc::Status Grpc(const TCallStatus& Status) {
    return grpc::Status(Status.error_code(), Status.error_message());
}

// Method of Service on a unary call.
template <class TService, class TRequest, class TReply>
grpc::Status Unary(TService& Service, TCallStatus (TService::*Method)(TServedCall*, const TRequest*, TReply*),
                   grpc::ServerContext* Context, const TRequest* Request, TReply* Reply) {
    // The call stands on this stack frame, so the method must not keep its address after
    // returning.
    TGrpcServedCall call(*Context);
    return Grpc((Service.*Method)(&call, Request, Reply));
}

// The call's status, once the rest of its answer, if any, ran to its end on this thread (gRPC's
// synchronous writes and reads wait for the peer themselves).
grpc::Status Ended(TServedCall& Call, TStreamedAnswer Answer) {
    // A method may return with part of its answer still to send, held in Rest. Each More either
    // gives no status, which means call it again, or the final one, which ends the call. Without a
    // Rest the loop is skipped and Answer.Status is already the outcome.
    while (Answer.Rest)
        if (const std::optional<TCallStatus> status = Answer.Rest->More(Call)) {
            // The status is held by value, so dropping the rest that gave it leaves it intact.
            Answer.Rest.reset();
            return Grpc(*status);
        }
    return Grpc(Answer.Status);
}

// Method of Service on a call whose answer is a stream.
template <class TService, class TRequest, class TAnswer>
grpc::Status Streamed(TService& Service,
                      TStreamedAnswer (TService::*Method)(TServedCall*, const TRequest*, TServedWriter<TAnswer>*),
                      grpc::ServerContext* Context, const TRequest* Request,
                      grpc::ServerWriter<TAnswer>* Writer) {
    // answers writes through call and call through Writer, so they are made in this order and
    // destroyed in reverse. Both must stand until Ended returns, because the rest of the answer
    // may still write through them.
    TGrpcWritingCall<TAnswer> call(*Context, *Writer);
    TServedWriter<TAnswer> answers(call);
    return Ended(call, (Service.*Method)(&call, Request, &answers));
}

// Each override passes its arguments to the TBookService method of the same name. One F serves all
// calls, and gRPC's synchronous server runs handlers on several threads at once, so those methods
// must bear being called concurrently. A method added to the service definition needs an override
// here too; until then the generated base class answers UNIMPLEMENTED.
class TGrpcBookService final : public dbx::TDbxSqlSVR::Service {
public:
    explicit TGrpcBookService(TBookServer::TImpl& Server) : F(Server) {}

    // gRPC owns the context, request and reply and may free them once the handler returns.
    grpc::Status Query_AcountBookTypeIIDStr(grpc::ServerContext* c, const dbx::Empty* q,
                                            dbx::TextReply* r) override {
        return Unary(F, &TBookService::Query_AcountBookTypeIIDStr, c, q, r);
    }
    grpc::Status Query_AcountBookIIDStr(grpc::ServerContext* c, const dbx::Empty* q,
                                        dbx::TextReply* r) override {
        return Unary(F, &TBookService::Query_AcountBookIIDStr, c, q, r);
    }
    grpc::Status Query_AcountBook_Name(grpc::ServerContext* c, const dbx::Empty* q,
                                       dbx::TextReply* r) override {
        return Unary(F, &TBookService::Query_AcountBook_Name, c, q, r);
    }
    grpc::Status Query_AcountBook_Versioin(grpc::ServerContext* c, const dbx::Empty* q,
                                           dbx::TextReply* r) override {
        return Unary(F, &TBookService::Query_AcountBook_Versioin, c, q, r);
    }
    grpc::Status Query_AcountBook_Infomatioin(grpc::ServerContext* c, const dbx::Empty* q,
                                              dbx::TextReply* r) override {
        return Unary(F, &TBookService::Query_AcountBook_Infomatioin, c, q, r);
    }
    grpc::Status Query_AcountBook_UserList(grpc::ServerContext* c, const dbx::Empty* q,
                                           dbx::ValuesReply* r) override {
        return Unary(F, &TBookService::Query_AcountBook_UserList, c, q, r);
    }
    grpc::Status InitDb(grpc::ServerContext* c, const dbx::InitDbRequest* q, dbx::BoolReply* r) override {
        return Unary(F, &TBookService::InitDb, c, q, r);
    }
    grpc::Status TryOpenSqlProxy(grpc::ServerContext* c, const dbx::OpenSessionRequest* q,
                                 dbx::OpenSessionReply* r) override {
        return Unary(F, &TBookService::TryOpenSqlProxy, c, q, r);
    }
    grpc::Status Query_SessionUserIID(grpc::ServerContext* c, const dbx::SessionRequest* q,
                                      dbx::TextReply* r) override {
        return Unary(F, &TBookService::Query_SessionUserIID, c, q, r);
    }
    grpc::Status ChangePassword(grpc::ServerContext* c, const dbx::ChangePasswordRequest* q,
                                dbx::ResultReply* r) override {
        return Unary(F, &TBookService::ChangePassword, c, q, r);
    }
    grpc::Status CloseSession(grpc::ServerContext* c, const dbx::SessionRequest* q,
                              dbx::ResultReply* r) override {
        return Unary(F, &TBookService::CloseSession, c, q, r);
    }
    grpc::Status Noop(grpc::ServerContext* c, const dbx::SessionRequest* q, dbx::ResultReply* r) override {
        return Unary(F, &TBookService::Noop, c, q, r);
    }
    grpc::Status ExecuteBatchSql(grpc::ServerContext* c, const dbx::SqlRequest* q,
                                 dbx::ResultReply* r) override {
        return Unary(F, &TBookService::ExecuteBatchSql, c, q, r);
    }
    grpc::Status ExecuteEffectSql(grpc::ServerContext* c, const dbx::EffectRequest* q,
                                  dbx::EffectReply* r) override {
        return Unary(F, &TBookService::ExecuteEffectSql, c, q, r);
    }
    grpc::Status ExecuteOneValueSql(grpc::ServerContext* c, const dbx::SqlRequest* q,
                                    dbx::OneValueReply* r) override {
        return Unary(F, &TBookService::ExecuteOneValueSql, c, q, r);
    }
    grpc::Status ExecuteValueSql(grpc::ServerContext* c, const dbx::SqlRequest* q,
                                 dbx::ValueSqlReply* r) override {
        return Unary(F, &TBookService::ExecuteValueSql, c, q, r);
    }
    grpc::Status ExecuteColArrySql(grpc::ServerContext* c, const dbx::SqlRequest* q,
                                   dbx::ColArryReply* r) override {
        return Unary(F, &TBookService::ExecuteColArrySql, c, q, r);
    }
    // The row blocks leave through w while this handler runs; the returned status then closes the
    // stream.
    grpc::Status ExecuteQuerySql(grpc::ServerContext* c, const dbx::SqlRequest* q,
                                 grpc::ServerWriter<dbx::RowBlock>* w) override {
        return Streamed(F, &TBookService::ExecuteQuerySql, c, q, w);
    }
    grpc::Status DownloadDb(grpc::ServerContext* c, const dbx::SessionRequest* q,
                            grpc::ServerWriter<dbx::DownloadPart>* w) override {
        return Streamed(F, &TBookService::DownloadDb, c, q, w);
    }
    grpc::Status DownloadAnnex(grpc::ServerContext* c, const dbx::FileRequest* q,
                               grpc::ServerWriter<dbx::DownloadPart>* w) override {
        return Streamed(F, &TBookService::DownloadAnnex, c, q, w);
    }
    grpc::Status UploadAnnex(grpc::ServerContext* c,
                             grpc::ServerReaderWriter<dbx::UploadDown, dbx::UploadUp>* stream) override {
        // Streamed does not fit here: the client sends a stream as well, so there is no single
        // request to pass on. served reads and writes through the one call, which must therefore
        // be made first and outlive it.
        TGrpcStreamCall<dbx::UploadDown, dbx::UploadUp> call(*c, *stream);
        TServedStream<dbx::UploadDown, dbx::UploadUp> served(call);
        return Ended(call, F.UploadAnnex(&call, &served));
    }

private:
    TBookService F;
};

// Works as the book service does, with a single F shared by concurrent calls.
class TGrpcFileService final : public dbx::TDbxFtpAPI::Service {
public:
    explicit TGrpcFileService(TBookServer::TImpl& Server) : F(Server) {}

    grpc::Status TryOpenFileSRV(grpc::ServerContext* c, const dbx::OpenSessionRequest* q,
                                dbx::OpenSessionReply* r) override {
        return Unary(F, &TFileService::TryOpenFileSRV, c, q, r);
    }
    grpc::Status Safe_DownloadSizeFile(grpc::ServerContext* c, const dbx::FileRequest* q,
                                       grpc::ServerWriter<dbx::DownloadPart>* w) override {
        return Streamed(F, &TFileService::Safe_DownloadSizeFile, c, q, w);
    }

private:
    TFileService F;
};

} // namespace

// The builder takes bare pointers to the services, so these members must keep them alive until the
// server has shut down, which the destructor sees to before the members go.
TGrpcYardstick::TGrpcYardstick(TBookServer::TImpl& State, const QByteArray& CertPem, const QByteArray& KeyPem)
    : FBookService(std::make_shared<TGrpcBookService>(State)),
      FFileService(std::make_shared<TGrpcFileService>(State)) {
    std::shared_ptr<grpc::ServerCredentials> credentials = grpc::InsecureServerCredentials();
    // TLS needs both the certificate and the key; with either one empty the port speaks plain
    // text.
    if (!CertPem.isEmpty() && !KeyPem.isEmpty()) {
        grpc::SslServerCredentialsOptions tls;
        tls.pem_key_cert_pairs.push_back({KeyPem.toStdString(), CertPem.toStdString()});
        credentials = grpc::SslServerCredentials(tls);
    }
    grpc::ServerBuilder builder;
    // Port 0 lets the system choose a free port on the loopback address, so a fixed number cannot
    // clash with another program. FPort is filled in by BuildAndStart, not by this call.
    builder.AddListeningPort("127.0.0.1:0", credentials, &FPort);
    // gRPC refuses incoming messages over 4 MB unless told otherwise, so the book protocol's own
    // limit is set for both directions.
    builder.SetMaxReceiveMessageSize(DbxMaxMessageSize);
    builder.SetMaxSendMessageSize(DbxMaxMessageSize);
    builder.RegisterService(FBookService.get());
    // Without a file folder the file service is left out, and gRPC answers calls to it with
    // UNIMPLEMENTED.
    if (!State.Options.FileFolder.isEmpty()) builder.RegisterService(FFileService.get());
    FServer = builder.BuildAndStart();
    // A failed start can show as a null server or as a port still 0, so both are tested. After the
    // throw this class's destructor does not run, but the members already made are still released.
    if (!FServer || FPort == 0) throw Exception(QStringLiteral("gRPC's server of the yardstick did not start"));
}

TGrpcYardstick::~TGrpcYardstick() {
    if (!FServer) return;
    // Running calls get two seconds to finish and are then cancelled; without a deadline an open
    // stream could hold the shutdown up for as long as it lasts. Wait then returns when the server
    // is fully down, so no handler is still using the services when the members are destroyed.
    FServer->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    FServer->Wait();
}

} // namespace kv::bench
