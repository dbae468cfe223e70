// The relation diagram: box places for W = 110 as a table, the parts in drawing order, and the
// diagram page as a user works it on a real account book: a click on a derived document's box
// opens its diagram, one on a box of an element without a diagram does nothing, and one on
// the title of the document in the middle opens the document.
#include "views/Velm.ClueEngine.h"
#include "core/tests/TestShots.h"
#include "views/Velm.RgnPart.Clue.h"
#include "views/Velm.ViewPage.Clue.Frm.h"

#include "Core.UI/uRgnControl.h"
#include "elements/Sql.ClueViewElement.h"
#include "elements/tests/TestVoucher.h"
#include "views/tests/TestPages.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// An element that does not implement IClueElement, which is what makes it an element without a
// diagram of its own. TTestClue below adds that interface.
class TPlainElement : public TUniqueElement, public virtual IElement {
public:
    explicit TPlainElement(QString caption) : FCaption(std::move(caption)) { SetRandomUniqueIID(); }
    // Both bases declare IID; this answers for both with the one TUniqueElement holds.
    TGUID IID() override { return TUniqueElement::IID(); }
    QString Caption() override { return FCaption; }
    QString Hint() override { return FCaption + u"的说明文字,较长时在框内折行"_qs; }
    QString TypeName() override { return u"出库单"_qs; }
    QString FCaption;
};

// A link between two elements. The variants with and without "WithPower" answer the same, so this
// line never withholds an end. An end may be null: the tests leave out the one that is the
// document in the middle.
class TTestLine : public TLifeObject, public virtual IClueLine {
public:
    TTestLine(Ref<IInterface> source, Ref<IInterface> dest) : Source(std::move(source)), Dest(std::move(dest)) {}
    Ref<IInterface> Get_SourceElementWithPower() override { return Source; }
    Ref<IInterface> Get_DestElementWithPower() override { return Dest; }
    Ref<IInterface> Get_SourceElement() override { return Source; }
    Ref<IInterface> Get_DestElement() override { return Dest; }
    Ref<IInterface> Source, Dest;
};

// A document with a diagram, whose surroundings are plain public fields that a test fills before
// the diagram is built. With nothing filled in, it has no source and three empty lists.
class TTestClue : public TPlainElement, public virtual IClueElement {
public:
    using TPlainElement::TPlainElement;
    Ref<IClueLine> Get_SourceLine() override { return SourceLine; }
    HRESULT GetFriends(IProgressTaskCallback*, Ref<IInterfaceList>& Out) override { return Give(Friends, Out); }
    HRESULT GetDestLines(IProgressTaskCallback*, Ref<IInterfaceList>& Out) override { return Give(DestLines, Out); }
    HRESULT GetOtherDests(IProgressTaskCallback*, Ref<IInterfaceList>& Out) override { return Give(OtherDests, Out); }

    Ref<IClueLine> SourceLine;
    // DestLines must hold lines, as made by LineTo, while Friends and OtherDests hold the elements
    // themselves.
    QList<Ref<IInterface>> Friends, DestLines, OtherDests;

private:
    // Builds a new list on every call, so a caller that changes its list leaves the fields alone.
    // No items give an empty list, never null, and the call always succeeds.
    static HRESULT Give(const QList<Ref<IInterface>>& Items, Ref<IInterfaceList>& Out) {
        const Ref<TInterfaceList> list = MakeRef<TInterfaceList>();
        for (const Ref<IInterface>& item : Items) list->Add(item);
        Out = list;
        return S_OK;
    }
};

Ref<IInterface> Plain(const QString& caption) {
    return Ref<IInterface>(static_cast<IElement*>(MakeRef<TPlainElement>(caption).get()));
}

// Returns the concrete type, unlike Plain, so that tests can fill in the fields.
Ref<TTestClue> Clue(const QString& caption) {
    return MakeRef<TTestClue>(caption);
}

// The source end stays null; the document that owns the line is the source.
Ref<IInterface> LineTo(const Ref<IInterface>& dest) {
    return Ref<IInterface>(static_cast<IClueLine*>(MakeRef<TTestLine>(nullptr, dest).get()));
}

