// gRPC's own server serving the book's services, the yardstick of the transport benchmark: the
// services as Bookd.GrpcServices hands them to gRPC's server, registered with a grpc::Server of
// gRPC's own listening on a port of its own, over the state of a running TBookServer.
#pragma once

#include "bookserver/Bookd.Server.h"

#include <QByteArray>

#include <memory>

namespace grpc {
class Server;
class Service;
} // namespace grpc

namespace kv::bench {

// gRPC's server of the book service (and of the file service when the options name its
// folder) over State, on a free port of 127.0.0.1: plain, or over TLS with the certificate and
// its key (PEM) when both are given. Stops when it goes.
class TGrpcYardstick {
public:
    // Raises Exception when gRPC cannot serve.
    explicit TGrpcYardstick(TBookServer::TImpl& State, const QByteArray& CertPem = {},
                            const QByteArray& KeyPem = {});
    ~TGrpcYardstick();
    TGrpcYardstick(const TGrpcYardstick&) = delete;
    TGrpcYardstick& operator=(const TGrpcYardstick&) = delete;

    int Port() const { return FPort; }

private:
    std::shared_ptr<grpc::Service> FBookService;
    std::shared_ptr<grpc::Service> FFileService;
    std::unique_ptr<grpc::Server> FServer;
    int FPort = 0;
};

} // namespace kv::bench
