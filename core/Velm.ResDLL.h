// TResDll: reads the bitmaps and HTML texts of the user-interface resource library. The
// library is compiled into the program as Qt resources (resources/KvUI.qrc) under the file
// name "KvUI.dll"; a library of any other name cannot be loaded and gives nothing.
#pragma once

#include "core/Exception.h"

#include <QImage>
#include <QString>

namespace kv {

// The library holds no resource of the name asked for.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

// The file name under which the compiled resource library answers, compared without case.
inline constexpr QStringView ResLibraryFileName = u"KvUI.dll";

struct TResDll {
    QString FileName; // as IProgram::Get_UIDLLName gives it

    // True when FileName names the compiled library.
    bool IsLoadable() const;
    // The bitmap of that name (names compare without case); a null image when the library
    // cannot be loaded or holds no such bitmap.
    QImage LoadBitmap(const QString& Name) const;
    // The HTML text of that name, read as UTF-8: empty when the library cannot be loaded;
    // raises EResNotFound when the library holds no such text (a bitmap does not count).
    QString LoadText(const QString& Name) const;
};

} // namespace kv
