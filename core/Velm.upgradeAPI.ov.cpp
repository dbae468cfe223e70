// The computer's code number and the upgrade query of the maker's web service.
#include "core/Velm.upgradeAPI.ov.h"

#include "core/Exception.h"
#include "core/Velm.Types.h"
#include "core/Velm.WebConn.h"
#include "core/uCommFunc.h"
#include "core/velm.XMLWriter.h"

#include <QSysInfo>

namespace kv {

// The machine identity is preferred and the computer name is used only when that is empty. The
// cast keeps just the low 32 bits of the hash, the width of the request's ComputerHashCode field.
uint32_t ComputerHashCode() {
    QString identity = QString::fromLatin1(QSysInfo::machineUniqueId());
    if (identity.isEmpty()) identity = GetLocalComputerName();
    return uint32_t(StrToHashValue(identity));
}

HRESULT QueryUpgradeInfo(const TUpgradeAPI_OV& Request, IProgressTaskCallback* PtaskCB,
                         TRetUpgradeInfo_OV& Reply) {
    // This one flag picks the path, adds the book's field and decides whether a refused reply's
    // text reaches Description, so all three stay in step.
    const bool forBook = Request.AccountBookIID != GUID_NULL;
    TWebConn conn;
    conn.TaskName = QStringLiteral("升級信息");
    conn.ProgressName = QStringLiteral("查询");
    conn.URL = MakerWebURL(forBook ? CustQueryUpgradePath3 : CustQueryUpgradePath2);
    conn.Data = FormBody({{u"ProgramIID", Request.ProgramIID.ToString()},
                          {u"ProgramVersion", Request.ProgramVersion},
                          {u"ComputerHashCode", QString::number(Request.ComputerHashCode)},
                          {u"ComputerCode", Request.ComputerCode}});
    // Each FormBody call yields a separate run of fields, so the joining & has to be put in by
    // hand.
    if (forBook) conn.Data += u'&' + FormBody({{u"AccountBookIID", Request.AccountBookIID.ToString()}});
    Ref<TXMLHTTPRequest> request = TWebConn::Post(conn, PtaskCB);
    if (!request) return E_FAIL;
    if (!request->IsOK()) {
        if (forBook) Reply.Description = request->ResponseText();
        return E_FAIL;
    }
    Ref<TXMLDOMDocument> doc = request->ResponseXML();
    // S_FALSE is a success code: a caller that tests with SUCCEEDED would take this for a version
    // found, so compare with S_OK.
    if (!doc) return S_FALSE;
    bool found = false;
    try {
        found = Reply.LoadFromXml(doc->Node());
    } catch (const Exception&) {
        return S_FALSE; // a ProgramIID or number that does not parse: no readable version
    }
    Reply.Description.replace(u'\n', QStringLiteral("\r\n"));
    return found ? S_OK : S_FALSE;
}

} // namespace kv