// "Class x y w h" of every part in drawing order; arrows "Arr x1 y1 x2 y2".
QStringList PartTexts(const QList<Ref<IRgnPart>>& parts) {
    QStringList texts;
    for (const Ref<IRgnPart>& part : parts) {
        // Arrows are told apart first because they are described by their two end points; without
        // the continue they would also be listed as a box.
        if (auto* arrow = dynamic_cast<TCluePart_Arr*>(part.get())) {
            texts << QString(u"Arr %1 %2 %3 %4"_qs)
                         .arg(arrow->FromP.x()).arg(arrow->FromP.y()).arg(arrow->ToP.x()).arg(arrow->ToP.y());
            continue;
        }
        const QRect r = part->RgnRect();
        // Anything that is not a target, source or destination is named "Friend", so a new kind of
        // part would show up under that name until it gets its own case.
        const char* kind = dynamic_cast<TCluePart_Target*>(part.get())   ? "Target"
                           : dynamic_cast<TCluePart_Source*>(part.get()) ? "Source"
                           : dynamic_cast<TCluePart_Dest*>(part.get())   ? "Dest"
                                                                         : "Friend";
        texts << QString(u"%1 %2 %3 %4 %5"_qs).arg(QString::fromLatin1(kind)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return texts;
}

// Checks exact places and drawing order together, since the parts are compared as one list.
TEST(TClueEngineBuilder, PlacesBoxesByTheStandardWidth) {
    struct TRow {
        const char* Name;
        // A function rather than a finished element, so each document is built only when its row
        // runs.
        std::function<Ref<TTestClue>()> Make;
        QStringList Parts;
    };
    // In the first row the boxes share one middle line: 55 + 264/2 = 121 + 132/2 = 131 + 112/2 =
    // 187, the height of both arrows. The arrows run from edge to edge: 22 + 110 = 132 to 242, and
    // 242 + 220 = 462 to 550. In the second, derived boxes step down by 132 (10, 142, 274), and
    // the fourth starts again at 10, one step of 132 to the right (396 to 528). Related elements
    // come before the target, so it is painted over them.
    const QList<TRow> table = {
        {"a source and one derived document",
         [] {
             Ref<TTestClue> c = Clue(u"本单"_qs);
             c->SourceLine = MakeRef<TTestLine>(Plain(u"来源"_qs), nullptr);
             c->DestLines = {LineTo(Plain(u"去向"_qs))};
             return c;
         },
         {u"Target 242 55 220 264"_qs, u"Arr 132 187 242 187"_qs, u"Source 22 121 110 132"_qs,
          u"Arr 462 187 550 187"_qs, u"Dest 550 131 110 112"_qs}},
        {"the fourth derived document starts a second stack",
         [] {
             Ref<TTestClue> c = Clue(u"本单"_qs);
             for (int i = 0; i < 4; ++i) c->DestLines << LineTo(Plain(QString::number(i)));
             return c;
         },
         {u"Target 88 66 220 264"_qs, u"Arr 308 198 396 66"_qs, u"Dest 396 10 110 112"_qs, u"Arr 308 198 396 198"_qs,
          u"Dest 396 142 110 112"_qs, u"Arr 308 198 396 330"_qs, u"Dest 396 274 110 112"_qs,
          u"Arr 308 198 528 66"_qs, u"Dest 528 10 110 112"_qs}},
        {"nothing around it: the document alone", [] { return Clue(u"本单"_qs); }, {u"Target 88 55 220 264"_qs}},
        {"related elements fan out behind it, last drawn first",
         [] {
             Ref<TTestClue> c = Clue(u"本单"_qs);
             c->Friends = {Plain(u"甲"_qs), Plain(u"乙"_qs), Plain(u"丙"_qs)};
             return c;
         },
         {u"Friend 44 44 110 132"_qs, u"Friend 220 71 110 132"_qs, u"Friend 66 71 110 132"_qs,
          u"Target 88 98 220 264"_qs}},
    };
    for (const TRow& row : table) {
        SCOPED_TRACE(row.Name);
        TClueEngineBuilder builder;
        // All places in the table hold for this width only; it has to be set before the parts are
        // built.
        builder.Standw = 110;
        builder.AClueElement = row.Make();
        QList<Ref<IRgnPart>> parts;
        QRect bounds;
        builder.BuildParts(parts, nullptr, bounds);
        // Joined into one string, so a failure prints the whole layout, expected and actual,
        // instead of a single part.
        EXPECT_EQ(PartTexts(parts).join(u" / "_qs).toStdString(), row.Parts.join(u" / "_qs).toStdString());
        EXPECT_FALSE(bounds.isEmpty());
    }
}

TEST(TCluePart_Arr, BendsAcrossAndHasAHead) {
    // Ends at the same height need no bend and give one line.
    EXPECT_EQ(TCluePart_Arr::Segments(QPoint(0, 10), QPoint(100, 10)), (QList<QLine>{QLine(0, 10, 100, 10)}));
    // The bend lies halfway across, in whole pixels: (0 + 101) / 2 = 50. The three pieces join end
    // to end.
    EXPECT_EQ(TCluePart_Arr::Segments(QPoint(0, 10), QPoint(101, 50)),
              (QList<QLine>{QLine(0, 10, 50, 10), QLine(50, 10, 50, 50), QLine(50, 50, 101, 50)}));
    // A head pointing right: two strokes back and up and back and down, each of about 8 pixels.
    EXPECT_EQ(TCluePart_Arr::ArrowHead(QPoint(0, 0), QPoint(100, 0)),
              (QList<QLine>{QLine(100, 0, 92, 4), QLine(100, 0, 92, -4)}));
    // Two equal points have no direction, so there is no head to draw.
    EXPECT_TRUE(TCluePart_Arr::ArrowHead(QPoint(5, 5), QPoint(5, 5)).isEmpty());
}

// Members are built in the order written: the file must exist before the connection that takes its
// name. Target is the document in the middle, and Derived the one whose diagram a click should
// open.
struct CluePageTest : ::testing::Test, TPageFixture {
    TVoucherFile File;
    Ref<TBookConn> Conn = MakeRef<TBookConn>(File.File.FileName);
    Ref<TVoucherBook> Book = MakeRef<TVoucherBook>();
    TFrmViewPage_Clue* Page = nullptr;
    Ref<TTestClue> Target = Clue(u"XS-001"_qs);
    Ref<TTestClue> Derived = Clue(u"XS-002"_qs);

    void SetUp() override {
        Book->Model = MakeRef<TTestModel>();
        Book->Init_DataConn(Conn.get(), nullptr);
        Window->Book = Ref<IInterface>(static_cast<IVelmAccountBookElement*>(Book.get()));
        RegisterClueView();
        Target->SourceLine = MakeRef<TTestLine>(Plain(u"来源单"_qs), nullptr);
        // The derived document is a TTestClue, so its box leads to a diagram; the source above and
        // the other documents below are plain elements.
        Target->DestLines = {LineTo(Ref<IInterface>(static_cast<IClueElement*>(Derived.get())))};
        Target->OtherDests = {Plain(u"甲"_qs), Plain(u"乙"_qs)};
        Page = Make<TFrmViewPage_Clue>(vkClue);
        ASSERT_TRUE(Page);
        // The tests click at fixed points, so the host gets a fixed size before the page is loaded
        // and shown.
        Host->resize(760, 420);
        ASSERT_EQ(Page->LoadData(Variant(Ref<IInterface>(static_cast<IClueElement*>(Target.get()))), nullptr), S_OK);
        ShowActive(Host.get());
        Page->ClueImage->repaint(); // lays out the title areas
    }
    // The point is in ClueImage's own coordinates. The pointer is moved there before the press, as
    // a real mouse would arrive.
    void ClickRgn(QPoint at) {
        QTest::mouseMove(Page->ClueImage, at);
        QTest::mouseClick(Page->ClueImage, Qt::LeftButton, {}, at);
    }
};

TEST_F(CluePageTest, ClicksOpenADiagramOrTheDocument) {
    // A value that is no element is turned down with S_FALSE, not with an error.
    EXPECT_EQ(Page->LoadData(Variant(5), nullptr), S_FALSE);
    Page->ClueImage->grab().toImage().save(ShotPath(u"zezer-clue-page.png"_qs));
    // The first box right of the document is the derived one, which has a diagram of its own.
    // Boxes of other derived documents share its place and lie above it.
    Target->OtherDests.clear();
    // Changing the fixture's lists does not alter a diagram already built; the page has to load
    // the document again, and then repaint to lay out its title areas.
    ASSERT_EQ(Page->LoadData(Variant(Ref<IInterface>(static_cast<IClueElement*>(Target.get()))), nullptr), S_OK);
    Page->ClueImage->repaint();
    Pushed.clear();
    // With the boxes placed as in the first row of the table above, the derived box spans 550 to
    // 660 across and 131 to 243 down, so this point is inside it.
    ClickRgn(QPoint(600, 180));
    // Stops the test on an empty list, since last() below needs an element.
    ASSERT_EQ(Pushed.size(), 1);
    // What is pushed is not the derived document itself but a view element made for it, captioned
    // with the document's name and "关系图".
    auto* view = dynamic_cast<TDbClueViewElement*>(Pushed.last().get());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Caption(), u"XS-002 -关系图"_qs);
    EXPECT_EQ(view->ViewBy(), 7);

    // The source box: an element without a diagram, so nothing opens.
    Pushed.clear();
    ClickRgn(QPoint(70, 180));
    EXPECT_TRUE(Pushed.isEmpty());
    // A diagram goes through Pushed and an opened document through Touched, so both must stay
    // empty to show that the click did nothing.
    EXPECT_TRUE(Window->Touched.isEmpty());

    // The title of the document itself opens it; the rest of its box does nothing.
    ClickRgn(QPoint(350, 65));
    // Touched was empty just before, so this one entry comes from the click on the title.
    ASSERT_EQ(Window->Touched.size(), 1);
    EXPECT_EQ(Window->Touched.last().get(), static_cast<IInterface*>(static_cast<IClueElement*>(Target.get())));
    ClickRgn(QPoint(350, 280));
    // Touched is not cleared in between: a count still at 1 means the click in the lower part of
    // the box added nothing.
    EXPECT_EQ(Window->Touched.size(), 1);
}

} // namespace
