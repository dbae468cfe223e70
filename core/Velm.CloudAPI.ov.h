// The cloud look-up of the maker's web service: a hosted account book's name is asked for
// its server, port, database and connection kind. One synchronous form POST; the reply is XML.
#pragma once

#include "core/Interface.h"

#include <QString>

#include <cstdint>

namespace kv {

class IProgressTaskCallback;

struct TRetCloud_OV {
    bool bexist = false;
    QString IP;
    QString Port;
    QString DbName;
    int32_t protocol = 0; // the connection kind (TConnectionType) the book is reached as
    int32_t Status = 0;
    QString Notice;
};

struct TCloudAPI_OV {
    QString cloudStr;
    uint32_t ComputerHashCode = 0;

    // Asks the service; fields of the reply are set only when their attributes exist.
    // 0 when the reply carried bexist, 1 when it did not (or is no XML), E_FAIL when no
    // service host is set, the request got no reply, was stopped, timed out, its status does
    // not count, or a value does not convert (bexist no truth value, protocol or Status no
    // integer).
    HRESULT Query(TRetCloud_OV& reply, IProgressTaskCallback* PtaskCB) const;
};

} // namespace kv
