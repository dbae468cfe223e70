// The product's rights items: captions, groups and operations of the 24 guarded kinds; the rules
// of the table of users and their check.
#include "accountbook/Kv.Authority.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/DbError.h"
#include "accountbook/Sql.SessionRules.h"
#include "core/SysUtils.h"

#include <QHash>
#include <QSet>

#include <algorithm>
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

TAccountsRights AccountsRightsOf(const TAuthorityElements& Items) {
    const TGUID accounts = TMD5AccountAuthorityElement::ClassIID;
    const auto has = [&](TAccountsOp Op) { return AuthorityHasPower(Items, accounts, int(Op)); };
    TAccountsRights rights;
    rights.MayView = has(TAccountsOp::View);
    rights.MayAdd = has(TAccountsOp::Add);
    rights.MayChangeRights = has(TAccountsOp::ChangeRights);
    rights.MayResetPassword = has(TAccountsOp::ResetPassword);
    rights.MayDelete = has(TAccountsOp::Delete);
    return rights;
}

TAccountsRights AccountsRightsOf(const QString& PowerXML) {
    const TAuthorityElements items = NewKvAuthorityElements();
    LoadAuthorityElements(PowerXML, items);
    return AccountsRightsOf(items);
}

bool KeepsAccountManagement(const QString& PowerXML) {
    const TAccountsRights rights = AccountsRightsOf(PowerXML);
    return rights.MayView && rights.MayChangeRights;
}

QString BuiltInKeepsManagementText(const QString& UserName) {
    return Format(u"系统内置用户%s必须保留账户的查阅和修改权限(停启用)，否则将无人能够管理用户", {UserName});
}

QString UserTableColumnRule(const QString& Column) {
    const QString column = Column.toLower();
    const auto date = [](const char16_t* caption) {
        return Format(u"%s必须为空或是“yyyy-mm-dd hh:nn:ss”格式的日期时间文本", {QString::fromUtf16(caption)});
    };
    const auto text = [](const char16_t* caption) {
        return Format(u"%s必须为空或是不超过%dKB的文本", {QString::fromUtf16(caption), UserTextBytes / 1024});
    };
    if (column == u"iid") return u"标识必须是“{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}”格式(大写)的GUID文本"_qs;
    if (column == u"username")
        return Format(u"用户名必须是1至%d个字符的文本，首尾不能有空白，也不能含有控制字符", {UserNameChars});
    if (column == u"nikename") return Format(u"使用者姓名必须为空或是不超过%d个字符的文本", {UserNameChars});
    if (column == u"status") return u"状态只能是启用(0)或禁用(-1)"_qs;
    if (column == u"md5passwrd") return u"密码必须是程序生成的密码摘要(32位小写十六进制文本)"_qs;
    if (column == u"arangeset") return u"范围设置必须是整数"_qs;
    if (column == u"linkman_iid") return u"联系人必须为空或是“{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}”格式(大写)的GUID文本"_qs;
    if (column == u"establishtime") return date(u"建立时间");
    if (column == u"modifiedtime") return date(u"修改时间");
    if (column == u"lastonlinetime") return date(u"最后登录时间");
    if (column == u"comments") return text(u"备注");
    if (column == u"authorityxml") return text(u"权限");
    if (column == u"arangexml") return text(u"权限范围");
    return {};
}

