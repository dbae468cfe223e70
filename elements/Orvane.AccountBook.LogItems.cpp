// Reply and attachment lists of a voucher.
#include "elements/Orvane.AccountBook.LogItems.h"

#include "accountbook/Velm.AccountBook.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/DateTime.h"
#include "core/SysUtils.h"
#include "core/velm.XMLWriter.h"

namespace kv {

namespace {

// The heading block over the body block; Heading fills "<strong>%s:</strong> %s %s".
QString LogBlock(const QString& Background, const QString& User, const QString& Title, TDateTime Time,
                 const QString& Body) {
    // User and Title are escaped here, but Background and Body go in as given. A caller must
    // therefore pass a Body that is finished HTML, with any plain text in it already escaped.
    return Format(u"<div style=\"POSITION: relative;background: %0:s;WIDTH: 648px; HEIGHT: 25px;top: 4px;left:4px;\">"
                  u"<strong>%1:s:</strong> %2:s %3:s</div><Div style=\"POSITION: relative;WIDTH: 648px; HEIGHT: "
                  u"30px;top: 4px;left:4px;\">%4:s</Div>",
                  {Background, User.toHtmlEscaped(), Title.toHtmlEscaped(), DateTimeToStr(Time), Body});
}

template <class TItem, class TSet>
Ref<IInterface> FillItem(const QList<Variant>& Row, TSet Set) {
    Ref<TItem> item = MakeRef<TItem>();
    // Columns are matched by position only: value i goes to the setter's index i. The order of the
    // column list in the query and the indexes of the setter must change together.
    for (int i = 0; i < Row.size(); ++i)
        Set(item->Detail, i, Row[i]);
    return item;
}

template <class TList>
Ref<IReplyLogItems> NewLogList(IOVAccountBookElement* Book, IInterface* Element) {
    Ref<TList> list = MakeRef<TList>();
    list->Set_AccountBook(Book);
    // Only the IID is copied, at this moment. An element that does not offer IUniqueObject leaves
    // FRequestIID as it was constructed.
    if (const Ref<IUniqueObject> element = Supports<IUniqueObject>(Element)) list->FRequestIID = element->IID();
    return list;
}

} // namespace

QString TReplayLogItem::InnerHtml() {
    return LogBlock(QStringLiteral("#bbb"), Detail.UserName, Detail.Title, Detail.EstablishTime, Detail.InfoHtml);
}

QString TAttachmentLog::LinksHtml() const {
    const Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    // Text that does not parse gives no links, so the block still shows its heading over an empty
    // body.
    if (!doc->LoadXml(Detail.AttachmentXML)) return {};
    QString links;
    for (const TXMLNode& row : doc->Node().SelectNodes(QStringLiteral("//Row"))) {
        const QString file = row.SelectSingleNode(QStringLiteral("@FileName")).NodeValue().ToString();
        const QString server = row.SelectSingleNode(QStringLiteral("@SrvFileName")).NodeValue().ToString();
        // Escaping covers double quotes too, which matters because the name also stands inside the
        // title and href attributes. For server name a1.dat and file name R&D.doc, the ampersand
        // is escaped in the HTML and the browser reads the target back as edown:a1.dat|R&D.doc.
        const QString fileText = file.toHtmlEscaped();
        links += QStringLiteral("<br>") +
                 Format(u"<A title=\"%2:s\" href=\"edown:%0:s|%1:s\">%3:s</A>",
                        {server.toHtmlEscaped(), fileText, fileText, fileText});
    }
    return links;
}

QString TAttachmentLog::InnerHtml() {
    // LinksHtml escapes its own names, so its result meets LogBlock's demand for finished HTML.
    return LogBlock(QStringLiteral("#C1CC9D"), Detail.UserName, QStringLiteral("发送附件"), Detail.EstablishTime,
                    LinksHtml());
}

QString TLogItemCollection::Condition() {
    return Format(u"VIID=%0:s", {Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(FRequestIID)});
}

QString TLogItemCollection::ReadSql() {
    // The attachment list passes its condition through buildAndWherSql, the reply lists use it
    // bare. The count and last-modified queries use the bare form in both cases; the condition
    // itself is the same.
    const QString where = ReadWhereInParentheses() ? TVelmSqlMaker::buildAndWherSql({Condition()}) : Condition();
    return TVelmSqlMaker::SelectRowSql(ColumnList(), TbName(), QStringLiteral("EstablishTime Asc"), where);
}

QString TLogItemCollection::CntSql() {
    return TVelmSqlMaker::SelectCntSql(TbName(), Condition());
}

QString TLogItemCollection::LastModifiedSql() {
    // The latest EstablishTime stands for the last change, so adding a newer row moves it. With no
    // rows, Max yields NULL.
    return TVelmSqlMaker::SelectValueSql(QStringLiteral("Max(EstablishTime)"), TbName(), Condition());
}

Ref<IInterface> TReqReplyCollection::NewItem(const QList<Variant>& Row) {
    return FillItem<TReqReplayLog>(Row, ReplayLogSetValue);
}

Ref<IInterface> TVReplyCollection::NewItem(const QList<Variant>& Row) {
    // The column list is inherited from TReqReplyCollection, so the same setter fits; only the
    // table and the item type differ.
    return FillItem<TVReplyLog>(Row, ReplayLogSetValue);
}

Ref<IInterface> TAttachmentCollection::NewItem(const QList<Variant>& Row) {
    return FillItem<TAttachmentLog>(Row, AttachmentLogSetValue);
}

void RegisterLogItems() {
    TAccountBookSlots& s = AccountBookSlots();
    // Each slot holds a plain function made from the template, so calling this again just stores
    // the same three functions.
    s.NewReqReplyLogs = NewLogList<TReqReplyCollection>;
    s.NewVReplyLogs = NewLogList<TVReplyCollection>;
    s.NewAttachmentLogs = NewLogList<TAttachmentCollection>;
}

} // namespace kv
