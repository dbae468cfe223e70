// A call of one answer to a hosted server (the book's service or the file service), waited as
// velm.DbxWait waits on the user-interface thread.
#pragma once

#include "accountbook/velm.DbxConn.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/velm.DbxWait.h"

#include <grpcpp/grpcpp.h>

#include <memory>

namespace kv {

// Calls the method whose PrepareAsync member of the stub Prepare is with Request on Connection
// and answers its reply. A failed status raises as RaiseDbxStatus says (Operation names the
// call); a stopped wait raises EDbxCallStopped unless the answer came whole.
template <class Reply, class Stub, class Request>
Reply DbxCall(const TDbxConnectionPtr& Connection,
              std::unique_ptr<grpc::ClientAsyncResponseReader<Reply>> (Stub::*Prepare)(grpc::ClientContext*,
                                                                                      const Request&,
                                                                                      grpc::CompletionQueue*),
              const Request& Message, const char* Operation, TDbxCallKind Kind = TDbxCallKind::Read) {
    Stub stub(Connection->Channel());
    grpc::ClientContext context;
    Connection->PrepareCall(context, false);
    grpc::CompletionQueue queue;
    Reply reply;
    grpc::Status status;
    std::unique_ptr<grpc::ClientAsyncResponseReader<Reply>> rpc;
    const bool stopped = DbxWaitQueued(
        Connection->Address(), Kind, queue,
        [&] {
            rpc = (stub.*Prepare)(&context, Message, &queue);
            rpc->StartCall();
            rpc->Finish(&reply, &status, &rpc);
        },
        [&] { context.TryCancel(); });
    if (stopped && !status.ok()) DbxCallStopped(Connection->Address());
    if (!status.ok())
        RaiseDbxStatus(int(status.error_code()), status.error_message(), Operation, Connection->Address());
    return reply;
}

} // namespace kv
