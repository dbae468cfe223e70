// Account-book addresses: a kind prefix and a location ("JET4:" and a file path, "SRV:" and
// a server text "host[,port][|database]", ...). TUncParser reads an address, splits a server
// text, and resolves names of the maker's domain and of cloud domains through the maker's
// web service. Parsing never raises; a look-up that fails leaves the address unresolved.
// The account-book test opens an address through the program's driver and reports it.
#pragma once

#include "core/Velm.Consts.h"

#include <QString>
#include <QStringList>

namespace kv {

class IProgressTaskCallback;

struct TUncParser {
    QString UNC;                       // the address; set by the caller
    QString AccountBook_DefaultDBName; // the database of a server text without "|"
    QStringList CloudDomainList;       // domain words that mark cloud account-book names
    QString SrvStr;                    // the address after its prefix
    QString Ip;
    QString Port;
    QString DbName;
    TConnectionType nUncType = ct_UNknown;

    // The written prefix of the kind followed by rest: "JET4:", "SRV:", "LITE:", "JLD:" or
    // "VLD:"; empty for ct_UNknown and any other value.
    static QString FormatUNC(const QString& rest, TConnectionType kind);
    // "本地帐套连接", ...; "未知连接方式" for ct_UNknown and any other value.
    static QString ConnectionTypeCaption(TConnectionType kind);

    // Reads the prefix, ignoring case: "SRV:", "Jet4:", "JLD:" or "VLD:" set the kind and
    // answer true. Any other text (a "LITE:" address too) is of unknown kind and answers
    // false; SrvStr is then the text from its 5th character.
    bool Parse();
    TConnectionType Get_ConnectionType() const { return nUncType; }
    QString ConnectionTypeCaption() const { return ConnectionTypeCaption(nUncType); }

    // Splits SrvStr at its first "|" (database after it, else AccountBook_DefaultDBName),
    // then the part before it at its first "," (host before, port after, else empty).
    void SplitSrvStr(QString& host, QString& port, QString& dbName) const;

    // Fills Ip, Port and DbName. A plain server text is split; a name with the maker's domain
    // suffix asks the domain look-up; a name with "." and a cloud domain asks the cloud
    // look-up, whose reply also sets the kind (a kind outside TConnectionType is refused).
    // False for an address that does not parse, a plain "JET4:" file, a failed look-up or a
    // name that the service does not know.
    bool Resolve(IProgressTaskCallback* PtaskCB);

    // The account-book test: opens UNC through the program's driver under a window progress
    // callback and reports the book in a message box titled with the program's caption. 0 when
    // the book opens and belongs to this program (information box), 1 when it opens but
    // belongs to another (warning), E_FAIL when the address does not parse or the book does
    // not open (warning with the reason).
    int TestAccountBook();

private:
    bool HasCloudDomain() const;
    bool ResolveByDomain(IProgressTaskCallback* PtaskCB);
    bool ResolveByCloud(IProgressTaskCallback* PtaskCB);
};

} // namespace kv
