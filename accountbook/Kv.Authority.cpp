// The product's rights items: captions, groups and operations of the 24 guarded kinds.
#include "accountbook/Kv.Authority.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/AdoConn.Access.h"
#include "accountbook/DbError.h"
#include "core/SysUtils.h"

#include <utility>

namespace kv {

namespace {

constexpr bool Always = true;
constexpr bool ByMask = false;

// Indexed like KvAuthorityIIDs.
const std::array<TKvAuthorityInfo, 24>& Infos() {
    static const QStringList VoucherOps = {u"查阅"_qs, u"新建"_qs, u"编辑"_qs,
                                           u"作废"_qs, u"复核"_qs, u"反核"_qs};
    static const QStringList BaseDataOps = {u"查阅"_qs, u"新建"_qs,     u"编辑(禁启用)"_qs,
                                            u"删除"_qs, u"查看禁用"_qs, u"批量导入"_qs};
    static const std::array<TKvAuthorityInfo, 24> infos = {{
        {u"销价查看"_qs, u"业务部"_qs, {u"零售价"_qs, u"批发价"_qs, u"实际销价"_qs}, Always},
        {u"出库规则"_qs, u"业务部"_qs, {u"允许负库存"_qs}, Always},
        {u"销售报价单"_qs, u"销售管理"_qs, VoucherOps, ByMask},
        {u"配件出库单"_qs, u"销售管理"_qs, VoucherOps, ByMask},
        {u"出库结算"_qs, u"销售管理"_qs, {u"现结"_qs, u"弃结"_qs, u"调价"_qs}, ByMask},
        {u"配件收款单"_qs, u"销售管理"_qs, VoucherOps, ByMask},
        {u"配件调拨单"_qs, u"物流管理"_qs, VoucherOps, ByMask},
        {u"进价查看"_qs,
         u"业务部"_qs,
         {u"参考进价"_qs, u"实际进价"_qs, u"期间成本"_qs, u"调拨价"_qs},
         ByMask},
        {u"配件订购单"_qs, u"订购管理"_qs, VoucherOps, ByMask},
        {u"配件入库单"_qs, u"订购管理"_qs, VoucherOps, ByMask},
        {u"配件付款单"_qs, u"订购管理"_qs, VoucherOps, ByMask},
        {u"库存管理"_qs, u"业务部"_qs, {u"查阅"_qs, u"报溢(损)"_qs}, ByMask},
        {u"报表"_qs, u"业务部"_qs, {u"应收报表"_qs, u"应付报表"_qs}, ByMask},
        {u"本公司信息"_qs, u"业务部"_qs, {u"编辑"_qs}, Always},
        {u"配件目录"_qs, u"业务部"_qs, BaseDataOps, Always},
        {u"供货商"_qs, u"业务部"_qs, BaseDataOps, Always},
        {u"客户"_qs, u"业务部"_qs, BaseDataOps, Always},
        {u"库房"_qs, u"业务部"_qs, BaseDataOps, Always},
        {u"联系人"_qs, u"业务部"_qs, BaseDataOps, ByMask},
        {u"资金账户"_qs, u"业务部"_qs, BaseDataOps, Always},
        {u"账户"_qs,
         u"权限管理"_qs,
         {u"查阅"_qs, u"新增"_qs, u"修改权限(停启用)"_qs, u"修改密码"_qs, u"删除"_qs},
         ByMask},
        {u"月度结帐"_qs, u"月度结帐"_qs, {u"查阅"_qs, u"月结"_qs, u"反结"_qs}, ByMask},
        {u"帐套工具"_qs, u"帐户管理"_qs, {u"帐套重建"_qs}, ByMask},
        {u"登陆"_qs, u"帐户管理"_qs, {u"日志查阅"_qs, u"空密码登陆"_qs}, ByMask},
    }};
    return infos;
}

template <int... N> TAuthorityElements NewItems(std::integer_sequence<int, N...>) {
    return {Ref<IAuthorityELement>(new TKvAuthorityElement<N>)...};
}

} // namespace

const TKvAuthorityInfo& KvAuthorityInfo(int N) {
    Q_ASSERT_X(N >= 0 && N < int(KvAuthorityIIDs.size()), "KvAuthorityInfo", "a product item");
    return Infos()[size_t(N)];
}

TAuthorityElements NewKvAuthorityElements() {
    return NewItems(std::make_integer_sequence<int, int(KvAuthorityIIDs.size())>());
}

bool KeepsAccountManagement(const QString& PowerXML) {
    const TAuthorityElements items = NewKvAuthorityElements();
    LoadAuthorityElements(PowerXML, items);
    return AuthorityHasPower(items, TMD5AccountAuthorityElement::ClassIID, 0) &&
           AuthorityHasPower(items, TMD5AccountAuthorityElement::ClassIID, 2);
}

QString BuiltInKeepsManagementText(const QString& UserName) {
    return Format(u"系统内置用户%s必须保留账户的查阅和修改权限(停启用)，否则将无人能够管理用户", {UserName});
}

bool TAdministratorKept::TRow::Whole() const {
    return Exists && (Status.isEmpty() || Status == QLatin1String("0")) && KeepsAccountManagement(Rights);
}

TAdministratorKept::TRow TAdministratorKept::Read(TSqliteDb& Db) {
    QList<Variant> values;
    TRow row;
    row.Exists = Db.FirstRow(QStringLiteral("select UserName,Status,AuthorityXML From main.Audit Where IID=%1;")
                                 .arg(MakeRef<TJetSqlMaker>()->GUIDToSql(AdministratorIID)),
                             values) &&
                 values.size() == 3;
    if (!row.Exists) return row;
    const auto text = [](const Variant& value) { return value.IsNull() ? QString() : value.ToString(); };
    row.UserName = text(values[0]);
    row.Status = values[1].IsNull() ? QString() : QString::number(values[1].ToInt());
    row.Rights = text(values[2]);
    return row;
}

void TAdministratorKept::Begun(TSqliteDb& Db) {
    FBefore = Read(Db);
}

void TAdministratorKept::BeforeCommit(TSqliteDb& Db) {
    const TRow after = Read(Db);
    if (after == FBefore || after.Whole() || !FBefore.Whole()) return;
    const QString name = after.Exists ? after.UserName : FBefore.UserName;
    throw ESqlError(BuiltInKeepsManagementText(name), 19 /* SQLITE_CONSTRAINT */);
}

} // namespace kv

