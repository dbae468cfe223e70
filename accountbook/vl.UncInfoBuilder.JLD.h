// Opening a hosted account book for an address: the server is reached and the book chosen on
// a worker thread, and the connection becomes the book's information element. No user session
// is opened here; the driver opens it for the user who logs in.
#pragma once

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

    // Under the callback (task UNCStr, running text "连接"). False, with Info empty, when the
    // server cannot be reached, does not serve the book, the book has no type, or the user
    // stopped.
    bool TryToInfoElement(IProgressTaskCallback* pTaskCB, Ref<IAccountBookInfoElement>& Info);
};

} // namespace kv
