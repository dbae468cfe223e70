// An upload of the server's tests driven step by step through the protocol's own stub, as a
// hostile program drives it.
#pragma once

#include "TestServer.h"
#include "accountbook/velm.DbxWire.h"

#include <grpcpp/grpcpp.h>

#include <memory>
#include <optional>
#include <string>

namespace kv::test {

// An upload driven step by step as a hostile program drives it; each step answers false once
// the call has ended.
struct TRawUpload {
    grpc::ClientContext Context;
    dbx::TDbxSqlSVR::Stub Stub;
    std::unique_ptr<grpc::ClientReaderWriter<dbx::UploadUp, dbx::UploadDown>> Stream;
    dbx::UploadDown Down; // what the server sent last
    std::optional<grpc::Status> Status;

    explicit TRawUpload(const TSession& session) : Stub(session.Conn->Channel()) {
        session.Conn->PrepareCall(Context, true);
        Stream = Stub.UploadAnnex(&Context);
    }
    ~TRawUpload() {
        Context.TryCancel();
        Finish();
    }
    // The call's status, once it has ended.
    const grpc::Status& Finish() {
        if (!Status) Status = Stream->Finish();
        return *Status;
    }
    bool Head(const TSession& session, const QString& name, int size) {
        dbx::UploadUp up;
        up.mutable_head()->set_sessioniidstr(ToUtf8(session.Id));
        up.mutable_head()->set_filesize(size);
        up.mutable_head()->set_filename(ToUtf8(name));
        return Stream->Write(up);
    }
    bool Data(int bytes) {
        dbx::UploadUp up;
        up.set_data(std::string(size_t(bytes), 'h'));
        return Stream->Write(up);
    }
    bool Answer() {
        dbx::UploadUp up;
        up.set_answer(true);
        return Stream->Write(up);
    }
    bool Read() { return Stream->Read(&Down); }
    // A part sent and its progress read: the server has the upload under way, counted.
    bool UnderWay(int bytes) { return Data(bytes) && Read() && Down.Part_case() == dbx::UploadDown::kProgress; }
};

} // namespace kv::test
