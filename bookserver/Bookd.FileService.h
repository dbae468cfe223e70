// The file service of zezer-bookd over a folder of its own: its session and the download of
// its files, every call checked against the service's transport account and the login limit.
#pragma once

#include "accountbook/velm.DbxFtp.api.proxy.h"
#include "accountbook/velm.DbxWire.h"
#include "bookserver/Bookd.ServerState.h"

#include <grpcpp/grpcpp.h>

namespace kv {

class TFileService final : public dbx::TDbxFtpAPI::Service {
public:
    using TImpl = TBookServer::TImpl;

    explicit TFileService(TImpl& server) : S(server) {}

    grpc::Status TryOpenFileSRV(grpc::ServerContext* c, const dbx::OpenSessionRequest*,
                                dbx::OpenSessionReply* r) override;

    grpc::Status Safe_DownloadSizeFile(grpc::ServerContext* c, const dbx::FileRequest* q,
                                       grpc::ServerWriter<dbx::DownloadPart>* w) override;

private:
    TImpl& S;

    // Every call carries the account's password, so every call counts as a login: after a
    // few failures from an address or for the account, refused unchecked until its wait passed.
    grpc::Status CheckAccount(grpc::ServerContext* c) const;
};

} // namespace kv
