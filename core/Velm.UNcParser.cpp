// Parsing, splitting and resolving account-book addresses, and the account-book test.
#include "core/Velm.UNcParser.h"

#include "core/Velm.upgradeAPI.ov.h"

#include "core/Velm.CloudAPI.ov.h"
#include "core/Velm.DomainApi.ov.h"
#include "core/Velm.Prog.h"
#include "core/uCommFunc.h"
#include "core/uinterface.h"
#include "core/velm.MsgBox.h"

namespace kv {

namespace {

// Takes account-book addresses apart, finds the server behind them and tests whether they open.
// Parse sets the kind and SrvStr, which the splitting, the domain test and both look-ups read, so
// it has to run before them; Resolve and TestAccountBook call it themselves. Resolve chooses
// between plain splitting and the two look-ups and leaves its result in Ip, Port and DbName. One
// table supplies both the written prefix and the caption of a kind.
struct TKindText {
    TConnectionType Kind;
    const char16_t* Prefix;
    const char16_t* Caption;
};

constexpr TKindText KindTexts[] = {
    {ct_JET4, u"JET4:", u"本地帐套连接"},   {ct_MSSql, u"SRV:", u"网络服务连接"},
    {ct_Sqlite, u"LITE:", u"本地数据连接"}, {ct_JLD, u"JLD:", u"文件帐套云连接"},
    {ct_VLD, u"VLD:", u"网络服务云连接"},
};

const TKindText* TextOf(TConnectionType kind) {
    for (const TKindText& t : KindTexts)
        if (t.Kind == kind) return &t;
    return nullptr;
}

} // namespace

QString TUncParser::FormatUNC(const QString& rest, TConnectionType kind) {
    const TKindText* text = TextOf(kind);
    return text ? QString::fromUtf16(text->Prefix) + rest : QString();
}

QString TUncParser::ConnectionTypeCaption(TConnectionType kind) {
    const TKindText* text = TextOf(kind);
    return QString::fromUtf16(text ? text->Caption : u"未知连接方式");
}

// "srv:host,1433|Books" becomes kind ct_MSSql with SrvStr "host,1433|Books". Whatever follows the
// prefix is taken over unchecked.
bool TUncParser::Parse() {
    struct TRead {
        QStringView Prefix;
        TConnectionType Kind;
    };
    static constexpr TRead Reads[] = {
        {u"SRV:", ct_MSSql}, {u"Jet4:", ct_JET4}, {u"JLD:", ct_JLD}, {u"VLD:", ct_VLD}};
    for (const TRead& read : Reads) {
        if (UNC.startsWith(read.Prefix, Qt::CaseInsensitive)) {
            nUncType = read.Kind;
            SrvStr = UNC.mid(read.Prefix.size());
            return true;
        }
    }
    nUncType = ct_UNknown;
    // Text shorter than five characters leaves SrvStr empty.
    SrvStr = UNC.mid(4);
    return false;
}

// For "host,1433|Books" the bar is at 9 and the comma at 4, giving host "host", port "1433" and
// database "Books". With "host|" the database is empty, because the default applies only when
// there is no bar at all.
void TUncParser::SplitSrvStr(QString& host, QString& port, QString& dbName) const {
    qsizetype bar = SrvStr.indexOf(u'|');
    QString server = bar >= 0 ? SrvStr.left(bar) : SrvStr;
    dbName = bar >= 0 ? SrvStr.mid(bar + 1) : AccountBook_DefaultDBName;
    qsizetype comma = server.indexOf(u',');
    host = comma >= 0 ? server.left(comma) : server;
    port = comma >= 0 ? server.mid(comma + 1) : QString();
}

// The dot in front makes a domain word count only where it follows a dot. Empty list entries are
// skipped, since a lone "." would match nearly every server name or file path.
bool TUncParser::HasCloudDomain() const {
    for (const QString& domain : CloudDomainList)
        if (!domain.isEmpty() && SrvStr.contains(u'.' + domain, Qt::CaseInsensitive)) return true;
    return false;
}

bool TUncParser::Resolve(IProgressTaskCallback* PtaskCB) {
    if (!Parse()) return false;
    switch (nUncType) {
    case ct_JET4:
        // A plain file path has no server to find, so it answers false without asking the service.
        return HasCloudDomain() && ResolveByCloud(PtaskCB);
    case ct_MSSql:
    case ct_JLD:
    case ct_VLD:
        // This test comes first, so a name that matches both the suffix and a cloud domain goes to
        // the domain look-up.
        if (SrvStr.contains(DomainApiSuffix, Qt::CaseInsensitive)) return ResolveByDomain(PtaskCB);
        if (HasCloudDomain()) return ResolveByCloud(PtaskCB);
        SplitSrvStr(Ip, Port, DbName);
        return true;
    default:
        return false;
    }
}

bool TUncParser::ResolveByDomain(IProgressTaskCallback* PtaskCB) {
    QString host;
    // Port and database come from the address itself; the look-up supplies only the IP. Both are
    // already overwritten when the query fails.
    SplitSrvStr(host, Port, DbName);
    TRtDomain_OV reply;
    {
        TTaskScope task(PtaskCB, SrvStr);
        if (TDomainAPI_OV{host, ComputerHashCode()}.Query(reply, PtaskCB) != S_OK) return false;
    }
    Ip = reply.IP;
    return reply.bexist;
}

bool TUncParser::ResolveByCloud(IProgressTaskCallback* PtaskCB) {
    TRetCloud_OV reply;
    if (TCloudAPI_OV{SrvStr, ComputerHashCode()}.Query(reply, PtaskCB) != S_OK) return false;
    // The kind arrives as a plain number, so its range is tested before the cast and before any
    // field changes. A refused reply leaves the parser as it was.
    if (reply.protocol < ct_UNknown || reply.protocol > ct_VLD) return false;
    Ip = reply.IP;
    Port = reply.Port;
    DbName = reply.DbName;
    nUncType = TConnectionType(reply.protocol);
    return reply.bexist;
}

int TUncParser::TestAccountBook() {
    IProgram* prog = GetProgram();
    const QString caption = prog ? prog->Caption() : QString();
    if (!Parse()) {
        TMsgBox{caption, UNC + QStringLiteral("\r\n") + QStringLiteral("无法识别的帐套地址格式")}.Warning();
        return E_FAIL;
    }
    // Both stay empty when there is no program or no driver; the code then falls through to the
    // error box at the end, which leaves out the reason line.
    Ref<IAccountBookInfoElement> info;
    QString errorText;
    if (Ref<IUncDriver> driver = prog ? prog->Get_UncDriver() : Ref<IUncDriver>()) {
        Ref<IProgressTaskCallback> callback = prog->NewWindowProgressCallback();
        // The driver gets the whole address with its prefix, not SrvStr.
        info = driver->OpenUNC(UNC, callback.get(), errorText);
        if (info) {
            const bool mine = driver->IsMyAccountBookType(info.get());
            TTextBuilder report;
            report.Create();
            report.AddLine(info->Get_AccountBookName());
            report.AddValueLine(QStringLiteral("帐套版本"), info->Get_AccountBookVersion());
            report.AddLine(info->Get_AccountBookInformation());
            report.AddLine(QStringLiteral("-----------------"));
            report.AddLine(ConnectionTypeCaption());
            report.AddLine(SrvStr);
            report.AddLine(mine ? QStringLiteral("帐套测试正确") : QStringLiteral("帐套不能被该程序解析"));
            const TMsgBox box{caption, report.ToString()};
            if (mine) {
                box.Info();
                return S_OK;
            }
            box.Warning();
            return S_FALSE;
        }
    }
    // The reason stands before the verdict, so that a missing file or an address that this
    // program cannot reach says so.
    QStringList lines{ConnectionTypeCaption(), SrvStr};
    if (!errorText.isEmpty()) lines << errorText;
    lines << QStringLiteral("帐套测试错误");
    TMsgBox{caption, lines.join(QStringLiteral("\r\n"))}.Warning();
    return E_FAIL;
}

} // namespace kv
