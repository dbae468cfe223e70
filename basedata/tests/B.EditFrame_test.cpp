// The edit frames of the partner kinds keep what the user typed: every field a frame shows is
// changed by typing, the dialog is confirmed, and the element read anew from the book shows
// each field's new text in a second dialog.
#include "basedata/B.Cust.Frm.h"
#include "basedata/B.Cust.h"
#include "basedata/B.LinkMan.List.h"
#include "basedata/B.LinkMan.h"
#include "basedata/B.Provider.h"
#include "basedata/tests/TestPartners.h"

#include "Core.UI/tests/TestEdits.h"
#include "Core.UI/uIntEdit.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace kv::test {
namespace {

// The fields of the dialog a user can type into, in the order they were made, but for Skipped.
QList<QWidget*> TypableFields(QDialog& Dialog, const QList<QWidget*>& Skipped) {
    QList<QWidget*> fields;
    for (QWidget* w : Dialog.findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || Skipped.contains(w)) continue;
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (edit->isReadOnly() || qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) continue;
            fields << edit;
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w); memo && !memo->isReadOnly()) {
            fields << memo;
        }
    }
    return fields;
}

QString FieldText(QWidget* Field) {
    if (auto* edit = qobject_cast<QLineEdit*>(Field)) return edit->text();
    return qobject_cast<QPlainTextEdit*>(Field)->toPlainText();
}

QString FieldName(int Index, QWidget* Field) {
    return Format(u"field %d (%s)", {Index, QString::fromLatin1(Field->metaObject()->className())});
}

struct TEditFrameTest : TPartnerFixture {
    TScriptedUIService Ui;

    TEditFrameTest() { RegisterLinkManKind(); }
    ~TEditFrameTest() override { KvAccountBookSlots() = {}; }

    template <class E> Ref<E> Stored(const std::function<void(E&)>& Fill) {
        Ref<E> e = MakeRef<E>();
        e->Set_AccountBook(Book.get());
        e->ClearByHold(0);
        Fill(*e);
        EXPECT_EQ(e->Synchronization(1, nullptr), S_OK);
        return ReadBack<E>(e->IID());
    }
};

TEST_F(TEditFrameTest, EveryFieldShownIsWrittenAndReadBack) {
    // No fields to leave alone, or those of the customer's price rates: one rate is kept, that
    // of the price style chosen, as the customer editor's own tests show.
    const auto none = [](QDialog&) { return QList<QWidget*>(); };
    const auto rates = [](QDialog& d) {
        const TFrmCust* f = d.findChild<TFrmCust*>();
        return f ? QList<QWidget*>{f->EPriceRate1, f->EPriceRate2, f->EPriceRate3} : QList<QWidget*>();
    };
    struct TKind {
        const char* name;
        std::function<Ref<TDbAtomBeElement>()> stored;
        std::function<Ref<TDbAtomBeElement>(const TGUID&)> read;
        std::function<QList<QWidget*>(QDialog&)> skipped;
    } kinds[] = {
        {"link man",
         [&] {
             return Ref<TDbAtomBeElement>(Stored<TLinkManElement>([](TLinkManElement& l) {
                 l.SetPathIID(KvLinkManTypeIID);
                 l.Detail.SN = u"L1"_qs;
                 l.Detail.LinkName = u"王"_qs;
                 l.Detail.Mobile = u"13800000000"_qs;
                 l.Detail.IDCard = u"110101199001010011"_qs;
             }));
         },
         [&](const TGUID& IID) { return Ref<TDbAtomBeElement>(ReadBack<TLinkManElement>(IID)); }, none},
        {"customer",
         [&] {
             return Ref<TDbAtomBeElement>(Stored<TCustElement>([](TCustElement& c) {
                 c.SetPathIID(KvCustTypeIID);
                 c.Detail.SerialCode = u"C1"_qs;
                 c.Detail.Cust_Type = 1;
                 c.Detail.CustName = u"宏达汽修厂"_qs;
             }));
         },
         [&](const TGUID& IID) { return Ref<TDbAtomBeElement>(ReadBack<TCustElement>(IID)); }, rates},
        {"provider",
         [&] {
             return Ref<TDbAtomBeElement>(Stored<TProviderElement>([](TProviderElement& p) {
                 p.SetPathIID(KvProviderTypeIID);
                 p.Detail.ProviderName = u"顺达"_qs;
             }));
         },
         [&](const TGUID& IID) { return Ref<TDbAtomBeElement>(ReadBack<TProviderElement>(IID)); }, none},
    };
    for (const TKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Ref<TDbAtomBeElement> element = kind.stored();
        QStringList typed, names;
        Ui.AnswerDialog([&](QDialog& d) {
            const QList<QWidget*> fields = TypableFields(d, kind.skipped(d));
            for (int i = 0; i < fields.size(); ++i) {
                fields[i]->setFocus();
                QTest::keyClick(fields[i], Qt::Key_A, Qt::ControlModifier);
                TypeText(fields[i], QString::number(7100 + i));
            }
            d.findChild<QPushButton*>(u"BtOK"_qs)->setFocus(); // as a click does: the last field is left
            for (int i = 0; i < fields.size(); ++i) {
                typed << FieldText(fields[i]);
                names << FieldName(i, fields[i]);
            }
            QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
        });
        ASSERT_EQ(element->Edit(), S_OK);
        ASSERT_GT(typed.size(), 3);

        QStringList shown;
        Ui.AnswerDialog([&](QDialog& d) {
            for (QWidget* field : TypableFields(d, kind.skipped(d))) shown << FieldText(field);
            d.reject();
        });
        kind.read(element->IID())->Edit();
        ASSERT_EQ(shown.size(), typed.size());
        for (int i = 0; i < typed.size(); ++i) EXPECT_EQ(shown[i], typed[i]) << names[i].toStdString();
    }
}

} // namespace
} // namespace kv::test
