// The product's rights items: captions, groups and operations of the 24 guarded kinds.
#include "accountbook/Kv.Authority.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/AdoConn.Access.h"
#include "accountbook/DbError.h"
#include "core/SysUtils.h"

#include <map>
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

QString UserTableRefusal(TUserTableRule Rule, const QString& UserName) {
    const char16_t* text = u"";
    switch (Rule) {
    case TUserTableRule::Identity:
        text = u"用户%s的标识不能更改，也不能在一次操作中删除后重新建立";
        break;
    case TUserTableRule::Renamed:
        text = u"用户%s的用户名不能更改";
        break;
    case TUserTableRule::NameUsed:
        text = u"用户名%s已被其他用户使用，不能重复";
        break;
    case TUserTableRule::StatusValue:
        text = u"用户%s的状态只能是启用或禁用";
        break;
    case TUserTableRule::NoAdd:
        text = u"没有新增账户的权限，不能建立用户%s";
        break;
    case TUserTableRule::RightsBeyond:
        text = u"不能授予新用户%s自己没有的权限";
        break;
    case TUserTableRule::NoChangeRights:
        text = u"没有修改权限(停启用)的权限，不能修改用户%s的权限或资料";
        break;
    case TUserTableRule::NoChangeStatus:
        text = u"没有修改权限(停启用)的权限，不能启用或禁用用户%s";
        break;
    case TUserTableRule::NoResetPassword:
        text = u"没有修改密码的权限，不能修改用户%s的密码";
        break;
    case TUserTableRule::NoDelete:
        text = u"没有删除账户的权限，不能删除用户%s";
        break;
    case TUserTableRule::BuiltInDeleted:
        text = u"系统内置用户%s不能删除或重建";
        break;
    case TUserTableRule::BuiltInRenamed:
        text = u"系统内置用户%s不能改名";
        break;
    case TUserTableRule::BuiltInDisabled:
        text = u"系统内置用户%s不能禁用";
        break;
    case TUserTableRule::BuiltInManagement:
        return BuiltInKeepsManagementText(UserName);
    case TUserTableRule::BuiltInRestored:
        text = u"系统内置用户%s只能由拥有修改权限(停启用)的用户完整地恢复";
        break;
    }
    return Format(text, {UserName});
}

// ---- The check of the table of users

namespace {

// The key of a row: its IID as the book's key compares it (ASCII letters without case).
QString KeyOf(const QString& IIDText) {
    QString key = IIDText;
    for (QChar& c : key)
        if (c.unicode() < 128) c = c.toUpper();
    return key;
}

const QString BuiltInKey = KeyOf(AdministratorIID.ToString());

// The user-accounts item's bits.
constexpr int BitAdd = 1, BitChangeRights = 2, BitResetPassword = 3, BitDelete = 4;

struct TUserRow {
    int64_t RowId = 0;
    QString IIDText; // as stored
    QList<Variant> Values; // every column of the table, in its order
};

} // namespace

struct TUserTableCheck::TTable {
    QStringList Columns; // lower case
    std::map<QString, TUserRow> ByKey;
    std::map<int64_t, QString> KeyOfRowId;

    int Column(const char* Name) const { return int(Columns.indexOf(QLatin1String(Name))); }
    Variant Value(const TUserRow& Row, const char* Name) const {
        const int at = Column(Name);
        return at < 0 ? Variant::Null() : Row.Values[at];
    }
    QString Text(const TUserRow& Row, const char* Name) const {
        const Variant value = Value(Row, Name);
        return value.IsNull() ? QString() : value.ToString();
    }
    QString Name(const TUserRow& Row) const { return Text(Row, "username"); }
    const TUserRow* Find(const QString& Key) const {
        const auto found = ByKey.find(Key);
        return found == ByKey.end() ? nullptr : &found->second;
    }
    // As the login reads it: no status or 0.
    bool Enabled(const TUserRow& Row) const {
        const Variant status = Value(Row, "status");
        return status.IsNull() || status.ToInt() == 0;
    }
    bool Manages(const TUserRow& Row) const { return KeepsAccountManagement(Text(Row, "authorityxml")); }
    bool Whole(const TUserRow& Row) const { return Enabled(Row) && Manages(Row); }
    TAuthorityElements Rights(const TUserRow& Row) const {
        const TAuthorityElements items = NewKvAuthorityElements();
        LoadAuthorityElements(Text(Row, "authorityxml"), items);
        return items;
    }

