// A batch of rows for the server's tests: count value rows named name, 200 characters each, so
// that a few thousand take long enough on the wire to be cut off.
#pragma once

#include "accountbook/tests/TestSupport.h"
#include "core/Guid.h"

namespace kv::test {

inline QString InsertRows(const QString& name, int count) {
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows << u"insert into DbValue(IID,FdName,StrValue) values (%1,%2,'%3');"_qs.arg(G(CreateRandomGUID()), S(name))
                    .arg(QString(200, QLatin1Char('x')));
    return JoinSqls(rows);
}

} // namespace kv::test
