// The replies and attachments of a voucher as lists read from their log tables: the request
// replies, the voucher replies and the attachments of one element, each row an item that
// renders itself as a block of the voucher's page. User texts (names, titles, file names) are
// escaped where they enter the HTML; a reply's InfoHtml is HTML by design and kept as it is.
#pragma once

#include "accountbook/Velm.AccountBook.Datastruct.h"
#include "elements/Sql.DbCollection.h"

namespace kv {

class IOVAccountBookElement;

// One request reply (LReqReplyLog) or voucher reply (LVReplyLog).
class TReplayLogItem : public TSimpleUniqueElement, public virtual ILogItem, public virtual IInnerHtmlElement {
public:
    TVelmDataView::ReplayLog Detail;

    TGUID IID() override { return Detail.IID; }
    TGUID Get_UserIID() override { return Detail.UserIID; }
    QString Get_UserName() override { return Detail.UserName; }
    TDateTime Get_EstablishTime() override { return Detail.EstablishTime; }
    // A grey heading "user: title time" over the reply's HTML.
    QString InnerHtml() override;
};
class TReqReplayLog : public TReplayLogItem {};
class TVReplyLog : public TReplayLogItem {};

// One attachment row: its files as "edown:" links.
class TAttachmentLog : public TSimpleUniqueElement, public virtual ILogItem, public virtual IInnerHtmlElement {
public:
    TVelmDataView::AttachmentLog Detail;

    TGUID IID() override { return Detail.IID; }
    TGUID Get_UserIID() override { return Detail.UserIID; }
    QString Get_UserName() override { return Detail.UserName; }
    TDateTime Get_EstablishTime() override { return Detail.EstablishTime; }
    // A green heading "user: 发送附件 time" over one "<br>" and link per file of the row.
    QString InnerHtml() override;
    // The links of AttachmentXML's "//Row" elements; empty when it is no XML.
    QString LinksHtml() const;
};

// The rows of one element in one log table, oldest first; the page shows the newest first.
class TLogItemCollection : public TDBSqlList, public virtual IReplyLogItems {
public:
    // The IID of the element whose rows are listed. The list keeps the IID, not the element:
    // the element keeps its lists, and a counted link back made both outlive their book.
    TGUID FRequestIID;

    Ref<IInterfaceList> Get_Elements() override { return GetElements(); }
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return this; }
    QString InnerHtml() override { return TDBSqlList::InnerHtml(); }

protected:
    virtual QString TbName() const = 0;
    virtual QString ColumnList() const = 0;
    virtual bool ReadWhereInParentheses() const { return false; }
    virtual Ref<IInterface> NewItem(const QList<Variant>& Row) = 0;

    QString ReadSql() override;
    QString CntSql() override;
    QString LastModifiedSql() override;
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int) override { return NewItem(ArrList); }

private:
    QString Condition();
};

class TReqReplyCollection : public TLogItemCollection {
public:
    QString ElementType() override { return QStringLiteral("批复"); }

protected:
    QString TbName() const override { return QStringLiteral("LReqReplyLog"); }
    QString ColumnList() const override { return QString::fromUtf16(ReplayLogColumnList); }
    Ref<IInterface> NewItem(const QList<Variant>& Row) override;
};

class TVReplyCollection : public TReqReplyCollection {
protected:
    QString TbName() const override { return QStringLiteral("LVReplyLog"); }
    Ref<IInterface> NewItem(const QList<Variant>& Row) override;
};

class TAttachmentCollection : public TLogItemCollection {
public:
    QString ElementType() override { return QStringLiteral("附件"); }

protected:
    QString TbName() const override { return QStringLiteral("LAttachmentLog"); }
    QString ColumnList() const override { return QString::fromUtf16(AttachmentLogColumnList); }
    bool ReadWhereInParentheses() const override { return true; }
    Ref<IInterface> NewItem(const QList<Variant>& Row) override;
};

// Fills the book's three list slots with these collections.
void RegisterLogItems();

} // namespace kv
