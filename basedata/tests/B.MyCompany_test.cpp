// The own company on a real book: the identity made by the first save and kept by later ones,
// the display text, the logo stored in its own row (cut to the panel when larger), editing
// as a user does with its refusal of an empty name, and the failures of the edit procedure.
#include "basedata/B.MyCompany.Frm.h"
#include "basedata/B.MyCompany.h"
#include "basedata/tests/TestBaseData.h"
#include "elements/tests/TestLosingConn.h"

#include "accountbook/Sql.SessionRules.h"
#include "accountbook/AccountBookSchema.h"

#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

Ref<TMyCompanyElement> ReadCompany(TBaseDataBook& B) {
    Ref<TMyCompanyElement> company = MakeRef<TMyCompanyElement>();
    company->Set_AccountBook(&B.Book);
    EXPECT_EQ(company->Refresh(), S_OK);
    return company;
}

QString CompanyRow(TBaseDataBook& B, const QString& Column, const TGUID& Row = KvMyCompanyIID) {
    return B.Value(Format(u"select %s from DbValue where IID=%s;", {Column, G(Row)})).ToString();
}

// A picture file of that size and format in Dir.
QString PictureFile(const QTemporaryDir& Dir, int Width, int Height, const char* Format) {
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = Height / 2 - 4; y <= Height / 2 + 4; ++y) // a band through the centre
        for (int x = 0; x < Width; ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    const QString name =
        Dir.filePath(QStringLiteral("logo%1x%2.%3").arg(Width).arg(Height).arg(QString::fromLatin1(Format)));
    image.save(name, Format);
    return name;
}

TEST(MyCompany, FirstSaveMakesTheBookIdentityAndLaterSavesKeepIt) {
    TBaseDataBook b;
    b.Run(Format(u"update DbValue set IIDValue=NULL where IID=%s;", {G(KvMyCompanyIID)}));
    Ref<TMyCompanyElement> company = ReadCompany(b);
    ASSERT_EQ(company->Get_CompanyIID(), GUID_NULL);

    company->Detail.CompanyName = u"恒通配件"_qs;
    company->Detail.AccountBookCode = u"HT"_qs;
    ASSERT_EQ(company->Synchronization(1, nullptr), S_OK);
    const TGUID identity = company->Get_CompanyIID();
    EXPECT_NE(identity, GUID_NULL);
    EXPECT_EQ(CompanyRow(b, u"IIDValue"_qs), identity.ToString());
    EXPECT_EQ(CompanyRow(b, u"StrValue"_qs), u"恒通配件:HT"_qs);

    // A second element saves again: the identity stays; without a code the text is the name.
    Ref<TMyCompanyElement> again = ReadCompany(b);
    EXPECT_EQ(again->Get_CompanyIID(), identity);
    again->Detail.AccountBookCode.clear();
    ASSERT_EQ(again->Synchronization(1, nullptr), S_OK);
    EXPECT_EQ(CompanyRow(b, u"IIDValue"_qs), identity.ToString());
    EXPECT_EQ(CompanyRow(b, u"StrValue"_qs), u"恒通配件"_qs);
    EXPECT_EQ(ReadCompany(b)->Get_CompanyName(), u"恒通配件"_qs);

    // Without a logo the logo row holds empty picture data and class name.
    EXPECT_EQ(CompanyRow(b, u"FdName"_qs, CompanyLogoFieldIID), u"CompanyLogo"_qs);
    EXPECT_EQ(CompanyRow(b, u"XmlValue"_qs, CompanyLogoFieldIID), QString());
    EXPECT_EQ(CompanyRow(b, u"StrValue"_qs, CompanyLogoFieldIID), QString());
}

TEST(MyCompany, MissingRowReadsAndWritesNothing) {
    TBaseDataBook b;
    b.Run(Format(u"delete from DbValue where IID=%s;", {G(KvMyCompanyIID)}));
    Ref<TMyCompanyElement> company = MakeRef<TMyCompanyElement>();
    company->Set_AccountBook(&b.Book);
    EXPECT_EQ(company->Refresh(), S_FALSE);
    company->Detail.CompanyName = u"某公司"_qs;
    EXPECT_EQ(company->Synchronization(1, nullptr), S_FALSE);
    EXPECT_EQ(b.Value(u"select Count(1) from DbValue where FdName='CompanyLogo';"_qs).ToInt(), 0);
}

