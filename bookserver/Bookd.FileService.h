// The file service of zezer-bookd over a folder of its own: its session and the download of
// its files, every call checked against the service's transport account and the login limit.
#pragma once

#include "accountbook/velm.DbxFtp.api.proxy.h"
#include "accountbook/velm.DbxWire.h"
#include "bookserver/Bookd.ServedCall.h"
#include "bookserver/Bookd.ServerState.h"

namespace kv {

class TFileService final {
public:
    using TImpl = TBookServer::TImpl;

    explicit TFileService(TImpl& server) : S(server) {}

    TCallStatus TryOpenFileSRV(TServedCall* c, const dbx::OpenSessionRequest*, dbx::OpenSessionReply* r);

    TStreamedAnswer Safe_DownloadSizeFile(TServedCall* c, const dbx::FileRequest* q,
                                      TServedWriter<dbx::DownloadPart>* w);

private:
    TImpl& S;

    // Every call carries the account's password, so every call counts as a login: after a
    // few failures from an address or for the account, refused unchecked until its wait passed.
    TCallStatus CheckAccount(TServedCall* c) const;
};

} // namespace kv
