// The link man on a real book: the guard of a link man a user account names, its kind by the
// mobile number, the organisation asked of the book and linked from its page, the editor that
// refuses a missing mobile number and drops the organisation, the import that takes one
// without, and the address-book manager.
#include "basedata/B.LinkMan.EditContext.h"
#include "basedata/B.LinkMan.List.h"
#include "basedata/B.LinkMan.h"
#include "basedata/tests/TestPartners.h"

#include "Core.UI/tests/TestEdits.h"
#include "core/tests/TestShots.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace kv::test {
namespace {

// An organisation with a link of its own.
class TFakeOrgan : public TLifeObject, public virtual IOrganElement, public virtual IHrefElement {
public:
    // One random identity for each object. The fixture's lookup compares against it, and tests
    // store it in a link man as Organ_IID.
    TGUID FIID = CreateRandomGUID();
    TGUID IID() override { return FIID; }
    QString Caption() override { return u"宏达"_qs; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    QString Href() override { return {}; }
    QString imgsrc() override { return {}; }
    // The complete anchor comes from here while Href stays empty. The page test searches for
    // exactly this string, so a page that escaped it or built its own link would fail.
    QString Get_HrefText() override { return u"<a href=\"velms:宏达\">宏达</a>"_qs; }
};

// Supplies the book with an organisation lookup and the link man kind, then creates link men by
// saving them and reading them back.
struct TLinkManTest : TPartnerFixture {
    TScriptedUIService Ui;
    Ref<TFakeOrgan> Organ = MakeRef<TFakeOrgan>();
    // Counts every call of the lookup below, misses included, so a test can tell a remembered
    // organisation from one asked for again.
    int OrganLookups = 0;

    TLinkManTest() {
        // Both the identity and the type must match. The right IID with another type gets an empty
        // Ref, just as an unknown organisation does.
        Book->Organs = [this](const TGUID& IID, int Type) {
            ++OrganLookups;
            return IID == Organ->FIID && Type == OrganTypeProvider ? Ref<IOrganElement>(Organ) : Ref<IOrganElement>();
        };
        // KvBookKind(KvLinkManTypeIID) is dereferenced unchecked in the manager test, so the kind
        // has to be registered before any test body runs.
        RegisterLinkManKind();
    }
    // The slots outlive the fixture. Resetting them keeps this registration from reaching the next
    // test.
    ~TLinkManTest() override { KvAccountBookSlots() = {}; }

