// The conventions of the hosted account-book wire that the program and zezer-bookd share: the
// metadata keys of a call, the built-in transport account, the default port, how a status
// tells a statement's fault from a lost link, values between Variant and the wire, and the
// file names the server accepts. Only units that speak gRPC include it.
#pragma once

#include "DbxSqlSVR.grpc.pb.h"
#include "DbxSqlSVR.pb.h"
#include "core/Variant.h"

#include <grpcpp/grpcpp.h>

#include <QString>

namespace kv {

// Metadata keys of every call (binary values: UTF-8 text).
inline constexpr char DbxUserKey[] = "x-dbx-user-bin";
inline constexpr char DbxPasswordKey[] = "x-dbx-password-bin";
inline constexpr char DbxAppKey[] = "x-dbx-app-bin";
inline constexpr char DbxDbKey[] = "x-dbx-db-bin";

// The transport account with which the program reaches an account-book server.
QString DbxBookTransportUser();
QString DbxBookTransportPassword();

// Statuses of the server beyond gRPC's own:
//  INVALID_ARGUMENT   the statement failed (its text, table or data); the session stays;
//  UNAUTHENTICATED    the session is unknown (the server restarted or dropped it);
//  PERMISSION_DENIED  the transport account was refused;
//  FAILED_PRECONDITION the call needs a book chosen with InitDb.
// Every other status is a lost link.
inline constexpr grpc::StatusCode DbxSqlErrorStatus = grpc::StatusCode::INVALID_ARGUMENT;
inline constexpr grpc::StatusCode DbxNoSessionStatus = grpc::StatusCode::UNAUTHENTICATED;
inline constexpr grpc::StatusCode DbxRefusedStatus = grpc::StatusCode::PERMISSION_DENIED;
inline constexpr grpc::StatusCode DbxNoBookStatus = grpc::StatusCode::FAILED_PRECONDITION;

// Bytes of a file sent in one message.
inline constexpr int DbxChunkSize = 64 * 1024;
// The largest message either side takes.
inline constexpr int DbxMaxMessageSize = 64 * 1024 * 1024;

void ToWire(const Variant& Value, dbx::Value* Out);
Variant FromWire(const dbx::Value& Value);

std::string ToUtf8(const QString& Text);
QString FromUtf8(const std::string& Bytes);

// A plain file name inside a folder: not empty, no "/", "\", "..", not absolute.
bool IsSafeFileName(const QString& FileName);

} // namespace kv
