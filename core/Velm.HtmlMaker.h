// Every HTML text the program makes: the document frame with the program's style sheet, the
// table of a cellset (for viewing and, in a spreadsheet form, for the clipboard), the pages
// of a list of documents, the "velms:" links and buttons that call back into the program,
// and the clipboard form of HTML. The makers hold class functions only and keep no state.
// Plain values (captions, cell texts, hints, link texts) are always escaped, so a value
// never reaches the page as markup; only rich cells and document contents carry markup.
#pragma once

#include "core/Guid.h"
#include "core/Variant.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kv {

class ICellSet;
class IInterfaceList;
class IProgressTaskCallback;

struct THtmlMaker {
    // "&nbsp" Num times, without semicolons.
    static QString Space(int Num);
};

struct TVelmHtmlMaker : THtmlMaker {
    // "self." + FuncStr: the target that runs a function of the element the page shows.
    static QString selffuncStr(const QString& FuncStr);
    // A button-styled link (or a plain link) with an empty hint that runs FuncStr.
    static QString BtnHtml(const QString& TextStr, const QString& FuncStr);
    static QString LinkHtml(const QString& TextStr, const QString& FuncStr);
};

// A link in the program's "velms:" scheme.
struct THrefHtmlMaker {
    QString Hint; // the title shown over the link
    QString href; // the target behind the scheme
    QString Text; // the shown text

    QString LinkHtml() const;
    QString BtnHtml() const;
};

// A document named by its own GUID and the GUID of its type.
struct TDocumentReference {
    TGUID IID;
    TGUID TypeIID;
};

// "{type}.items[{IID}]": the path that opens the document.
QString FormatVoucherPath(const TDocumentReference& Doc);
// A link to the document with Caption as its hint and text.
QString VoucherLinkHtml(const TDocumentReference& Doc, const QString& Caption);

// The index page of a catalog: one row per entry, a link with its picture and the entry's type
// beside it, in a table under the catalog's title; and the same rows in a table without title.
struct TCatalogHtmlMaker {
    struct TEntry {
        QString Hint;
        QString Href; // the target behind the "Velms:" scheme
        QString imgsrc;
        QString Caption;
        QString TypeName;
    };
    static QString EntryRowHtml(const TEntry& Entry);
    static QString PageHtml(const QString& Title, const QString& Rows);
    static QString TableHtml(const QString& Rows);
};

struct TTableHtmlMaker : TVelmHtmlMaker {
    // The table of a cellset: title row, one row per data row, and a footer row with the
    // row count and the sums of the summed columns when there are rows. Stopped by the user,
    // the table holds the rows made so far.
    static QString Cellset_Html(ICellSet* Cellset, IProgressTaskCallback* Callback);
    // The same table for a spreadsheet program: no rich cells.
    static QString Cellset_ExcelHtml(ICellSet* Cellset, IProgressTaskCallback* Callback);
    // The pages of the documents in List, each after its link when it has one.
    static QString Collection_Html(IInterfaceList* List, IProgressTaskCallback* Callback);
    // One table cell of a value by its style word, with the spreadsheet's number formats.
    static QString FormatECSTDHtml(uint32_t Style, const Variant& Value);
};

struct TDocumentHtmlMaker {
    // The program's style sheet, and the same inside a STYLE element.
    static QString CSSValue();
    static QString CSSStyle();
    // The page that shows InnerHtml with the program's style sheet (or Css).
    static QString HtmlDoc(const QString& InnerHtml);
    static QString HtmlDoc(const QString& Css, const QString& InnerHtml);
    // ClipHtml and Head in the clipboard's HTML form, as UTF-8: a 128-byte header whose byte
    // offsets mark the document and the fragment, followed by the document.
    static QByteArray HtmlClipData(const QString& ClipHtml, const QString& Head);
};

} // namespace kv
