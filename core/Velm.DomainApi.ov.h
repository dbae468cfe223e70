// The domain look-up of the maker's web service: a name in the maker's own domain is asked
// for the address of the server behind it. One synchronous form POST; the reply is XML.
// Also the request shared by the look-ups (the cloud look-up uses it too).
#pragma once

#include "core/Interface.h"

#include <QString>
#include <QStringView>

#include <cstdint>

namespace kv {

class IProgressTaskCallback;
class TXMLDOMDocument;

// A server name containing this (compared ignoring case) is resolved by the domain look-up.
inline constexpr QStringView DomainApiSuffix = u".velmora";

struct TRtDomain_OV {
    bool bexist = false;
    QString IP;
};

struct TDomainAPI_OV {
    QString Domain;
    uint32_t ComputerHashCode = 0;

    // Asks the service; fields of the reply are set only when their attributes exist.
    // 0 when the reply carried bexist, 1 when it did not (or is no XML), E_FAIL when no
    // service host is set, the request got no reply, was stopped, timed out, its status does
    // not count, or bexist is no truth value.
    HRESULT Query(TRtDomain_OV& reply, IProgressTaskCallback* PtaskCB) const;
};

// A look-up of the maker's service: a form POST of "<key>=<text>&ComputerHashCode=<hash>" to
// the path, as a task named after the text that shows "解析" while waiting. The reply's XML
// (TWebConn::PostForXML); null without a service host and when the request did not count.
Ref<TXMLDOMDocument> PostLookup(QStringView path, QStringView key, const QString& text,
                                uint32_t computerHashCode, IProgressTaskCallback* PtaskCB);

} // namespace kv
