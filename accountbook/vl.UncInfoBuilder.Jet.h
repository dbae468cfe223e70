// Opening a local account book for an address of the kind "JET4:": the file becomes a local
// data connection wrapped in its information element. Never creates a file and never changes
// one that it refuses.
#pragma once

#include "accountbook/DataConn.h"

#include <QString>
#include <QStringList>

namespace kv {

class IAccountBookInfoElement;
class IProgressTaskCallback;

struct TJetUncInfoBuilder {
    // Why the last TryToInfoElement gave no element: the file and the cause; empty after a
    // stop by the user.
    QString ErrorText;
    // The voucher numbers that the book's old rows repeat ("<table>: <number>"), whose tables
    // stay without the unique index of numbers (AddVoucherNumberIndexes).
    QStringList RepeatedNumbers;

    // Opens DbFile for the address UNC under the callback (task "账套", running text "连接..",
    // the open on a worker thread), gives its voucher tables their unique index of numbers,
    // and answers its information element. False, with Info
    // empty, when the file does not exist (nothing is started then), is no account book of
    // this program, cannot be opened or read, or the user stopped.
    bool TryToInfoElement(const QString& UNC, const QString& DbFile, Ref<IAccountBookInfoElement>& Info,
                          IProgressTaskCallback* pTaskCB);
};

} // namespace kv
