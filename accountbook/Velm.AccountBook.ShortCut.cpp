// The account-book shortcut: columns, filter, kind, menu commands and the visit record.
#include "accountbook/Velm.AccountBook.ShortCut.h"

#include "core/Registry.h"
#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/Velm.UNcParser.h"
#include "core/velm.ECS.h"
#include "core/velm.HoldMenu.h"
#include "core/Velm.CnPinyin.h"
#include "core/velm.MsgBox.h"
#include "core/velm.Silk.h"

namespace kv {

// Presents one registered account book as a list row that can be filtered, followed and managed
// from a context menu. Detail holds the row's data: columns, filter, commands and visit record all
// read it, and the factory at the end fills it after construction. Following the row asks the
// program's driver to open the address, and only a failed attempt is written to the registry. The
// menu commands change the program's options and then refresh the list through a helper that is
// created on demand.
TAccountBookElementShortCut::TAccountBookElementShortCut(IProgram* Prog) {
    IBuff.MyProgram = Prog;
}

// Defaulted here rather than in the header, because the header only forward-declares TSilkElement
// and unique_ptr needs the complete type to delete it.
TAccountBookElementShortCut::~TAccountBookElementShortCut() = default;

HRESULT TAccountBookElementShortCut::QueryInterface(const TGUID& iid, Ref<IInterface>& out) {
    // ITeamSilk is not a base of this class; the separate helper object answers for it, so this
    // request must be caught before the inherited lookup.
    if (iid == ITeamSilk::InterfaceIID) {
        out = Ref<IInterface>(static_cast<ITeamSilk*>(&Silk()));
        return S_OK;
    }
    return TInterfacedElement::QueryInterface(iid, out);
}

TSilkElement& TAccountBookElementShortCut::Silk() {
    // The helper gets a plain pointer back to this shortcut, which owns it through FSilkELement.
    if (!FSilkELement) FSilkELement = std::make_unique<TSilkElement>(static_cast<IShortCutElement*>(this));
    return *FSilkELement;
}

Ref<IInterface> TAccountBookElementShortCut::QueryLinkElement() {
    Ref<IUncDriver> driver = IBuff.MyProgram ? IBuff.MyProgram->Get_UncDriver() : Ref<IUncDriver>();
    Ref<IAccountBookInfoElement> info;
    if (driver) {
        QString errorText;
        // A driver exists only when MyProgram was set, so MyProgram needs no second null test
        // here.
        info = driver->OpenUNC(Detail.UNC, IBuff.MyProgram->NewWindowProgressCallback().get(), errorText);
    }
    if (info) return info;
    // Reached both when there is no driver and when the driver returns no element; a successful
    // opening has already returned and writes nothing.
    Detail.LastVisitStats = 1;
    WriteVisitRecord();
    return {};
}

void TAccountBookElementShortCut::WriteVisitRecord() {
    if (!IBuff.MyProgram) return;
    TRegistry reg(TRootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(IBuff.MyProgram->Get_RegPath() + QStringLiteral("\\AccountBook\\") + Detail.UNC, true))
        return; // no write access to the machine's hive: nothing is noted
    reg.WriteString(QStringLiteral("Caption"), Detail.Caption);
    reg.WriteString(QStringLiteral("Version"), Detail.Version);
    // The date is stored as the text of its floating-point value, so a reader has to convert it
    // back from text.
    reg.WriteString(QStringLiteral("LastVisitDateTime"), FloatToStr(Detail.LastVisitDateTime.Value));
    reg.WriteInteger(QStringLiteral("LastVisitStats"), Detail.LastVisitStats);
    reg.WriteInteger(QStringLiteral("Frenqency"), Detail.Frenqency);
}

int TAccountBookElementShortCut::Get_TypeKind() {
    if (!IBuff.MyProgram) return 0;
    // Compared afresh on each call, so a change of default shows up without touching Detail.
    return Detail.UNC == IBuff.MyProgram->Get_Option()->Get_DefaultUNC() ? 1 : 0;
}

QString TAccountBookElementShortCut::Columns(int Index) {
    switch (Index) {
    case 0:
        return QStringLiteral("帐套名称");
    case 1:
        return QStringLiteral("路径");
    default:
        return QString();
    }
}

Variant TAccountBookElementShortCut::Values(int Index) {
    // The indices must stay in step with Columns: 0 is the title, 1 the address, and any other
    // index gives an empty value.
    switch (Index) {
    case 0:
        return Variant(Detail.Caption);
    case 1:
        return Variant(Detail.UNC);
    default:
        return Variant();
    }
}

uint32_t TAccountBookElementShortCut::ColumnStyle(int) {
    return ecsText;
}

bool TAccountBookElementShortCut::QueryMatchText(const QString& SubText) {
    // An empty filter accepts the row before the initials are built, so an unfiltered list does
    // not pay for them.
    if (SubText.isEmpty()) return true;
    if (!FPinYin) FPinYin = TPinYinBuilder::Build(Detail.Caption);
    // The line breaks keep a match inside one field: with an address ending in "ab" and a title
    // starting with "cd", the filter "bc" finds nothing.
    const QString text =
        Detail.UNC + QStringLiteral("\r\n") + Detail.Caption + QStringLiteral("\r\n") + *FPinYin;
    return text.contains(SubText, Qt::CaseInsensitive);
}

HRESULT TAccountBookElementShortCut::InitContextMenu(QList<QAction*>& Items, const TGUID&) {
    // The menu may outlive a list that drops the shortcut: each command keeps it alive.
    Ref<TAccountBookElementShortCut> self(this);
    Items.append(TMenuMaker{
        QStringLiteral("设置为默认帐套(&F)..."), [self](QObject*) {
            self->MakeDefault();
        }}.Build());
    Items.append(
        TMenuMaker{QStringLiteral("帐套测试(&T)"), [self](QObject*) { self->TestAccountBook(); }}.Build());
    Items.append(NewSeparatorItem());
    Items.append(TMenuMaker{
        QStringLiteral("删除帐套注册(&D)..."), [self](QObject*) {
            self->DeleteRegistration();
        }}.Build());
    return S_OK;
}

void TAccountBookElementShortCut::MakeDefault() {
    const TMsgBox box{
        QStringLiteral("设置默认帐套"),
        Format(u"确认将该帐套\r\n\r\n%s\r\n%s\r\n\r\n设置为默认帐套", {Detail.Caption, Detail.UNC})};
    if (!box.OkCancel() || !IBuff.MyProgram) return;
    IBuff.MyProgram->Get_Option()->Set_DefaultUNC(Detail.UNC);
    // Tests the pointer instead of calling Silk(), so a shortcut that never needed the helper does
    // not create one just to refresh.
    if (FSilkELement) FSilkELement->RefreshTeamsUI();
}

int TAccountBookElementShortCut::TestAccountBook() {
    TUncParser parser;
    parser.UNC = Detail.UNC;
    return parser.TestAccountBook();
}

void TAccountBookElementShortCut::DeleteRegistration() {
    if (IProgram* prog = GetProgram()) prog->Get_Option()->DeleteUNC(Detail.UNC);
    // The address is left in place, so the row still shows which book it stood for while its title
    // reads as deleted.
    Detail.Caption = QStringLiteral("已删除");
    Detail.LastVisitStats = 2;
    if (FSilkELement) FSilkELement->LeaveandRefreshTeamsView();
}

void RegisterAccountBookShortCut() {
    ProgramSlots().NewAccountBookShortCut = [](IProgram* Prog, const QString& UNC, const QString& Title) {
        Ref<TAccountBookElementShortCut> shortCut = MakeRef<TAccountBookElementShortCut>(Prog);
        // Each shortcut gets its own random GUID, so two made for the same address still differ in
        // IID; fields not set here keep their defaults.
        shortCut->Detail.IID = CreateRandomGUID();
        shortCut->Detail.UNC = UNC;
        shortCut->Detail.Caption = Title;
        return Ref<IInterface>(static_cast<IShortCutElement*>(shortCut.get()));
    };
}

} // namespace kv