TEST(MyCompany, EditedAsAUserWithALogoCutToThePanel) {
    TBaseDataBook b;
    QTemporaryDir dir;
    Ref<TMyCompanyElement> company = ReadCompany(b);
    TScriptedUIService ui;
    const struct {
        int Width, Height;
        const char* Format;
        int StoredWidth, StoredHeight;
        QString ClassName;
    } cases[] = {{1024, 768, "png", 256, 128, u"TBitmap"_qs}, {100, 50, "jpg", 100, 50, u"TJpegImage"_qs}};
    for (const auto& c : cases) {
        const QString file = PictureFile(dir, c.Width, c.Height, c.Format);
        ui.AnswerDialog([&](QDialog& d) {
            auto* frame = dynamic_cast<TFrmCompany*>(d.findChild<QWidget*>(u"FrmCompany"_qs));
            ASSERT_TRUE(frame);
            // An empty name is refused at the field; the dialog stays.
            TypeInto(d, u"ECompanyName"_qs, QString());
            ClickOK(d);
            ASSERT_TRUE(d.isVisible());
            TypeInto(d, u"ECompanyName"_qs, u"恒通汽配"_qs);
            TypeInto(d, u"EAD"_qs, u"正品保证"_qs);
            frame->OpenPictureDialog1 = [file] { return file; };
            QTest::mouseClick(frame->BLogo, Qt::LeftButton);
            ClickOK(d);
        });
        ASSERT_EQ(company->Edit(), S_OK);
        ASSERT_GE(ui.ShownOf(TUIKind::Balloon).size(), 1);
        EXPECT_EQ(ui.ShownOf(TUIKind::Balloon).last().Caption, u"必录项"_qs);
        EXPECT_EQ(ui.ShownOf(TUIKind::Balloon).last().Text, u"[公司名称]不能为空。"_qs);

        Ref<TMyCompanyElement> stored = ReadCompany(b);
        EXPECT_EQ(stored->Get_CompanyName(), u"恒通汽配"_qs);
        EXPECT_EQ(stored->Get_AD(), u"正品保证"_qs);
        EXPECT_EQ(stored->Get_ImgClassName(), c.ClassName);
        const QString text = stored->Get_ImgB64Data();
        if (text.size() > 78) {
            EXPECT_EQ(text.indexOf(u"\r\n"_qs), 76);
        }
        const TCompanyLogo logo = TCompanyLogo::FromBase64(stored->Get_ImgClassName(), text);
        ASSERT_FALSE(logo.IsEmpty());
        EXPECT_EQ(logo.Image.size(), QSize(c.StoredWidth, c.StoredHeight));
        // The cut keeps the centre: the line through the middle is there.
        EXPECT_GT(qBlue(logo.Image.pixel(logo.Image.width() / 2, logo.Image.height() / 2)), 200) << c.Format;
        EXPECT_LT(qBlue(logo.Image.pixel(logo.Image.width() / 2, 0)), 60) << c.Format;
    }
    EXPECT_EQ(b.Value(Format(u"select IIDValue from DbValue where IID=%s;", {G(KvMyCompanyIID)})).ToGUID(),
              company->Get_CompanyIID());
}

TEST(MyCompany, EditRefusesWithoutConnectionAndCancelSavesNothing) {
    TBaseDataBook b;
    Ref<TMyCompanyElement> company = ReadCompany(b);
    const QString before = CompanyRow(b, u"XmlValue"_qs);
    TScriptedUIService ui;
    ui.AnswerDialog([](QDialog& d) { TypeInto(d, u"ECompanyName"_qs, u"不保存"_qs); }); // closed without OK
    EXPECT_EQ(company->Edit(), S_FALSE);
    EXPECT_EQ(CompanyRow(b, u"XmlValue"_qs), before);

    b.Conn.Broken = true;
    EXPECT_EQ(company->Edit(), E_FAIL);
    ASSERT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Error)[0].Caption, u"操作中止"_qs);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error)[0].Text.startsWith(u"账套连接失败"_qs));
}