    static TTable Read(TSqliteDb& Db) {
        TTable table;
        TSqliteCursor cursor = Db.Query(QStringLiteral("select rowid, IID||'', * From main.Audit;"));
        constexpr int First = 2;
        for (int i = First; i < cursor.ColumnCount(); ++i)
            table.Columns << cursor.ColumnName(i).toLower();
        QList<Variant> values;
        while (cursor.Next()) {
            cursor.ReadValues(values);
            TUserRow row;
            row.RowId = values[0].ToInt64();
            row.IIDText = values[1].IsNull() ? QString() : values[1].ToString();
            row.Values = values.mid(First);
            const QString key = KeyOf(row.IIDText);
            table.KeyOfRowId[row.RowId] = key;
            table.ByKey[key] = std::move(row);
        }
        return table;
    }
};

namespace {

[[noreturn]] void Refuse(TUserTableRule Rule, const QString& UserName) {
    throw ESqlError(UserTableRefusal(Rule, UserName), 19 /* SQLITE_CONSTRAINT */);
}

// The writer's bits and rights, from his row as the transaction found it; none without it.
struct TWriter {
    bool Known = false; // a check without a writer checks none of his bits
    bool MayAdd = false, MayChangeRights = false, MayResetPassword = false, MayDelete = false;
    TAuthorityElements Rights;

    bool Grants(const TAuthorityElements& Items) const {
        for (const Ref<IAuthorityELement>& item : Items) {
            int32_t held = 0;
            for (const Ref<IAuthorityELement>& own : Rights)
                if (own->IID() == item->IID()) {
                    held = own->Get_Ops();
                    break;
                }
            if ((item->Get_Ops() & ~held) != 0) return false;
        }
        return true;
    }
};

bool IsStatusValue(const Variant& Status) {
    return !Status.IsNull() && (Status.ToString() == QLatin1String("0") || Status.ToString() == QLatin1String("-1"));
}

} // namespace

TUserTableCheck::TUserTableCheck() = default;
TUserTableCheck::TUserTableCheck(const TGUID& Writer) : FWriter(Writer) {}
TUserTableCheck::~TUserTableCheck() = default;

std::span<const char* const> TUserTableCheck::WatchedTables() const {
    static const char* const tables[] = {"Audit"};
    return tables;
}

void TUserTableCheck::Begun(TSqliteDb& Db, int) {
    FBefore = std::make_unique<TTable>(TTable::Read(Db));
}

