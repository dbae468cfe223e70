// Lazy values and the version description read from an upgrade reply.
#include "core/Velm.Types.h"

#include "core/Exception.h"
#include "core/velm.XMLWriter.h"

#include <gtest/gtest.h>

using namespace kv;

// The function returns ten times its call count, so a result tells which call made it: 10 can only
// come from the first run, 30 only from the third.
TEST(TRefValue, GetValueCallsEveryTimeGetBuffedValueOnce) {
    int calls = 0;
    TRefValue<int> value;
    value.AssignFunc([&calls] { return ++calls * 10; });
    // The first read runs the function and keeps 10. The second read finds the kept result, so
    // calls is still 1 afterwards.
    EXPECT_EQ(value.GetBuffedValue(), 10);
    EXPECT_EQ(value.GetBuffedValue(), 10);
    EXPECT_EQ(calls, 1);
    // GetValue runs the function even though 10 is already kept. The two runs give 20 and 30, and
    // the later result replaces the kept one, so the buffered read below answers 30 without a
    // fourth call.
    EXPECT_EQ(value.GetValue(), 20);
    EXPECT_EQ(value.GetValue(), 30);
    EXPECT_EQ(value.GetBuffedValue(), 30) << "GetValue keeps its result";
    EXPECT_EQ(calls, 3);

    value.AssignFunc([] { return 7; });
    EXPECT_EQ(value.GetBuffedValue(), 7) << "a new function drops the kept result";
    // After Clear neither the function nor the kept 7 is left, and an unassigned int value reads
    // as 0.
    value.Clear();
    EXPECT_FALSE(value.IsAssigned());
    EXPECT_EQ(value.GetBuffedValue(), 0) << "Clear drops the kept result";
}

