// The domain look-up: "/Domain/QueryIP.asp" with the keys Domain and ComputerHashCode, and
// the request that both look-ups send.
#include "core/Velm.DomainApi.ov.h"

#include "core/Velm.WebConn.h"
#include "core/Velm.upgradeAPI.ov.h"
#include "core/velm.XMLWriter.h"

namespace kv {

// The look-ups differ only in path, key and text. The text serves twice, as the value of the first
// form field and as the task's name.
Ref<TXMLDOMDocument> PostLookup(QStringView path, QStringView key, const QString& text,
                                uint32_t computerHashCode, IProgressTaskCallback* PtaskCB) {
    TWebConn conn;
    conn.URL = MakerWebURL(path);
    if (conn.URL.isEmpty()) return nullptr;
    conn.TaskName = text;
    conn.ProgressName = QStringLiteral("解析");
    conn.Data = FormBody({{key, text}, {u"ComputerHashCode", QString::number(computerHashCode)}});
    return TWebConn::PostForXML(conn, PtaskCB);
}

HRESULT TDomainAPI_OV::Query(TRtDomain_OV& reply, IProgressTaskCallback* PtaskCB) const {
    Ref<TXMLDOMDocument> doc = PostLookup(DomainQueryPath, u"Domain", Domain, ComputerHashCode, PtaskCB);
    if (!doc) return E_FAIL;
    try {
        // The result tells whether the attribute was present, not what it says: a reply whose
        // bexist is false still gives S_OK. It is read first, so a value that does not convert
        // leaves IP untouched.
        bool found = ReadReplyBool(*doc, QStringLiteral("//@bexist"), reply.bexist);
        ReadReplyText(*doc, QStringLiteral("//@IP"), reply.IP);
        return found ? S_OK : S_FALSE;
    } catch (const Exception&) {
        return E_FAIL;
    }
}

} // namespace kv
