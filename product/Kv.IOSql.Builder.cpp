// The INSERT of one stock row into RWareIn or RWareOut.
#include "product/Kv.IOSql.Builder.h"

#include "accountbook/velm.SqlMaker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"

#include <QStringList>

namespace kv {

namespace {

QString InsertStockRow(const TIOSqlBuilder& b, const QString& TbName) {
    if (!b.DataConn) throw Exception(Format(u"%s: the statement needs a data connection", {TbName}));
    const Ref<ISqlMaker> m = b.DataConn->Get_SqlMaker();
    const TWareIORec& r = b.IORec;
    static const QStringList Names = {
        u"IID"_qs,          u"WareIID"_qs,  u"Frequency"_qs, u"Amount"_qs,     u"PerPrice"_qs,
        u"StoreRoomIID"_qs, u"OrganIID"_qs, u"OrganType"_qs, u"CatalogIID"_qs, u"VrDate"_qs,
        u"Comments"_qs,     u"VIID"_qs,     u"VTypeIID"_qs,  u"VDiscount"_qs,  u"VSN"_qs,
        u"VSummyXML"_qs,    u"VHref"_qs,
    };
    const QStringList values = {
        m->GUIDToSql(CreateRandomGUID()), m->GUIDToSql(r.WareIID),   m->IntToSql(r.Frequency),
        m->CurrToSql(r.Amount),           m->CurrToSql(r.PerPrice),  m->GUIDToSql(r.StoreRoomIID),
        m->GUIDToSql(r.OrganIID),         m->IntToSql(r.OrganType),  m->GUIDToSql(r.CatalogIID),
        m->DateTimeToSql(r.VrDate),       m->StrToSql(r.Comments),   m->GUIDToSql(r.VIID),
        m->GUIDToSql(r.VTypeIID),         m->CurrToSql(r.VDiscount), m->StrToSql(r.VSN),
        m->StrToSql(r.VSummyXML),         m->StrToSql(r.VHref),
    };
    return TVelmSqlMaker::Build_InsertSql(TbName, Names, values);
}

} // namespace

QString TIOSqlBuilder::InsertRWareInSql() const {
    return InsertStockRow(*this, QStringLiteral("RWareIn"));
}

QString TIOSqlBuilder::InsertRWareOutSql() const {
    return InsertStockRow(*this, QStringLiteral("RWareOut"));
}

} // namespace kv
