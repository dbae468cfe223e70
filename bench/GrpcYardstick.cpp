// gRPC's own server serving the book's services, the transport benchmark's yardstick.
#include "bench/GrpcYardstick.h"

#include "accountbook/velm.DbxWire.h"
#include "bookserver/Bookd.GrpcServices.h"
#include "bookserver/Bookd.ServerState.h"
#include "core/Exception.h"

#include <grpcpp/grpcpp.h>

namespace kv::bench {

TGrpcYardstick::TGrpcYardstick(TBookServer::TImpl& State, const QByteArray& CertPem, const QByteArray& KeyPem)
    : FBookService(GrpcBookService(State)), FFileService(GrpcFileService(State)) {
    std::shared_ptr<grpc::ServerCredentials> credentials = grpc::InsecureServerCredentials();
    if (!CertPem.isEmpty() && !KeyPem.isEmpty()) {
        grpc::SslServerCredentialsOptions tls;
        tls.pem_key_cert_pairs.push_back({KeyPem.toStdString(), CertPem.toStdString()});
        credentials = grpc::SslServerCredentials(tls);
    }
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", credentials, &FPort);
    builder.SetMaxReceiveMessageSize(DbxMaxMessageSize);
    builder.SetMaxSendMessageSize(DbxMaxMessageSize);
    builder.RegisterService(FBookService.get());
    if (!State.Options.FileFolder.isEmpty()) builder.RegisterService(FFileService.get());
    FServer = builder.BuildAndStart();
    if (!FServer || FPort == 0) throw Exception(QStringLiteral("gRPC's server of the yardstick did not start"));
}

TGrpcYardstick::~TGrpcYardstick() {
    if (!FServer) return;
    FServer->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    FServer->Wait();
}

} // namespace kv::bench
