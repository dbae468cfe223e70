// The .xls reader program of the test build, named to the workbook readers before any test runs,
// and a scope that makes it fail in a chosen way (its test build honours ZEZER_XLSREAD_FAULT)
// under chosen limits, both put back when the scope ends.
#pragma once

#include "views/Velm.ExcelReader.h"

#include <QByteArray>
#include <QtGlobal>

namespace kv::test {

inline const bool TestXlsReaderNamed = [] {
    XlsReaderChild().Program = QStringLiteral(ZEZER_XLSREAD);
    return true;
}();

class TXlsReaderFault {
public:
    // Fault: "crash", "cut", "garbage", "hang", "spin" or "swell" (zezer-xlsread.cpp), or empty.
    explicit TXlsReaderFault(const QByteArray& Fault, const TXlsReaderChild& Limits = XlsReaderChild()) :
        FSaved(XlsReaderChild()) {
        XlsReaderChild() = Limits;
        XlsReaderChild().Program = FSaved.Program;
        qputenv("ZEZER_XLSREAD_FAULT", Fault);
    }
    ~TXlsReaderFault() {
        XlsReaderChild() = FSaved;
        qunsetenv("ZEZER_XLSREAD_FAULT");
    }
    TXlsReaderFault(const TXlsReaderFault&) = delete;
    TXlsReaderFault& operator=(const TXlsReaderFault&) = delete;

private:
    TXlsReaderChild FSaved;
};

} // namespace kv::test
