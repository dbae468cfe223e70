// The printed vouchers on a real book through the PDF printer: the head lines and closing line
// of every page kind, the squeezed, compact and marked pages, the layouts, the card of the
// money vouchers; the export of a voucher's lines read back from the file; the page and
// preview menus.
#include "vouchers/Vr.VoucherPrint.h"

#include "core/tests/TestShots.h"
#include "views/Velm.ExcelReader.h"
#include "views/Velm.WmfDrawer.h"
#include "views/tests/TestPrinter.h"
#include "views/uFmExportToExcel.h"
#include "vouchers/Vr.MoveWare.h"
#include "vouchers/Vr.WarePayMoney.h"
#include "vouchers/Vr.WareReceiveMoney.h"
#include "vouchers/tests/TestOrders.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPicture>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

class TVoucherPrintTest : public TOrderTestBase {
protected:
    TPdfPrinterScope Pdf;
    TGUID Cust = AddCust(u"李四汽修"_qs, u"0731-5678"_qs);
    TGUID Room2 = AddRoom(u"二号库"_qs);

    TVoucherPrintTest() {
        User->Grant(MoveWareVTypeIID, 0x3F);
        auto* company = dynamic_cast<TMyCompanyElement*>(Book->MyCompany.get());
        company->Detail.AD = u"诚信经营"_qs;
    }

    // The text of every page of the voucher as the printer gets it.
    QStringList Print(IInterface* Voucher) {
        const Ref<IPaperWMF> paper = Supports<IPaperWMF>(Voucher);
        EXPECT_TRUE(paper);
        PrintPaperWMF(*NewPrinter(), paper.get(), nullptr);
        return Pdf.PageTexts(Pdf.Jobs);
    }
    TWmfPages Pages(IInterface* Voucher) {
        TWmfPages pages;
        EXPECT_TRUE(Supports<IPaperWMF>(Voucher)->ToWMF(pages, nullptr));
        return pages;
    }
    // The top of Text on its page as a share of the page's height, from the last job; -1 when
    // the page does not hold it. Text is read as a user reads it: the words pdftotext finds,
    // from the one Text starts on, joined without the blanks that the fonts' widths leave.
    double WordTop(int Page, const QString& Text) {
        const QString html =
            TPdfPrinterScope::Run(u"pdftotext"_qs, {u"-bbox"_qs, u"-f"_qs, QString::number(Page), u"-l"_qs,
                                                    QString::number(Page), Pdf.File(Pdf.Jobs), u"-"_qs});
        const QRegularExpression page(uR"x(<page width="([\d.]+)" height="([\d.]+)")x"_qs);
        const double height = page.match(html).captured(2).toDouble();
        const QRegularExpression word(uR"x(<word xMin="[\d.]+" yMin="([\d.]+)"[^>]*>([^<]*)</word>)x"_qs);
        QList<double> tops;
        QStringList words;
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            tops << m.captured(1).toDouble();
            words << m.captured(2);
        }
        const QString wanted = TPdfPrinterScope::Read(Text);
        for (qsizetype i = 0; i < words.size(); ++i) {
            QString read;
            for (qsizetype j = i; j < words.size() && read.size() < wanted.size(); ++j) read += words[j];
            if (read.startsWith(wanted)) return tops[i] / height;
        }
        return -1;
    }
    // The first page as a picture, also saved among the run's pictures to be looked at.
    QImage SavePage(IInterface* Voucher, const QString& Name) {
        const TWmfPages pages = Pages(Voucher);
        if (pages.isEmpty()) return {};
        QImage image(pages[0].Picture->boundingRect().size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter canvas(&image);
        PlayPage(canvas, pages[0]);
        canvas.end();
        image.save(ShotPath(Name));
        return image;
    }
    // The rows of the picture with more than Length dark pixels between X0 and X1.
    static QList<int> DarkRows(const QImage& Image, int X0, int X1, int Length) {
        QList<int> rows;
        for (int y = 0; y < Image.height(); ++y) {
            int dark = 0;
            for (int x = X0; x < X1 && x < Image.width(); ++x) dark += qGray(Image.pixel(x, y)) < 128;
            if (dark > Length) rows << y;
        }
        return rows;
    }
    QList<TLine> ManyLines(int Count) {
        QList<TLine> lines;
        for (int i = 0; i < Count; ++i) lines << TLine{i % 2 ? WareA : WareB, 1.0 + i, 2};
        return lines;
    }
    Ref<TInStoreRoomElement> InStore(const QList<TLine>& Lines) {
        const Ref<TInStoreRoomElement> v = NewVoucher(u"RK-1"_qs, 0, Lines, Provider, Room);
        v->Detail.EmployeeName = u"王五"_qs;
        v->PremDetail.VrDate = EncodeDate(2026, 12, 9);
        return v;
    }
    Ref<TOutStoreRoomElement> OutStore(const QList<TLine>& Lines) {
        const Ref<TOutStoreRoomElement> v = NewOutVoucher(u"CK-1"_qs, 0, Lines, Cust, Room);
        v->Detail.EmployeeName = u"赵六"_qs;
        v->PremDetail.VrDate = EncodeDate(2026, 12, 9);
        return v;
    }
    Ref<TMoveWareElement> Move(const QList<TLine>& Lines) {
        const Ref<TMoveWareElement> v = NewLinesVoucher<TMoveWareElement>(u"DB-1"_qs, Lines, IMoveWareElement::InterfaceIID);
        v->Detail.FromStoreRoomIID = Room;
        v->Detail.ToStoreRoomIID = Room2;
        v->Detail.EmployeeName = u"钱七"_qs;
        return v;
    }
    static IInterface* Face(IInterface* V) { return V; }
};