// Each row prepares a fresh value through setUp and then reads it exactly once with GetValue. The
// callsAfter column counts runs of the counting function only, so rows that use another lambda
// expect 0.
TEST(TRefValue, AssignmentsDecideWhichValueCounts) {
    int calls = 0;
    // Captures calls by reference. The loop sets calls back to 0 before each row, so the row that
    // runs this function gets "1" wherever it stands in the table.
    auto counting = [&calls] { return QString::number(++calls); };
    struct Row {
        const char* name;
        std::function<void(TRefValue<QString>&)> setUp;
        QString expected;
        int callsAfter;
    } rows[] = {
        {"nothing assigned gives the empty value", [](TRefValue<QString>&) {}, QString(), 0},
        {"null function leaves it unassigned",
         [](TRefValue<QString>& v) {
             // An old value goes in first, so that an empty result shows the null function dropped
             // it, rather than that nothing was ever there.
             v.Assign(u"old"_qs);
             v.AssignFunc(nullptr);
         },
         QString(), 0},
        {"direct value after a function wins",
         [&](TRefValue<QString>& v) {
             // The function is assigned but must not run: the direct value replaces it before the
             // read, hence 0 calls.
             v.AssignFunc(counting);
             v.Assign(u"direct"_qs);
         },
         u"direct"_qs, 0},
        {"function after a direct value wins",
         [&](TRefValue<QString>& v) {
             v.Assign(u"direct"_qs);
             v.AssignFunc(counting);
         },
         u"1"_qs, 1},
        {"bound arguments are taken at assignment",
         [](TRefValue<QString>& v) {
             int year = 2015, month = 7;
             v.AssignFunc([](int y, int m) { return QStringLiteral("%1-%2").arg(y).arg(m); }, year, month);
             // Changed after the assignment but before the loop reads the value. The expected
             // "2015-7" instead of "0-7" shows that the arguments were copied when AssignFunc was
             // called.
             year = 0;
         },
         u"2015-7"_qs, 0},
        {"null function with arguments clears",
         [](TRefValue<QString>& v) {
             v.Assign(u"old"_qs);
             // The pointer needs a type so that it can be passed together with an argument. Null
             // has to be noticed before the 1 is bound to it, because a wrapper around a null
             // function is itself no longer null.
             QString (*none)(int) = nullptr;
             v.AssignFunc(none, 1);
         },
         QString(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        calls = 0;
        TRefValue<QString> value;
        row.setUp(value);
        EXPECT_EQ(value.GetValue(), row.expected);
        EXPECT_EQ(calls, row.callsAfter);
    }
}

namespace {

// The record is taken by value, so a caller's prefilled info stays untouched and the loaded copy
// is returned. The found pointer is optional and receives the answer of LoadFromXml. A load
// failure is reported with EXPECT, since ASSERT can't be used in a function that returns a value.
TVersionInformation Read(const QString& xml, TVersionInformation info = {}, bool* found = nullptr) {
    TXMLStringWriter doc;
    EXPECT_TRUE(doc.LoadXml(xml)) << xml.toStdString();
    bool ok = info.LoadFromXml(doc.DOMDocument->Node());
    if (found) *found = ok;
    return info;
}

// Written in upper case, while the reply in the first test spells the program's id in lower case,
// so the comparison also covers letter case.
constexpr TGUID ProgIID = TGUID::FromLiteral("{15FBCC03-1D47-490D-A02B-707810F1EA2B}");
constexpr TGUID BookIID = TGUID::FromLiteral("{80DB0650-5889-4026-8C69-628BF36C5FB6}");

} // namespace

TEST(TVersionInformation, LoadFromXmlReadsTheReply) {
    bool found = false;
    // The text declares gb2312 but is already a decoded QString. The Chinese fields expected below
    // hold only if the declaration doesn't cause a second decoding.
    TVersionInformation info = Read(uR"(<?xml version="1.0" encoding="gb2312"?>
<Reply>
  <Version ProgramIID="{15fbcc03-1d47-490d-a02b-707810f1ea2b}" Mustupgrade="True" VersionNum="14.35"
           VersionTxt="14.35 正式版" AcBookVersionIID="{80DB0650-5889-4026-8C69-628BF36C5FB6}"/>
  <Notes><Description>
    修正了若干问题 &amp; 改进打印</Description></Notes>
  <DescHtmlUrl>http://www.velmora.example/kv/14.35.htm</DescHtmlUrl>
  <DownloadUrl><![CDATA[http://www.velmora.example/kv/setup.exe?v=14.35&x=1]]></DownloadUrl>
</Reply>)"_qs,
                                    {}, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(info.ProgramIID, ProgIID);
    EXPECT_TRUE(info.Mustupgrade);
    // Currency keeps four decimal places in an integer: 14.35 times 10000 is 143500. Comparing the
    // raw number avoids any floating-point rounding.
    EXPECT_EQ(info.VersionNum, Currency::FromRaw(143500));
    EXPECT_EQ(info.VersionTxt, u"14.35 正式版"_qs);
    EXPECT_EQ(info.AcBookVersionIID, BookIID);
    // The line break and indentation in front of the text are gone, and the &amp; entity has
    // become a plain ampersand.
    EXPECT_EQ(info.Description, u"修正了若干问题 & 改进打印"_qs);
    EXPECT_EQ(info.DescHtmlUrl, u"http://www.velmora.example/kv/14.35.htm"_qs);
    // Inside CDATA the ampersand stands unescaped, and it must arrive as it is, or the query part
    // of the address would break.
    EXPECT_EQ(info.DownloadUrl, u"http://www.velmora.example/kv/setup.exe?v=14.35&x=1"_qs);
}

// A reply without a node leaves its field empty, whatever an earlier reply said: a second
// check without address and digest must not start the first check's installer.
TEST(TVersionInformation, EveryReadStartsFromAnEmptyRecord) {
    // These fields get values that the XML below doesn't contain, so whatever survives the load
    // would show up in the checks. The caller's own copy isn't changed, because Read works on its
    // parameter.
    TVersionInformation before;
    before.ProgramIID = ProgIID;
    before.AcBookVersionIID = BookIID;
    before.VersionTxt = u"old"_qs;
    before.DownloadUrl = u"old url"_qs;
    before.Sha256 = u"00ff"_qs;
    before.Mustupgrade = true;
    bool found = true;
    TVersionInformation info =
        Read(u"<Version VersionNum='15' Mustupgrade='0'><Description>d</Description></Version>"_qs, before,
             &found);
    // A missing program id makes the answer false but doesn't end the read: number, flag and
    // description are still taken from the element.
    EXPECT_FALSE(found) << "no ProgramIID";
    EXPECT_EQ(info.ProgramIID, GUID_NULL);
    EXPECT_EQ(info.AcBookVersionIID, GUID_NULL);
    EXPECT_EQ(info.VersionNum, Currency(15)) << "present fields are still read";
    EXPECT_FALSE(info.Mustupgrade);
    EXPECT_EQ(info.Description, u"d"_qs);
    EXPECT_TRUE(info.VersionTxt.isEmpty());
    EXPECT_TRUE(info.DownloadUrl.isEmpty());
    EXPECT_TRUE(info.Sha256.isEmpty());
}

// All attributes come from one Version element: the first that names its program, as the
// background check keeps it in upgrade.xml.
TEST(TVersionInformation, TheVersionElementNamingTheProgramIsRead) {
    // The first element has no program id but carries a text and a digest, which would leak in if
    // each attribute were searched through the whole document. The third names a program too but
    // comes later, so its 99 would show that the wrong element was picked.
    const QString xml = uR"(<Reply><Version VersionNum="1" VersionTxt="说明" Sha256="aa"/>
        <Version ProgramIID="{15FBCC03-1D47-490D-A02B-707810F1EA2B}" VersionNum="15" Mustupgrade="1"/>
        <Version ProgramIID="{80DB0650-5889-4026-8C69-628BF36C5FB6}" VersionNum="99" VersionTxt="别的"/></Reply>)"_qs;
    bool found = false;
    const TVersionInformation info = Read(xml, {}, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(info.ProgramIID, ProgIID);
    EXPECT_EQ(info.VersionNum, Currency(15));
    EXPECT_TRUE(info.Mustupgrade);
    EXPECT_TRUE(info.VersionTxt.isEmpty()) << "not taken from another Version element";
    EXPECT_TRUE(info.Sha256.isEmpty());
    TXMLStringWriter doc;
    ASSERT_TRUE(doc.LoadXml(xml));
    // The chosen element is written out as text and loaded again on its own. It must stay complete
    // enough for LoadFromXmlText to find the program id and the number 15 without the surrounding
    // reply.
    const QString kept = TVersionInformation::VersionNode(doc.DOMDocument->Node()).Xml();
    EXPECT_TRUE(kept.contains(u"VersionNum=\"15\""_qs)) << kept.toStdString();
    TVersionInformation again;
    EXPECT_TRUE(again.LoadFromXmlText(kept));
    EXPECT_EQ(again.VersionNum, Currency(15));
}

TEST(TVersionInformation, BadValuesRaise) {
    // One bad value per element, so no failure hides another: an id without braces, braces around
    // something that is no id, a comma as decimal sign, and a word that is no truth value. An
    // absent attribute is accepted, a present but unreadable one raises.
    for (const char* xml : {"<Version ProgramIID='15FBCC03-1D47-490D-A02B-707810F1EA2B'/>",
                            "<Version AcBookVersionIID='{nope}'/>", "<Version VersionNum='14,35'/>",
                            "<Version Mustupgrade='yes'/>"}) {
        SCOPED_TRACE(xml);
        TXMLStringWriter doc;
        // Makes sure the XML itself is well formed, so the exception expected below comes from
        // reading the value and not from parsing the document.
        ASSERT_TRUE(doc.LoadXml(QString::fromLatin1(xml)));
        TVersionInformation info;
        EXPECT_THROW(info.LoadFromXml(doc.DOMDocument->Node()), Exception);
    }
}