QString UserTableRefusal(TUserTableRule Rule, const QString& UserName, const QString& Column) {
    const char16_t* text = u"";
    switch (Rule) {
    case TUserTableRule::Identity:
        text = u"用户%s的标识不能更改，也不能在一次操作中删除后重新建立";
        break;
    case TUserTableRule::KeyUsed:
        text = u"用户%s的标识已被其他用户使用，不能重复";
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
    case TUserTableRule::ValueShape:
        return Format(u"用户“%s”的%s", {UserName, UserTableColumnRule(Column)});
    case TUserTableRule::OthersLogin:
        text = u"用户%s的最后登录时间只能由其本人登录时记录";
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

QString UserNameKey(const QString& UserName) {
    return UserName.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

QString UserNameRefusal(const QString& UserName) {
    const auto control = [](QChar c) {
        const QChar::Category category = c.category();
        return category == QChar::Other_Control || category == QChar::Other_Format ||
               category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
    };
    const bool shaped = !UserName.isEmpty() && UserName.size() <= UserNameChars && !UserName.front().isSpace() &&
                        !UserName.back().isSpace() && std::none_of(UserName.begin(), UserName.end(), control);
    return shaped ? QString() : UserTableRefusal(TUserTableRule::ValueShape, UserName, u"UserName"_qs);
}

QString IIDKey(const QString& IIDText) {
    QString key = IIDText;
    for (QChar& c : key)
        if (c.unicode() < 128) c = c.toUpper();
    return key;
}

TTypedRows ReadTypedRows(TSqliteDb& Db, const QString& Table, const QString& Where) {
    // The checks' own reading of storage types, which no statement of the program asks for.
    const TUnobserved own;
    TTypedRows rows;
    QStringList names;
    {
        TSqliteCursor columns = Db.Query(QStringLiteral("select * From main.[%1] Where 0;").arg(Table));
        for (int i = 0; i < columns.ColumnCount(); ++i)
            names << columns.ColumnName(i);
    }
    QString select = QStringLiteral("select rowid");
    for (const QString& name : names) {
        select += QStringLiteral(", typeof([%1]), [%1]||''").arg(name);
        rows.Columns << name.toLower();
    }
    select += QStringLiteral(" From main.[%1]").arg(Table);
    if (!Where.isEmpty()) select += QStringLiteral(" Where ") + Where;
    select += QStringLiteral(" order by rowid;");
    TSqliteCursor cursor = Db.Query(select);
    while (cursor.Next()) {
        TTypedRow row;
        row.RowId = cursor.Value(0).ToInt64();
        row.Values.reserve(names.size());
        for (int i = 0; i < names.size(); ++i) {
            TTypedValue value;
            const QString type = cursor.ToString(1 + 2 * i);
            value.Type = type == u"integer" ? TStorage::Integer
                         : type == u"real"  ? TStorage::Real
                         : type == u"text"  ? TStorage::Text
                         : type == u"blob"  ? TStorage::Blob
                                            : TStorage::Null;
            if (value.Type != TStorage::Null) value.Text = cursor.ToString(2 + 2 * i);
            row.Values << std::move(value);
        }
        rows.Rows.push_back(std::move(row));
    }
    return rows;
}

// ---- The check of the table of users

namespace {

const QString BuiltInKey = IIDKey(AdministratorIID.ToString());

bool IsHex(QChar c, bool Upper) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (Upper ? (u >= 'A' && u <= 'F') : (u >= 'a' && u <= 'f'));
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", hex digits in upper case.
bool IsGuidText(const TTypedValue& Value) {
    const QString& t = Value.Text;
    if (Value.Type != TStorage::Text || t.size() != 38 || t[0] != u'{' || t[37] != u'}') return false;
    for (int i = 1; i < 37; ++i)
        if (i == 9 || i == 14 || i == 19 || i == 24 ? t[i] != u'-' : !IsHex(t[i], true)) return false;
    return true;
}

bool IsDigestText(const TTypedValue& Value) {
    return Value.Type == TStorage::Text && Value.Text.size() == 32 &&
           std::all_of(Value.Text.begin(), Value.Text.end(), [](QChar c) { return IsHex(c, false); });
}

// "yyyy-mm-dd hh:nn:ss" with ".zzz" or without, as the program stores a date.
bool IsDateText(const TTypedValue& Value) {
    const QString& t = Value.Text;
    if (Value.Type != TStorage::Text || (t.size() != 19 && t.size() != 23)) return false;
    const auto number = [&](int at, int digits, int low, int high) {
        int n = 0;
        for (int i = at; i < at + digits; ++i) {
            if (t[i] < u'0' || t[i] > u'9') return false;
            n = n * 10 + (t[i].unicode() - u'0');
        }
        return n >= low && n <= high;
    };
    return number(0, 4, 0, 9999) && t[4] == u'-' && number(5, 2, 1, 12) && t[7] == u'-' && number(8, 2, 1, 31) &&
           t[10] == u' ' && number(11, 2, 0, 23) && t[13] == u':' && number(14, 2, 0, 59) && t[16] == u':' &&
           number(17, 2, 0, 59) && (t.size() == 19 || (t[19] == u'.' && number(20, 3, 0, 999)));
}

qsizetype Utf8Size(const QString& Text) {
    qsizetype size = 0;
    for (QChar c : Text)
        size += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    return size;
}

bool IsStatus(const TTypedValue& Value) {
    return Value.Type == TStorage::Integer && (Value.Text == u"0" || Value.Text == u"-1");
}

// As the login reads a status: none, or the integer 0.
bool IsEnabled(const TTypedValue& Value) {
    return Value.Type == TStorage::Null || (Value.Type == TStorage::Integer && Value.Text == u"0");
}

// Whether a value set into the column (lower case) has its shape; a column without one takes any.
bool HasShape(const QString& Column, const TTypedValue& Value) {
    const bool null = Value.Type == TStorage::Null;
    const bool text = Value.Type == TStorage::Text;
    if (Column == u"iid") return IsGuidText(Value);
    if (Column == u"username") return text && UserNameRefusal(Value.Text).isEmpty();
    if (Column == u"nikename") return null || (text && Value.Text.size() <= UserNameChars);
    if (Column == u"status") return IsStatus(Value);
    if (Column == u"md5passwrd") return IsDigestText(Value);
    if (Column == u"arangeset") return Value.Type == TStorage::Integer;
    if (Column == u"linkman_iid") return null || IsGuidText(Value);
    if (Column == u"establishtime" || Column == u"modifiedtime" || Column == u"lastonlinetime")
        return null || IsDateText(Value);
    if (Column == u"comments" || Column == u"authorityxml" || Column == u"arangexml")
        return null || (text && Utf8Size(Value.Text) <= UserTextBytes);
    return true;
}

[[noreturn]] void Refuse(TUserTableRule Rule, const QString& UserName, const QString& Column = {}) {
    throw ESqlError(UserTableRefusal(Rule, UserName, Column), 19 /* SQLITE_CONSTRAINT */);
}

// A value set into a column: refused when out of its column's shape.
void CheckShape(const QString& Column, const TTypedValue& Value, const QString& UserName) {
    if (HasShape(Column, Value)) return;
    if (Column == u"status") Refuse(TUserTableRule::StatusValue, UserName);
    Refuse(TUserTableRule::ValueShape, UserName, Column);
}

// The table of users as read, with the places of the columns the rules name.
struct TUsers {
    TTypedRows T;
    int IID, Status, UserName, Rights;

    explicit TUsers(TTypedRows Rows)
        : T(std::move(Rows)), IID(T.Column("iid")), Status(T.Column("status")), UserName(T.Column("username")),
          Rights(T.Column("authorityxml")) {}

    static const TTypedValue& At(const TTypedRow& Row, int Column) {
        static const TTypedValue none;
        return Column < 0 ? none : Row.Values[Column];
    }
    QString Name(const TTypedRow& Row) const { return At(Row, UserName).Text; }
    QString Key(const TTypedRow& Row) const { return IIDKey(At(Row, IID).Text); }
    // The row whose IID is the text of the key; null without one.
    const TTypedRow* FindText(const QString& Key) const {
        for (const TTypedRow& row : T.Rows)
            if (At(row, IID).Type == TStorage::Text && Key == IIDKey(At(row, IID).Text)) return &row;
        return nullptr;
    }
    bool Enabled(const TTypedRow& Row) const { return IsEnabled(At(Row, Status)); }
    QString RightsText(const TTypedRow& Row) const {
        const TTypedValue& value = At(Row, Rights);
        return value.Type == TStorage::Text ? value.Text : QString();
    }
    bool Manages(const TTypedRow& Row) const { return KeepsAccountManagement(RightsText(Row)); }
    bool Whole(const TTypedRow& Row) const { return Enabled(Row) && Manages(Row); }
    TAuthorityElements RightsOf(const TTypedRow& Row) const {
        const TAuthorityElements items = NewKvAuthorityElements();
        LoadAuthorityElements(RightsText(Row), items);
        return items;
    }
};

// The writer's bits and rights, from his row as the transaction found it; none without it.
struct TWriter {
    bool Known = false; // a check without a writer checks none of his bits
    QString Key;
    TAccountsRights May;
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

} // namespace

TUserTableCheck::TUserTableCheck() = default;
TUserTableCheck::TUserTableCheck(const TGUID& Writer) : FWriter(Writer) {}
TUserTableCheck::~TUserTableCheck() = default;

std::span<const char* const> TUserTableCheck::WatchedTables() const {
    static const char* const tables[] = {"Audit"};
    return tables;
}

void TUserTableCheck::Begun(TSqliteDb& Db, int) {
    FBefore = std::make_unique<TTypedRows>(ReadTypedRows(Db, u"Audit"_qs));
}

void TUserTableCheck::BeforeCommit(TSqliteDb& Db, int) {
    if (!FBefore) return;
    const TUsers before(std::move(*FBefore));
    FBefore.reset();
    const TUsers after(ReadTypedRows(Db, u"Audit"_qs));

    // The rows that went, came or changed, by rowid (both reads are in rowid order); each
    // changed column's place after, by name.
    std::vector<const TTypedRow*> gone, added;
    std::vector<std::pair<const TTypedRow*, const TTypedRow*>> changed;
    const bool sameColumns = before.T.Columns == after.T.Columns;
    {
        auto was = before.T.Rows.begin(), now = after.T.Rows.begin();
        while (was != before.T.Rows.end() || now != after.T.Rows.end()) {
            if (now == after.T.Rows.end() || (was != before.T.Rows.end() && was->RowId < now->RowId)) {
                gone.push_back(&*was++);
            } else if (was == before.T.Rows.end() || now->RowId < was->RowId) {
                added.push_back(&*now++);
            } else {
                if (!sameColumns || was->Values != now->Values) changed.emplace_back(&*was, &*now);
                ++was, ++now;
            }
        }
    }
    if (gone.empty() && added.empty() && changed.empty()) return;
    QList<int> placeAfter; // of each column before
    for (const QString& column : before.T.Columns)
        placeAfter << int(after.T.Columns.indexOf(column));

    TWriter writer;
    if (FWriter) {
        writer.Known = true;
        writer.Key = IIDKey(FWriter->ToString());
        if (const TTypedRow* own = before.FindText(writer.Key)) {
            writer.Rights = before.RightsOf(*own);
            writer.May = AccountsRightsOf(writer.Rights);
        }
    }
    const bool mayMend = !writer.Known || writer.May.MayChangeRights;
    const TTypedRow* builtInBefore = before.FindText(BuiltInKey);
    const TTypedRow* builtInAfter = after.FindText(BuiltInKey);
    const TTypedRow* restored = !builtInBefore && builtInAfter ? builtInAfter : nullptr;

    // 3. The writer's bits first: a refusal names the right he lacks.
    if (writer.Known) {
        if (!writer.May.MayDelete && !gone.empty()) Refuse(TUserTableRule::NoDelete, before.Name(*gone.front()));
        for (const TTypedRow* row : added)
            if (row != restored && !writer.May.MayAdd) Refuse(TUserTableRule::NoAdd, after.Name(*row));
        for (const auto& [was, now] : changed)
            for (int i = 0; i < before.T.Columns.size(); ++i) {
                const QString& column = before.T.Columns[i];
                if (placeAfter[i] >= 0 && now->Values[placeAfter[i]] == was->Values[i]) continue;
                if (column == u"status" && !writer.May.MayChangeRights)
                    Refuse(TUserTableRule::NoChangeStatus, before.Name(*was));
                if (column == u"md5passwrd" && !writer.May.MayResetPassword)
                    Refuse(TUserTableRule::NoResetPassword, before.Name(*was));
                if (column != u"iid" && column != u"username" && column != u"status" && column != u"md5passwrd" &&
                    column != u"lastonlinetime" && column != u"modifiedtime" && !writer.May.MayChangeRights)
                    Refuse(TUserTableRule::NoChangeRights, before.Name(*was));
            }
    }

    // 2. The built-in Administrator.
    if (builtInBefore) {
        const QString name = before.Name(*builtInBefore);
        if (!builtInAfter || builtInAfter->RowId != builtInBefore->RowId ||
            TUsers::At(*builtInAfter, after.IID) != TUsers::At(*builtInBefore, before.IID))
            Refuse(TUserTableRule::BuiltInDeleted, name);
        if (TUsers::At(*builtInAfter, after.UserName) != TUsers::At(*builtInBefore, before.UserName))
            Refuse(TUserTableRule::BuiltInRenamed, name);
        if (before.Enabled(*builtInBefore) && !after.Enabled(*builtInAfter))
            Refuse(TUserTableRule::BuiltInDisabled, name);
        if (TUsers::At(*builtInAfter, after.Rights) != TUsers::At(*builtInBefore, before.Rights) &&
            before.Manages(*builtInBefore) && !after.Manages(*builtInAfter))
            Refuse(TUserTableRule::BuiltInManagement, name);
    } else if (builtInAfter) {
        if (!mayMend || !after.Whole(*builtInAfter))
            Refuse(TUserTableRule::BuiltInRestored, after.Name(*builtInAfter));
    }

    // 1. Identity: keys by rows before and after.
    QHash<QString, const TTypedRow*> keysBefore; // the first row of each key
    for (const TTypedRow& row : before.T.Rows)
        if (const QString key = before.Key(row); !keysBefore.contains(key)) keysBefore.insert(key, &row);
    QHash<QString, int> keysAfter;
    for (const TTypedRow& row : after.T.Rows)
        ++keysAfter[after.Key(row)];
    QSet<int64_t> goneRowIds;
    for (const TTypedRow* row : gone)
        goneRowIds.insert(row->RowId);
    for (const auto& [was, now] : changed) {
        const TTypedValue &wasIID = TUsers::At(*was, before.IID), &nowIID = TUsers::At(*now, after.IID);
        if (wasIID == nowIID) continue;
        const QString name = before.Name(*was);
        // An IID out of shape made the same IID in shape: an old row mended.
        if (IIDKey(wasIID.Text) != IIDKey(nowIID.Text) || IsGuidText(wasIID) || !IsGuidText(nowIID))
            Refuse(TUserTableRule::Identity, name);
        if (!mayMend) Refuse(TUserTableRule::NoChangeRights, name);
        if (keysAfter[after.Key(*now)] > 1) Refuse(TUserTableRule::KeyUsed, name);
    }
    for (const TTypedRow* row : added) {
        const QString key = after.Key(*row);
        if (const TTypedRow* was = keysBefore.value(key)) {
            if (goneRowIds.contains(was->RowId)) Refuse(TUserTableRule::Identity, before.Name(*was));
            Refuse(TUserTableRule::KeyUsed, after.Name(*row));
        }
        if (keysAfter[key] > 1) Refuse(TUserTableRule::KeyUsed, after.Name(*row));
    }

    // 3. and 4. The columns that changed: the name kept, the login time on the writer's own
    // row, the values' shapes.
    for (const auto& [was, now] : changed) {
        const QString name = before.Name(*was);
        for (int i = 0; i < before.T.Columns.size(); ++i) {
            const QString& column = before.T.Columns[i];
            static const TTypedValue none;
            const TTypedValue& value = placeAfter[i] < 0 ? none : now->Values[placeAfter[i]];
            if (value == was->Values[i] || column == u"iid") continue; // the IID: above
            if (column == u"username") Refuse(TUserTableRule::Renamed, name);
            if (!writer.Known) continue;
            if (column == u"lastonlinetime" &&
                (TUsers::At(*was, before.IID).Type != TStorage::Text || before.Key(*was) != writer.Key))
                Refuse(TUserTableRule::OthersLogin, name);
            CheckShape(column, value, name);
        }
    }

    // New rows.
    QHash<QString, int> namesAfter; // by UserNameKey, read once when needed
    for (const TTypedRow* row : added) {
        const bool isRestored = row == restored;
        if (!writer.Known && !isRestored) continue;
        const QString name = after.Name(*row);
        if (isRestored || writer.Known) {
            CheckShape(u"status"_qs, TUsers::At(*row, after.Status), name);
            if (writer.Known)
                for (int i = 0; i < after.T.Columns.size(); ++i)
                    CheckShape(after.T.Columns[i], row->Values[i], name);
        }
        if (TUsers::At(*row, after.UserName).Type != TStorage::Null) {
            if (namesAfter.empty())
                for (const TTypedRow& other : after.T.Rows)
                    if (TUsers::At(other, after.UserName).Type != TStorage::Null) ++namesAfter[UserNameKey(after.Name(other))];
            if (namesAfter[UserNameKey(name)] > 1) Refuse(TUserTableRule::NameUsed, name);
        }
        if (isRestored) continue;
        if (!writer.May.MayChangeRights && !writer.Grants(after.RightsOf(*row))) Refuse(TUserTableRule::RightsBeyond, name);
    }
}

} // namespace kv