bool Has(const QStringList& Pages, const QString& Text) {
    return TPdfPrinterScope::Reads(Pages, Text);
}

// Every page kind: its title, head lines and closing line; a voucher whose amount was taken
// down to 95 % closes with its discount text, the others with the amount in capital figures.
TEST_F(TVoucherPrintTest, EveryPageKindPrintsItsHeadAndClosingLine) {
    const Ref<TInStoreRoomElement> in = InStore({{WareA, 2, 50}});
    in->Detail.WareAmount = Currency::FromDouble(95);
    const Ref<TOutStoreRoomElement> out = OutStore({{WareA, 1, 100}, {WareB, 1, 23.5}});
    const Ref<TOrderElement> order = NewOrder(u"DG-1"_qs, {{WareC, 4, 5}}, Provider);
    order->Detail.Linkman_Name = u"孙八"_qs;
    order->Detail.ToStation = u"汉口站"_qs;
    const Ref<TQuotationElement> quote = NewQuotation(u"BJ-1"_qs, {{WareC, 2, 5}}, Cust);
    const Ref<TMoveWareElement> move = Move({{WareB, 3, 20}});
    const struct {
        const char* name;
        IInterface* voucher;
        QStringList present, absent;
    } rows[] = {
        {"in-store", static_cast<IInStoreRoomElement*>(in.get()),
         {u"长江汽配配件入库单"_qs, u"供货商:东风配件"_qs, u"电话:027-8888"_qs, u"单号:RK-1"_qs,
          u"入库仓库:一号库"_qs, u"类型:"_qs, u"经办人:王五"_qs, u"日期:2026-12-09"_qs, u"本单折扣95.00%"_qs,
          u"优惠金额5"_qs},
         {u"合计(金额大写)"_qs}},
        {"out-store", static_cast<IOutStoreRoomElement*>(out.get()),
         {u"长江汽配配件出库单"_qs, u"客户名称:李四汽修"_qs, u"电话:0731-5678"_qs, u"出库仓库:一号库"_qs,
          u"经办人:赵六"_qs, u"日期:2026年12月9日"_qs, u"合计(金额大写):壹佰贰拾叁元伍角 合计(金额小写):123.50元"_qs},
         {u"本单"_qs}},
        {"order", static_cast<IOrderElement*>(order.get()),
         {u"配件订购单"_qs, u"供应商:东风配件"_qs, u"收货人:"_qs, u"孙八"_qs, u"汉口站"_qs, u"单号:DG-1"_qs,
          u"合计(金额大写):贰拾元整"_qs},
         {}},
        {"quotation", static_cast<IQuotationElement*>(quote.get()),
         {u"销售报价单"_qs, u"客户名称:李四汽修"_qs, u"单号:BJ-1"_qs, u"合计(金额大写):壹拾元整"_qs},
         {u"0731-5678"_qs}},
        {"move", static_cast<IMoveWareElement*>(move.get()),
         {u"配件调拨单"_qs, u"仓库:一号库->二号库"_qs, u"单号:DB-1"_qs}, {u"合计(金额大写)"_qs}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList pages = Print(row.voucher);
        ASSERT_EQ(pages.size(), 1);
        EXPECT_FALSE(SavePage(row.voucher, QStringLiteral("voucher-page-%1.png").arg(QString::fromLatin1(row.name))).isNull());
        for (const QString& text : row.present) EXPECT_TRUE(Has(pages, text)) << text.toStdString() << "\n" << pages[0].toStdString();
        for (const QString& text : row.absent) EXPECT_FALSE(Has(pages, text)) << text.toStdString();
        EXPECT_TRUE(Has(pages, u"地址:武汉市解放大道1号"_qs)) << "the footer's address line";
        EXPECT_TRUE(Has(pages, u"打印:张三"_qs));
        EXPECT_TRUE(Has(pages, u"诚信经营"_qs)) << "the slogan line";
    }
}

// One page: the footer follows the lines (compact footer) or stands at the page's foot; two
// pages are marked and both carry the footer; without both footer lines there is none.
TEST_F(TVoucherPrintTest, FooterFollowsOnePageAndManyPagesAreMarked) {
    const Ref<TInStoreRoomElement> one = InStore({{WareA, 1, 10}});
    Print(static_cast<IInStoreRoomElement*>(one.get()));
    const double compact = WordTop(1, u"地址"_qs);
    EXPECT_TRUE(compact > 0 && compact < 0.5) << "the compact footer follows the body: " << compact;
    EXPECT_TRUE(Pages(static_cast<IInStoreRoomElement*>(one.get()))[0].Marks == nullptr) << "one page is not marked";

    one->PrintLayerdetail().bCompactPageFoot = false;
    Print(static_cast<IInStoreRoomElement*>(one.get()));
    EXPECT_GT(WordTop(1, u"地址"_qs), 0.85) << "the footer band at the page's foot";

    const Ref<TInStoreRoomElement> many = InStore(ManyLines(70));
    const TWmfPages pages = Pages(static_cast<IInStoreRoomElement*>(many.get()));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].Marks && pages[1].Marks);
    const QStringList texts = Print(static_cast<IInStoreRoomElement*>(many.get()));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains(u"地址:"_qs) && texts[1].contains(u"地址:"_qs));
    EXPECT_FALSE(texts[0].contains(u"合计(金额大写)"_qs));
    EXPECT_TRUE(texts[1].contains(u"合计(金额大写)"_qs)) << "the closing line on the last page";
    EXPECT_GT(WordTop(2, u"地址"_qs), 0.85) << "a page of many keeps the footer band";

    many->PrintLayerdetail().bPrintPageNum = false;
    EXPECT_TRUE(Pages(static_cast<IInStoreRoomElement*>(many.get()))[1].Marks == nullptr);
    many->PrintLayerdetail().bPrintAddress = false;
    many->PrintLayerdetail().bPrintAD = false;
    for (const QString& page : Print(static_cast<IInStoreRoomElement*>(many.get()))) {
        EXPECT_FALSE(page.contains(u"地址:"_qs));
        EXPECT_FALSE(page.contains(u"诚信经营"_qs));
    }
    EXPECT_TRUE(Pages(static_cast<IInStoreRoomElement*>(InStore({}).get())).isEmpty()) << "no lines, no page";
}

