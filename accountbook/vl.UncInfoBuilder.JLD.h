// Opening a hosted account book for an address: the server is reached and the book chosen on
// a worker thread, and the connection becomes the book's information element. No user session
// is opened here; the driver opens it for the user who logs in.
#pragma once

#include "core/Velm.Prog.option.h"
#include "core/uBaseClass.h"

#include <QString>

namespace kv {

class IAccountBookInfoElement;
class IProgressTaskCallback;

struct TJLDUncInfoBuilder {
    QString AppName;
    QString UNCStr;
    QString SrvStr;
    QString ip;
    QString port; // empty: the default port
    QString DbName;
    TUncTls Tls = {};       // how the server is reached
    QString ErrorText = {}; // after a failure: why the server could not be spoken to, when it tells

    // Under the callback (task UNCStr, running text "连接"). False, with Info empty, when the
    // server cannot be reached or spoken to (ErrorText), does not serve the book, the book has
    // no type, or the user stopped.
    bool TryToInfoElement(IProgressTaskCallback* pTaskCB, Ref<IAccountBookInfoElement>& Info);
};

} // namespace kv