    // Saves one element and returns a different one read from the book, so callers check what was
    // stored and not what was left in memory. A failed save is reported but does not stop the
    // helper.
    Ref<TLinkManElement> NewLinkMan(const QString& Name, const QString& Mobile, const TGUID& Organ = GUID_NULL) {
        Ref<TLinkManElement> l = MakeRef<TLinkManElement>();
        l->Set_AccountBook(Book.get());
        l->ClearByHold(1);
        l->SetPathIID(KvLinkManTypeIID);
        l->Detail.SN = u"L1"_qs;
        l->Detail.LinkName = Name;
        l->Detail.Mobile = Mobile;
        l->Detail.Organ_IID = Organ;
        // Without an organisation the type is 4; with one it is OrganTypeProvider, the type the
        // fixture's lookup accepts.
        l->Detail.OrganType = Organ == GUID_NULL ? 4 : OrganTypeProvider;
        EXPECT_EQ(l->Synchronization(1, nullptr), S_OK);
        return Read(l->IID());
    }
    Ref<TLinkManElement> Read(const TGUID& IID) { return ReadBack<TLinkManElement>(IID); }
};

TEST_F(TLinkManTest, ALinkManAUserAccountNamesCannotBeDeleted) {
    const Ref<TLinkManElement> named = NewLinkMan(u"王"_qs, u"13800000000"_qs);
    // The account row is written after the link man was read, so the guard can only answer true by
    // asking the book at the time of the call.
    Run(Format(u"insert into Audit(IID,UserName,LinkMan_IID) values (%s,'wang',%s);", {G(CreateRandomGUID()), G(named->IID())}));
    EXPECT_TRUE(named->QueryIsReferenced());
    EXPECT_NE(named->Delete(true), S_OK);
    const Ref<TLinkManElement> free = NewLinkMan(u"李"_qs, u"139"_qs);
    EXPECT_EQ(free->Delete(true), S_OK);
    // Two link men were saved and one deletion was allowed, so 2 - 1 = 1 row remains. This also
    // shows that the refused deletion left its row in place.
    EXPECT_EQ(Value(u"select Count(1) From ELinkMan"_qs).ToInt(), 1);
}

TEST(TLinkManKind, KindFollowsTheLengthOfTheMobileNumber) {
    // The boundary lies between eight and nine characters: 12345678 gives 0 and 123456789 gives 1.
    // An empty number gives 0 too.
    struct TRow {
        QString mobile;
        int kind;
    } rows[] = {{u"13800000000"_qs, 1}, {u"123456789"_qs, 1}, {u"12345678"_qs, 0}, {u"1234"_qs, 0}, {QString(), 0}};
    // One element serves all the rows, so the kind must be worked out from the current number at
    // each call and not remembered.
    Ref<TLinkManElement> l = MakeRef<TLinkManElement>();
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.mobile.toStdString());
        l->Detail.Mobile = row.mobile;
        EXPECT_EQ(l->Get_TypeKind(), row.kind);
    }
    l->Detail.LinkName = u"张"_qs;
    l->Detail.Mobile = u"139"_qs;
    EXPECT_EQ(l->GetCaptionText(), u"张(139)"_qs);
}

TEST_F(TLinkManTest, OrganisationIsAskedOnceAndLinkedFromThePage) {
    const Ref<TLinkManElement> l = NewLinkMan(u"<赵>"_qs, u"13900000000"_qs, Organ->FIID);
    EXPECT_EQ(l->Get_OrganElement(), Ref<IOrganElement>(Organ));
    EXPECT_EQ(l->Get_OrganElement(), Ref<IOrganElement>(Organ));
    // The count also covers the save and the read in NewLinkMan, so neither may ask for the
    // organisation. The second Get_OrganElement is answered from what the first one found.
    EXPECT_EQ(OrganLookups, 1);
    const QString page = l->Content();
    EXPECT_TRUE(page.contains(u"<a href=\"velms:宏达\">宏达</a>"_qs)) << page.toStdString();
    // The name is text and must be escaped, while the organisation's anchor above has to arrive as
    // markup.
    EXPECT_TRUE(page.contains(u"&lt;赵&gt;"_qs));
    EXPECT_TRUE(page.contains(u"13900000000,"_qs));
}