// The most lines one page holds: the table ends right above the footer band, so the page
// takes the smaller font and its closing line still stands above the footer.
TEST_F(TVoucherPrintTest, AFullLastPageSqueezesItsClosingLineAboveTheFooter) {
    int lines = 1;
    while (Pages(static_cast<IInStoreRoomElement*>(InStore(ManyLines(lines + 1)).get())).size() == 1) ++lines;
    ASSERT_GT(lines, 10);
    const Ref<TInStoreRoomElement> full = InStore(ManyLines(lines));
    full->PrintLayerdetail().bCompactPageFoot = false;
    const QStringList pages = Print(static_cast<IInStoreRoomElement*>(full.get()));
    ASSERT_EQ(pages.size(), 1);
    const double closing = WordTop(1, u"合计(金额小写):"_qs + FormatCurr(u",0.00", full->Detail.WareAmount) + u"元"_qs);
    const double footer = WordTop(1, u"地址"_qs);
    ASSERT_GT(closing, 0) << pages[0].toStdString();
    EXPECT_LT(closing, footer - 0.01) << "the closing line stays clear of the footer line";
}

// The largest font takes more pages than the most rows; the comments print only when asked;
// the employee only with "打印经办人".
TEST_F(TVoucherPrintTest, LayoutsCommentsAndEmployee) {
    const Ref<TOutStoreRoomElement> out = OutStore(ManyLines(45));
    out->PremDetail.Comments = u"请于月底前结清货款"_qs;
    out->PrintLayerdetail().LayerIndex = 0;
    const int biggest = int(Pages(static_cast<IOutStoreRoomElement*>(out.get())).size());
    out->PrintLayerdetail().LayerIndex = 4;
    const int most = int(Pages(static_cast<IOutStoreRoomElement*>(out.get())).size());
    EXPECT_GT(biggest, most);
    EXPECT_EQ(most, 1);

    QStringList pages = Print(static_cast<IOutStoreRoomElement*>(out.get()));
    EXPECT_TRUE(Has(pages, u"请于月底前结清货款"_qs));
    EXPECT_TRUE(Has(pages, u"经办人:赵六"_qs));
    out->PrintLayerdetail().bPrintComments = false;
    out->PrintLayerdetail().bPrintEmployee = false;
    pages = Print(static_cast<IOutStoreRoomElement*>(out.get()));
    EXPECT_FALSE(Has(pages, u"请于月底前结清货款"_qs));
    EXPECT_FALSE(Has(pages, u"经办人:"_qs));
    EXPECT_TRUE(Has(pages, u"日期:2026年12月9日"_qs));
}