void TUserTableCheck::BeforeCommit(TSqliteDb& Db, int) {
    if (!FBefore) return;
    const TTable& before = *FBefore;
    const TTable after = TTable::Read(Db);

    TWriter writer;
    if (FWriter) {
        writer.Known = true;
        if (const TUserRow* own = before.Find(KeyOf(FWriter->ToString()))) {
            writer.Rights = before.Rights(*own);
            const TGUID accounts = TMD5AccountAuthorityElement::ClassIID;
            writer.MayAdd = AuthorityHasPower(writer.Rights, accounts, BitAdd);
            writer.MayChangeRights = AuthorityHasPower(writer.Rights, accounts, BitChangeRights);
            writer.MayResetPassword = AuthorityHasPower(writer.Rights, accounts, BitResetPassword);
            writer.MayDelete = AuthorityHasPower(writer.Rights, accounts, BitDelete);
        }
    }
    const bool mayMend = !writer.Known || writer.MayChangeRights;

    // 2. The built-in Administrator.
    const TUserRow* builtInBefore = before.Find(BuiltInKey);
    const TUserRow* builtInAfter = after.Find(BuiltInKey);
    bool builtInRestored = false;
    if (builtInBefore) {
        const QString name = before.Name(*builtInBefore);
        if (!builtInAfter || builtInAfter->RowId != builtInBefore->RowId ||
            builtInAfter->IIDText != builtInBefore->IIDText)
            Refuse(TUserTableRule::BuiltInDeleted, name);
        if (before.Value(*builtInBefore, "username") != after.Value(*builtInAfter, "username"))
            Refuse(TUserTableRule::BuiltInRenamed, name);
        if (before.Enabled(*builtInBefore) && !after.Enabled(*builtInAfter))
            Refuse(TUserTableRule::BuiltInDisabled, name);
        if (before.Manages(*builtInBefore) && !after.Manages(*builtInAfter))
            Refuse(TUserTableRule::BuiltInManagement, name);
    } else if (builtInAfter) {
        if (!mayMend || !after.Whole(*builtInAfter))
            Refuse(TUserTableRule::BuiltInRestored, after.Name(*builtInAfter));
        builtInRestored = true;
    }

    // 1. and 3. Rows that stayed or went; first: a rowid that stayed keeps its IID, so no row
    // took another's place.
    for (const auto& [rowId, key] : before.KeyOfRowId) {
        const auto now = after.KeyOfRowId.find(rowId);
        if (now != after.KeyOfRowId.end() && now->second != key)
            Refuse(TUserTableRule::Identity, before.Name(before.ByKey.at(key)));
    }
    for (const auto& [key, was] : before.ByKey) {
        const QString name = before.Name(was);
        const TUserRow* now = after.Find(key);
        if (!now) {
            if (writer.Known && !writer.MayDelete) Refuse(TUserTableRule::NoDelete, name);
            continue;
        }
        if (now->RowId != was.RowId || now->IIDText != was.IIDText) Refuse(TUserTableRule::Identity, name);
        for (int i = 0; i < before.Columns.size(); ++i) {
            const QString& column = before.Columns[i];
            const int at = int(after.Columns.indexOf(column));
            if (at >= 0 && was.Values[i] == now->Values[at]) continue;
            if (column == QLatin1String("lastonlinetime") || column == QLatin1String("modifiedtime")) continue;
            if (column == QLatin1String("iid")) continue; // compared as stored above
            if (column == QLatin1String("username")) Refuse(TUserTableRule::Renamed, name);
            if (column == QLatin1String("status")) {
                if (writer.Known && (at < 0 || !IsStatusValue(now->Values[at]))) Refuse(TUserTableRule::StatusValue, name);
                if (writer.Known && !writer.MayChangeRights) Refuse(TUserTableRule::NoChangeStatus, name);
            } else if (column == QLatin1String("md5passwrd")) {
                if (writer.Known && !writer.MayResetPassword) Refuse(TUserTableRule::NoResetPassword, name);
            } else if (writer.Known && !writer.MayChangeRights) {
                Refuse(TUserTableRule::NoChangeRights, name);
            }
        }
    }

    // New rows.
    const Ref<ISqlMaker> maker = MakeRef<TJetSqlMaker>();
    for (const auto& [key, row] : after.ByKey) {
        if (before.Find(key)) continue;
        const QString name = after.Name(row);
        if (!writer.Known && !(key == BuiltInKey && builtInRestored)) continue;
        if (!IsStatusValue(after.Value(row, "status"))) Refuse(TUserTableRule::StatusValue, name);
        const Variant stored = after.Value(row, "username");
        if (!stored.IsNull() &&
            Db.OneValue(QStringLiteral("select count(*) From main.Audit Where UserName=%1 and rowid<>%2;")
                            .arg(maker->StrToSql(stored.ToString()))
                            .arg(row.RowId))
                    .ToInt() > 0)
            Refuse(TUserTableRule::NameUsed, name);
        if (key == BuiltInKey && builtInRestored) continue;
        if (!writer.MayAdd) Refuse(TUserTableRule::NoAdd, name);
        if (!writer.MayChangeRights && !writer.Grants(after.Rights(row))) Refuse(TUserTableRule::RightsBeyond, name);
    }
}

} // namespace kv