TEST_F(TLinkManTest, EditorRefusesAMissingMobileAndDropsTheOrganisation) {
    const Ref<TLinkManElement> l = NewLinkMan(u"孙"_qs, u"13700000000"_qs, Organ->FIID);
    // The answer is queued before Edit opens the dialog. An ASSERT inside the lambda leaves only
    // the lambda; the test itself goes on.
    Ui.AnswerDialog([](QDialog& d) {
        TFrmLinkMan* f = d.findChild<TFrmLinkMan*>();
        ASSERT_TRUE(f);
        f->EMobile->setFocus();
        f->EMobile->selectAll();
        QTest::keyClick(f->EMobile, Qt::Key_Delete);
        // Moves the focus away from the mobile field, so finding it there after the refusal proves
        // that the refusal put it back.
        f->ECatalogKey->setFocus();
        TypeText(f->ECatalogKey->lineEdit(), u"采购"_qs);
        QPushButton* ok = d.findChild<QPushButton*>(u"BtOK"_qs);
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.focusWidget(), f->EMobile);
        TypeText(f->EMobile, u"13600000000"_qs);
        f->grab().save(ShotPath(u"TFrmLinkMan.png"_qs));
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ASSERT_EQ(l->Edit(), S_OK);
    const QList<TScriptedUIService::TShown> balloons = Ui.ShownOf(TUIKind::Balloon);
    // OK was clicked twice, with the number empty and then filled. One balloon means that only the
    // first click was refused.
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_EQ(balloons[0].Caption, u"必录项"_qs);
    EXPECT_EQ(balloons[0].Text, u"[移动电话]不能为空。"_qs);
    const Ref<TLinkManElement> back = Read(l->IID());
    EXPECT_EQ(back->Detail.Mobile, u"13600000000"_qs);
    EXPECT_EQ(back->Detail.CatalogKey, u"采购"_qs);
    // The script never touches the organisation, yet the link man saved with Organ->FIID comes
    // back with GUID_NULL and type 0: saving through the editor is what drops it.
    EXPECT_EQ(back->Detail.Organ_IID, GUID_NULL);
    EXPECT_EQ(back->Detail.OrganType, 0);
}

TEST_F(TLinkManTest, ImportTakesALinkManWithoutMobileAndTheManagerFindsIt) {
    // The Ref returned by NewManager lives until the end of this statement, by which time the new
    // Ref holds the manager. A failed cast gives null, caught by the next line.
    const Ref<TLinkManManager> manager =
        Ref<TLinkManManager>(dynamic_cast<TLinkManManager*>(KvBookKind(KvLinkManTypeIID)->NewManager(Book.get()).get()));
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->Caption(), u"通讯录"_qs);
    EXPECT_EQ(manager->Get_TypeIID(), LinkManManagerTypeIID);
    const Ref<IImportConvert> convert = manager->ImportConvert();
    ASSERT_TRUE(convert);
    EXPECT_EQ(convert->GetColumnNames().size(), 10);
    // Ten values for the ten import columns. The third, the mobile number, is Null, which the
    // editor would refuse.
    const Ref<IInterface> row = convert->VarArryToElement(
        {u"L7"_qs, u"周"_qs, Variant::Null(), u"010"_qs, u"12345"_qs, u"z@x.cn"_qs, Variant::Null(), Variant::Null(),
         Variant::Null(), u"老客户"_qs},
        0);
    EXPECT_EQ(Supports<ITypedElement>(row)->Get_TypeKind(), 2);
    EXPECT_EQ(Supports<IPriorityListItem>(row)->Values(10), Variant(u"老客户"_qs));
    EXPECT_EQ(Supports<IPriorityListItem>(row)->Columns(9), u"关键字"_qs);
    Ref<IInterfaceList> rows = MakeRef<TInterfaceList>();
    rows->Add(row);
    ASSERT_EQ(manager->ImportInFolder(rows.get(), nullptr), S_OK);

    // The stored link man is looked up by the import row's own IID, so the import must keep that
    // identity.
    const TGUID iid = Supports<IUniqueObject>(row)->IID();
    Ref<IInterface> found;
    ASSERT_EQ(manager->FindByIID(iid, nullptr, found), S_OK);
    const Ref<ILinkManElement2> l = Supports<ILinkManElement2>(found);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Get_LinkName(), u"周"_qs);
    // A Null mobile reads back as an empty string; QString compares null and empty as equal.
    EXPECT_EQ(l->Get_Mobile(), QString());
    EXPECT_EQ(l->Get_QQ(), u"12345"_qs);
    EXPECT_EQ(Supports<IPriorityListItem>(found)->ColumnCount(), 13);
    EXPECT_EQ(Supports<IPriorityListItem>(found)->Values(10), Variant(u"老客户"_qs));
    EXPECT_TRUE(Supports<ILinkManElement>(KvBookKind(KvLinkManTypeIID)->ElementByIID(Book.get(), iid)));
}

} // namespace
} // namespace kv::test
