// The book's services as gRPC's server serves them: the generated service classes, each of whose
// methods hands its call to TBookService or TFileService as a TServedCall over gRPC's server
// types. The one place where the services meet gRPC's server; it decides nothing for a call.
#pragma once

#include "bookserver/Bookd.Server.h"

#include <memory>

namespace grpc {
class Service;
}

namespace kv {

// The account-book service (TBookService over Server), to be registered with gRPC's server.
std::shared_ptr<grpc::Service> GrpcBookService(TBookServer::TImpl& Server);
// The file service (TFileService over Server), to be registered with gRPC's server.
std::shared_ptr<grpc::Service> GrpcFileService(TBookServer::TImpl& Server);

} // namespace kv