// The card: the party, account and amount rows, row 4 empty, source, means, people, the
// comments in the side column, a negative amount in capital figures with "负", and "复核人:"
// only with a recheck log.
TEST_F(TVoucherPrintTest, MoneyVouchersPrintAsOneCard) {
    User->Grant(KvPaymentTypeIID, 0x3F);
    User->Grant(KvReceiptTypeIID, 0x3F);
    const TGUID bank = CreateRandomGUID();
    Run(Format(u"insert into ECapitalAccount(IID,PathIID,Status,Comments,Internal,CapitalAccountName,SN) values "
               u"(%s,%s,0,'',0,'工行','0002');",
               {G(bank), G(GUID_NULL)}));
    const Ref<TWarePayMoneyElement> pay = MakeRef<TWarePayMoneyElement>();
    pay->Set_AccountBook(Book.get());
    pay->Clear();
    pay->PremDetail.SN = u"FK-1"_qs;
    pay->PremDetail.VrDate = EncodeDate(2026, 12, 10);
    pay->PremDetail.Comments = u"预付货款"_qs;
    pay->Detail.Provider_IID = Provider;
    pay->Detail.ProviderName = u"东风配件"_qs;
    pay->Detail.CapitalAccountIID = bank;
    pay->Detail.PayStyle = u"现金"_qs;
    pay->Detail.Amount = Currency::FromDouble(-1234.5);
    pay->Detail.Agreement_SN = u"TZ-9"_qs;
    pay->Detail.BankdraftSN = u"PJ-7"_qs;
    pay->Detail.EmployeeName = u"王五"_qs;
    ASSERT_EQ(pay->Synchronization(1, nullptr), S_OK);
    const TWmfPages pages = Pages(static_cast<IWarePayMoneyElement*>(pay.get()));
    ASSERT_EQ(pages.size(), 1);
    // Rows 1, 2, 3, 5 and 6 are underlined (the halves of 5 and 6 on one line each), inside the
    // body's frame: a larger amount font must not lose the lines after it.
    const QImage card = SavePage(static_cast<IWarePayMoneyElement*>(pay.get()), u"voucher-card.png"_qs);
    const QList<int> lines = DarkRows(card, card.width() / 8, card.width() * 2 / 3, card.width() / 3);
    EXPECT_EQ(lines.size(), 2 + 4 + 5) << "the card's frame, the body's frame (2 wide) and five row lines";
    const QStringList text = Print(static_cast<IWarePayMoneyElement*>(pay.get()));
    const QString read = TPdfPrinterScope::Read(text.join(u' '));
    for (const QString& part : {u"长江汽配配件付款单"_qs, u"日期:2026年12月10日"_qs, u"单号:FK-1"_qs, u"收款单位:东风配件"_qs,
                                u"资金账户:工行"_qs, u"金额:"_qs, u"-1,234.50元(负壹仟贰佰叁拾肆元伍角)"_qs,
                                u"入库单号:TZ-9"_qs, u"付款方式:现金"_qs, u"经办人:王五"_qs, u"银行票号:PJ-7"_qs,
                                u"预付货款"_qs, u"制单人:张三"_qs})
        EXPECT_TRUE(Has(text, part)) << part.toStdString() << "\n" << read.toStdString();
    EXPECT_FALSE(Has(text, u"复核人:"_qs));
    EXPECT_TRUE(read.indexOf(u"负壹仟"_qs) < read.indexOf(u"入库单号:"_qs)) << "row 4 stays empty";
    EXPECT_EQ(Supports<IPaperWMF>(static_cast<IWarePayMoneyElement*>(pay.get()))->Get_PrintTitle(),
              u"长江汽配配件付款单"_qs);
    // The card is at most 180 x 118 mm: the lowest word stands in the upper half of A4.
    const double maker = WordTop(1, u"制单人"_qs);
    EXPECT_TRUE(maker > 0 && maker < 0.5) << maker;

    // A rechecked voucher names who rechecked it.
    Run(pay->RecheckLogSql());
    pay->SetVrStatus(1);
    EXPECT_TRUE(Has(Print(static_cast<IWarePayMoneyElement*>(pay.get())), u"复核人:张三"_qs));

    const Ref<TWareReceiveMoneyElement> receipt = MakeRef<TWareReceiveMoneyElement>();
    receipt->Set_AccountBook(Book.get());
    receipt->Clear();
    receipt->PremDetail.SN = u"SK-1"_qs;
    receipt->Detail.CustName = u"李四汽修"_qs;
    receipt->Detail.Amount = Currency::FromDouble(88);
    receipt->Detail.VSourceIID = CreateRandomGUID();
    receipt->Detail.VSourceSN = u"CK-7"_qs;
    const QStringList second = Print(static_cast<IWareReceiveMoneyElement*>(receipt.get()));
    EXPECT_TRUE(Has(second, u"付款单位:李四汽修"_qs) && Has(second, u"出库单号:CK-7"_qs)) << second.join(u' ').toStdString();
    EXPECT_TRUE(Has(second, u"资金账户:"_qs)) << "an empty account keeps its label";
}