TEST(MyCompany, TextTheRowCannotHoldOffersTheDialogAgainWithTheInput) {
    TBaseDataBook b;
    Ref<TMyCompanyElement> company = ReadCompany(b);
    const QString before = CompanyRow(b, u"XmlValue"_qs);
    TScriptedUIService ui;
    ui.AnswerDialog([](QDialog& d) {
        d.findChild<QLineEdit*>(u"EAD"_qs)->setText(u"坏\x01字"_qs);
        ClickOK(d);
    });
    ui.AnswerQuestion(true); // back to the dialog
    QString shownAgain;
    ui.AnswerDialog([&](QDialog& d) {
        shownAgain = d.findChild<QLineEdit*>(u"EAD"_qs)->text();
        TypeInto(d, u"EAD"_qs, u"好字"_qs);
        ClickOK(d);
    });
    EXPECT_EQ(company->Edit(), S_OK);
    EXPECT_EQ(shownAgain, u"坏\x01字"_qs);
    ASSERT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Error)[0].Caption, u"保存"_qs);
    EXPECT_NE(CompanyRow(b, u"XmlValue"_qs), before);
    EXPECT_EQ(ReadCompany(b)->Get_AD(), u"好字"_qs);
}

// A save the book refuses names its cause; the book's own text is the box's details.
TEST(MyCompany, ARefusedSaveNamesItsCause) {
    TBaseDataBook b;
    Ref<TMyCompanyElement> company = ReadCompany(b);
    const QString before = CompanyRow(b, u"XmlValue"_qs);
    {
        const TUnobserved setUp; // the test's own trigger, no statement of the program
        b.Run(u"create trigger NoCompanyUpdate before update on DbValue begin select raise(abort,'refused'); end;"_qs);
    }
    TScriptedUIService ui;
    ui.AnswerDialog([](QDialog& d) {
        TypeInto(d, u"ECompanyName"_qs, u"新名称"_qs);
        ClickOK(d);
    });
    ui.AnswerQuestion(false); // not back to the dialog
    EXPECT_EQ(company->Edit(), S_FALSE);
    const QList<TScriptedUIService::TShown> asked = ui.ShownOf(TUIKind::YesNo);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].Text.endsWith(u"保存失败,是否返回编辑界面\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs))
        << asked[0].Text.toStdString();
    EXPECT_TRUE(asked[0].Details.contains(u"refused"_qs)) << asked[0].Details.toStdString();
    EXPECT_EQ(CompanyRow(b, u"XmlValue"_qs), before);
}

// The login's company: read from the book; none for a book without its row; a read that failed
// passes its failure on, never taken for a book without one.
TEST(MyCompany, RegisteredCompanyIsReadFromTheBook) {
    TBaseDataBook b;
    RegisterMyCompany();
    const auto restore = qScopeGuard([] { KvAccountBookSlots().NewMyCompany = {}; });
    const auto made = [&] {
        return KvAccountBookSlots().NewMyCompany(static_cast<IKvAccountBookElement*>(&b.Book));
    };
    Ref<IMyCompanyElement> company = Supports<IMyCompanyElement>(made());
    ASSERT_TRUE(company);
    EXPECT_EQ(company->IID(), KvMyCompanyIID);
    EXPECT_EQ(company->Get_CompanyName(), PlaceholderCompanyName());
    EXPECT_TRUE(Supports<IEditable>(company));

    const Ref<TLosingConn> conn = MakeRef<TLosingConn>(b.Book.Get_SqlDataConn());
    conn->ReadsFail = true;
    b.Book.Init_DataConn(conn.get(), nullptr);
    const auto back = qScopeGuard([&] { b.Book.Init_DataConn(&b.Conn, nullptr); });
    try {
        made();
        ADD_FAILURE() << "a failed read made a company";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"网络连接错误"_qs) << "the connection's own failure";
    }
    conn->Back();
    b.Run(Format(u"delete from DbValue where IID=%s;", {G(KvMyCompanyIID)}));
    EXPECT_FALSE(made()) << "a book without the row has no company";
}

} // namespace
} // namespace kv::test
