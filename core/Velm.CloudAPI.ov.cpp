// The cloud look-up: "/Domain/cloudQuery.asp" with the keys cloudStr and ComputerHashCode.
#include "core/Velm.CloudAPI.ov.h"

#include "core/Velm.DomainApi.ov.h"
#include "core/Velm.WebConn.h"
#include "core/Velm.upgradeAPI.ov.h"
#include "core/velm.XMLWriter.h"

namespace kv {

HRESULT TCloudAPI_OV::Query(TRetCloud_OV& reply, IProgressTaskCallback* PtaskCB) const {
    Ref<TXMLDOMDocument> doc = PostLookup(CloudQueryPath, u"cloudStr", cloudStr, ComputerHashCode, PtaskCB);
    if (!doc) return E_FAIL;
    // Converted into a copy first, so that a bad value leaves the caller's reply untouched.
    TRetCloud_OV read = reply;
    bool found;
    try {
        found = ReadReplyBool(*doc, QStringLiteral("//@bexist"), read.bexist);
        ReadReplyText(*doc, QStringLiteral("//@IP"), read.IP);
        ReadReplyText(*doc, QStringLiteral("//@Port"), read.Port);
        ReadReplyText(*doc, QStringLiteral("//@DbName"), read.DbName);
        ReadReplyInt(*doc, QStringLiteral("//@protocol"), read.protocol);
        ReadReplyInt(*doc, QStringLiteral("//@Status"), read.Status);
        ReadReplyText(*doc, QStringLiteral("//@Notice"), read.Notice);
    } catch (const Exception&) {
        return E_FAIL;
    }
    reply = read;
    return found ? S_OK : S_FALSE;
}

} // namespace kv