// The page set-up works on the voucher's own paper; landscape paper prints turned pages.
TEST_F(TVoucherPrintTest, PageSetupTurnsTheVouchersOwnPaper) {
    const Ref<TInStoreRoomElement> in = InStore({{WareA, 1, 10}});
    IInterface* face = static_cast<IInStoreRoomElement*>(in.get());
    int asked = 0;
    ProgramSlots().PageSetupDialog = [&asked](TPrintPaperInfo& Paper) {
        ++asked;
        Paper.Orientation = poLandscape;
        return 0;
    };
    EXPECT_EQ(Supports<IPaperWMF>(face)->PageSetup(), 0);
    ProgramSlots().PageSetupDialog = {};
    EXPECT_EQ(asked, 1);
    const TWmfPages pages = Pages(face);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].MMWidth, 29700);
    EXPECT_EQ(pages[0].MMHeight, 21000);
    const TWmfPages other = Pages(static_cast<IInStoreRoomElement*>(InStore({{WareA, 1, 10}}).get()));
    EXPECT_EQ(other[0].MMWidth, 21000) << "another voucher keeps its own paper";
}

// The export of the lines: the wizard offers "导出<type>-<number>.XML" without the range choice;
// the file holds the title, the head rows, the lines, an empty row and who made the voucher.
TEST_F(TVoucherPrintTest, ExportWritesHeadLinesAndMakerAndCancelWritesNothing) {
    const Ref<TInStoreRoomElement> in = InStore({{WareA, 2, 10}, {WareB, 1, 20}});
    ASSERT_EQ(in->Synchronization(1, nullptr), S_OK);
    const Ref<TOutStoreRoomElement> out = OutStore({{WareC, 3, 5}});
    ASSERT_EQ(out->Synchronization(1, nullptr), S_OK);
    const Ref<TMoveWareElement> move = Move({{WareB, 3, 20}});
    const Ref<TOrderElement> order = NewOrder(u"DG-1"_qs, {{WareC, 4, 5}}, Provider);
    const Ref<TQuotationElement> quote = NewQuotation(u"BJ-1"_qs, {{WareC, 2, 5}}, Cust);
    QTemporaryDir dir;
    const struct {
        const char* name;
        IInterface* voucher;
        QString file, title;
        QStringList head; // the first cell of each head row
        int lines;
        QString ware, maker;
    } rows[] = {
        {"in-store", static_cast<IInStoreRoomElement*>(in.get()), u"导出配件入库单-RK-1.XML"_qs, u"配件入库单"_qs,
         {u"供货商:"_qs, u"库房:"_qs, u"入库方式:"_qs}, 2, u"刹车片"_qs, u"张三"_qs},
        {"out-store", static_cast<IOutStoreRoomElement*>(out.get()), u"导出配件出库单-CK-1.XML"_qs, u"配件出库单"_qs,
         {u"客户:"_qs, u"库房:"_qs, u"出库方式:"_qs}, 1, u"火花塞"_qs, u"张三"_qs},
        {"move", static_cast<IMoveWareElement*>(move.get()), u"导出配件调拨单-DB-1.XML"_qs, u"配件调拨单"_qs,
         {u"调出库房:"_qs, u"调入库房:"_qs, QString()}, 1, u"机油滤清器"_qs, QString()},
        {"order", static_cast<IOrderElement*>(order.get()), u"导出配件订购单-DG-1.XML"_qs, u"配件订购单"_qs,
         {u"供货商:"_qs, u"收货人"_qs, u"收货地址"_qs}, 1, u"火花塞"_qs, QString()},
        {"quotation", static_cast<IQuotationElement*>(quote.get()), u"导出销售报价单-BJ-1.XML"_qs, u"销售报价单"_qs,
         {u"客户:"_qs, QString(), QString()}, 1, u"火花塞"_qs, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Ref<IExportToExcelXMLAble> able = Supports<IExportToExcelXMLAble>(row.voucher);
        ASSERT_TRUE(able);
        bool rangeShown = true;
        Ui.AnswerDialog([&](QDialog& dialog) {
            auto& form = dynamic_cast<TFmExportToExcel&>(dialog);
            EXPECT_EQ(form.EFileName->text(), row.file);
            rangeShown = form.EAll->isVisible() || form.ERange->isVisible();
            form.EFilePath->setText(dir.path() + u'/');
            QTest::mouseClick(form.BtCancel, Qt::LeftButton);
        });
        EXPECT_EQ(able->ExportToExcelXML(), 1);
        EXPECT_FALSE(rangeShown);
        EXPECT_FALSE(QFile::exists(dir.filePath(row.file)));

        Ui.AnswerDialog([&](QDialog& dialog) {
            auto& form = dynamic_cast<TFmExportToExcel&>(dialog);
            form.EFilePath->setText(dir.path() + u'/');
            form.ESaveAndOpen->setChecked(false);
            form.ELoc->setChecked(false);
            QTest::mouseClick(form.BtNext, Qt::LeftButton);
        });
        ASSERT_EQ(able->ExportToExcelXML(), S_OK);
        const auto book = TExcelWorkbook::Open(dir.filePath(row.file));
        const TExcelSheet sheet = book->ReadSheet(u"Sheet1"_qs);
        ASSERT_FALSE(sheet.Fields.isEmpty());
        EXPECT_EQ(sheet.Fields[0], row.title);
        ASSERT_GE(sheet.Rows.size(), 3 + 1 + row.lines + 2);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(sheet.Rows[i][0].IsNull() ? QString() : sheet.Rows[i][0].ToString(), row.head[i]);
        const QList<Variant>& last = sheet.Rows.last();
        QStringList lastTexts;
        for (const Variant& v : last) lastTexts << (v.IsNull() ? QString() : v.ToString());
        const int made = int(lastTexts.indexOf(u"制单:"_qs));
        EXPECT_GT(made, 0) << lastTexts.join(u'|').toStdString();
        EXPECT_EQ(lastTexts.value(made + 1), row.maker) << "who made the voucher";
        const QString all = [&] {
            QStringList texts;
            for (const auto& r : sheet.Rows)
                for (const Variant& v : r) texts << (v.IsNull() ? QString() : v.ToString());
            return texts.join(u'|');
        }();
        EXPECT_TRUE(all.contains(row.ware)) << all.toStdString();
    }
    EXPECT_EQ(Ui.Unused(), 0);
}

// The page menu joins the export after "清单复制(&C)"; the preview's menu is only "配件清单" and
// the export.
TEST_F(TVoucherPrintTest, PageAndPreviewMenus) {
    const Ref<TInStoreRoomElement> in = InStore({{WareA, 1, 10}});
    const Ref<TOutStoreRoomElement> out = OutStore({{WareA, 1, 10}});
    const Ref<TOrderElement> order = NewOrder(u"DG-1"_qs, {{WareC, 1, 5}}, Provider);
    const Ref<TQuotationElement> quote = NewQuotation(u"BJ-1"_qs, {{WareC, 1, 5}}, Cust);
    const Ref<TMoveWareElement> move = Move({{WareB, 1, 20}});
    const struct {
        const char* name;
        IContextMenuAble* voucher;
    } rows[] = {{"in-store", in.get()}, {"out-store", out.get()}, {"order", order.get()}, {"quotation", quote.get()},
                {"move", move.get()}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList page = MenuOf(row.voucher);
        const int copy = int(page.indexOf(u"清单复制(&C)"_qs));
        ASSERT_GE(copy, 0) << page.join(u',').toStdString();
        ASSERT_LT(copy + 1, page.size());
        EXPECT_EQ(page[copy + 1], u"保存为Excel Xml电子表格(&S)"_qs);
        QList<QAction*> items;
        row.voucher->InitContextMenu(items, IPaperWMF::InterfaceIID);
        QStringList preview;
        for (QAction* item : items) preview << item->text();
        qDeleteAll(items);
        EXPECT_EQ(preview, (QStringList{u"配件清单"_qs, u"保存为Excel Xml电子表格(&S)"_qs}));
    }
}

} // namespace
