// The INI engine: names without regard to case, names and values that need quoting,
// damaged lines kept, writes seen at once by another instance, failed writes harmless.
#include "core/IniFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace kv;

namespace {

// Bytes of a literal, embedded zero bytes included.
template <size_t N> QByteArray Raw(const char (&text)[N]) {
    // N counts the terminating zero of the literal, hence N - 1. With the length given, the copy
    // does not stop at the first zero byte.
    return QByteArray(text, qsizetype(N - 1));
}

// Each test runs on a fixture of its own and so in its own temporary folder, where test.ini does
// not exist until the test makes it. Bytes and SetBytes go past TIniFile, so the tests can compare
// the real content of the file with what an instance reports.
class IniFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name = QStringLiteral("test.ini")) const { return FDir.filePath(name); }

    // A missing file gives the same empty result as an empty one; a test that must tell them apart
    // asks QFile::exists.
    QByteArray Bytes() const {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Replaces the whole content, as WriteOnly truncates. The data is flushed and the file closed
    // when the local QFile goes, before a TIniFile reads it. A failed ASSERT_TRUE leaves only this
    // helper, not the calling test.
    void SetBytes(const QByteArray& data) const {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QTemporaryDir FDir;
};

TEST_F(IniFileTest, NamesAndValuesRoundTrip) {
    struct Row {
        const char* name;
        QString key;
        QString value;
    };
    // Rows three to seven hold what a bare INI line would lose or misread: an equals sign in the
    // key, line breaks, blanks at the ends, quotes and a leading bracket.
    const Row rows[] = {
        {"path key", QStringLiteral("JET4:C:\\books\\shop.wdb"), QStringLiteral("本店帐套")},
        {"host key", QStringLiteral("VLD:cloud.kv/db|Kv13Data"), QStringLiteral("云帐套")},
        {"equals in key", QStringLiteral("a=b"), QStringLiteral("x=y")},
        {"line break in value", QStringLiteral("notes"), QStringLiteral("line 1\r\nline 2\n[Other]\nk=v")},
        {"blanks at the ends", QStringLiteral(" padded "), QStringLiteral("  two  ")},
        {"quotes and backslashes", QStringLiteral("\"quoted\""), QStringLiteral("\"a\\\"b\\\"")},
        {"section-like key", QStringLiteral("[fake]"), QStringLiteral(";not a comment")},
        {"empty value", QStringLiteral("empty"), QString()},
    };
    TIniFile ini(Path());
    for (const Row& row : rows)
        ASSERT_TRUE(ini.WriteString(QStringLiteral("UNCList"), row.key, row.value)) << row.name;
    // A fresh instance has to get everything from the file, so the quoting is tested through
    // writer and reader together.
    TIniFile other(Path());
    QStringList keys;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The section is asked for in lower case and the key in upper case. The default "?" is no
        // stored value, so the empty value of the last row cannot be mistaken for a missing key.
        EXPECT_EQ(other.ReadString(QStringLiteral("unclist"), row.key.toUpper(), QStringLiteral("?")),
                  row.value);
        keys.append(row.key);
    }
    // Lookup ignores case, but listing gives the names as they were written and in the order of
    // the file.
    EXPECT_EQ(other.ReadSection(QStringLiteral("UNCLIST")), keys);
    EXPECT_EQ(other.ReadSections(), QStringList{QStringLiteral("UNCList")});
    // Addresses stay readable as they are.
    EXPECT_TRUE(Bytes().contains(QStringLiteral("JET4:C:\\books\\shop.wdb=本店帐套\n").toUtf8()));
}

TEST_F(IniFileTest, NamesCompareWithoutCaseAndFirstKeyWins) {
    SetBytes("[Desktop]\nHomePage=first\nHOMEPAGE=second\n\n[other]\nx=1\n[DESKTOP]\nTail=3\n");
    TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("desktop"), QStringLiteral("homepage"), {}),
              QStringLiteral("first"));
    // Tail stands under the second header, [DESKTOP]; sections whose names differ only in case
    // read as one.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Desktop"), QStringLiteral("tail"), 0), 3);
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Desktop")),
              (QStringList{QStringLiteral("HomePage"), QStringLiteral("Tail")}));

    // The write has to land on the first HomePage line. A line added at the end of the section
    // would stay hidden behind it, as the first key wins.
    ASSERT_TRUE(
        ini.WriteString(QStringLiteral("DESKTOP"), QStringLiteral("Homepage"), QStringLiteral("new")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Desktop"), QStringLiteral("HomePage"), {}),
              QStringLiteral("new"));
    ASSERT_TRUE(ini.DeleteKey(QStringLiteral("desktop"), QStringLiteral("homepage")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Desktop"), QStringLiteral("HomePage")));
    // Neither HomePage line may be left, or HOMEPAGE=second would come to light once the first is
    // gone. The blank line and both headers of the section stay.
    EXPECT_EQ(Bytes(), QByteArray("[Desktop]\n\n[other]\nx=1\n[DESKTOP]\nTail=3\n"));
}

TEST_F(IniFileTest, NewValuesJoinTheirSectionAndNumbersRead) {
    TIniFile ini(Path());
    ASSERT_TRUE(ini.WriteInteger(QStringLiteral("TastBar"), QStringLiteral("Width"), 120));
    ASSERT_TRUE(ini.WriteBool(QStringLiteral("FmMainPostion"), QStringLiteral("IsMax"), false));
    // Another section already follows TastBar, so IsHide has to be inserted after Width and before
    // the blank line, not appended to the file.
    ASSERT_TRUE(ini.WriteBool(QStringLiteral("TastBar"), QStringLiteral("IsHide"), true));
    ASSERT_TRUE(ini.WriteFloat(QStringLiteral("NotifyView"), QStringLiteral("VersionNum"), 14.35));
    EXPECT_EQ(Bytes(), QByteArray("[TastBar]\nWidth=120\nIsHide=1\n\n[FmMainPostion]\nIsMax=0\n\n"
                                  "[NotifyView]\nVersionNum=14.35\n"));
    // In these four reads the default differs from the stored value, so a lookup that fails cannot
    // pass for a good one.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("TastBar"), QStringLiteral("Width"), 0), 120);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("TastBar"), QStringLiteral("isHide"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("FmMainPostion"), QStringLiteral("IsMax"), true));
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("NotifyView"), QStringLiteral("VersionNum"), 0), 14.35);
}

TEST_F(IniFileTest, DamagedLinesAreSkippedAndKept) {
    // Raw is needed for the zero byte in the fifth line; a plain conversion from the literal would
    // end the data there.
    const QByteArray damaged = Raw("orphan=outside any section\r\n"
                                   "[FmMainPostion]\r\n"
                                   "Left=abc\r\n"
                                   "no equals sign here\r\n"
                                   "\xff\xfe\x00 binary=\x80\r\n"
                                   "Top=25\r\n"
                                   "[broken header\r\n"
                                   "Right=999\r\n"
                                   "=no key\r\n");
    SetBytes(damaged);
    TIniFile ini(Path());
    const QString s = QStringLiteral("FmMainPostion");
    // Left=abc is a sound entry whose text is no number: ReadInteger falls back on the default,
    // while ReadSection below still lists the key.
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Left"), 0), 0);
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Top"), 0), 25);
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Right"), 800), 800); // belongs to the broken header
    EXPECT_EQ(ini.ReadSection(s), (QStringList{QStringLiteral("Left"), QStringLiteral("Top")}));

    ASSERT_TRUE(ini.WriteInteger(s, QStringLiteral("Bottom"), 480));
    ASSERT_TRUE(ini.WriteInteger(QStringLiteral("TastBar"), QStringLiteral("Width"), 7));
    QByteArray after = Bytes();
    // Lines that could not be understood come back byte for byte, invalid UTF-8 included. Bottom
    // goes in after Top=25, ahead of the broken header that ends the section, and the new lines
    // take the \r\n ending of the file.
    EXPECT_EQ(after, Raw("orphan=outside any section\r\n"
                         "[FmMainPostion]\r\n"
                         "Left=abc\r\n"
                         "no equals sign here\r\n"
                         "\xff\xfe\x00 binary=\x80\r\n"
                         "Top=25\r\n"
                         "Bottom=480\r\n"
                         "[broken header\r\n"
                         "Right=999\r\n"
                         "=no key\r\n"
                         "\r\n"
                         "[TastBar]\r\n"
                         "Width=7\r\n"));
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Bottom"), 0), 480);
}

TEST_F(IniFileTest, SecondInstanceSeesEveryWrite) {
    TIniFile first(Path());
    TIniFile second(Path());
    // This first look comes before the file exists. Whatever second keeps from it is out of date
    // after the write by first, and the next read must notice.
    EXPECT_FALSE(second.SectionExists(QStringLiteral("UNCList")));
    ASSERT_TRUE(
        first.WriteString(QStringLiteral("UNCList"), QStringLiteral("JET4:/a.wdb"), QStringLiteral("A")));
    EXPECT_EQ(second.ReadString(QStringLiteral("UNCList"), QStringLiteral("JET4:/a.wdb"), {}),
              QStringLiteral("A"));
    ASSERT_TRUE(second.DeleteKey(QStringLiteral("UNCList"), QStringLiteral("jet4:/A.WDB")));
    EXPECT_FALSE(first.ValueExists(QStringLiteral("UNCList"), QStringLiteral("JET4:/a.wdb")));
    // Deleting the last key leaves the header in place, so the section still exists.
    EXPECT_TRUE(first.SectionExists(QStringLiteral("UNCList")));
}

TEST_F(IniFileTest, ConcurrentWritersLoseNothing) {
    // Each thread has an instance of its own on the same path. A write must build on the file as
    // it is at that moment; one based on older content would put that back and drop the keys the
    // other thread added since.
    auto writer = [this](const QString& prefix) {
        TIniFile ini(Path());
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(ini.WriteInteger(QStringLiteral("S"), prefix + QString::number(i), i));
    };
    std::thread a(writer, QStringLiteral("a"));
    std::thread b(writer, QStringLiteral("b"));
    a.join();
    b.join();
    // Two writers with 40 keys each make 80; the prefixes keep their names apart.
    EXPECT_EQ(TIniFile(Path()).ReadSection(QStringLiteral("S")).size(), 80);
    EXPECT_FALSE(QFile::exists(Path() + QStringLiteral(".lock")));
}

TEST_F(IniFileTest, LockLeftByADeadWriterIsTakenOver) {
    // A writer killed between creating its lock and writing it leaves an empty lock file.
    QFile lock(Path() + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // Sets the lock three seconds back in time, so the test need not wait for it to grow old. An
    // empty lock names no owner, which leaves its age to tell that it is abandoned. QFile sets
    // file times only while the file is open, hence the call before close().
    ASSERT_TRUE(
        lock.setFileTime(QDateTime::currentDateTime().addSecs(-3), QFileDevice::FileModificationTime));
    lock.close();
    TIniFile ini(Path());
    EXPECT_TRUE(ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("v"));
}

TEST_F(IniFileTest, InitialByteOrderMarkOfANameStays) {
    // The key begins with U+FEFF, whose UTF-8 bytes EF BB BF are those of the mark at the start of
    // the file. Only the mark at the start of the file may be set apart; this one belongs to the
    // name.
    const QString key = QStringLiteral("\uFEFF配件");
    SetBytes("\xEF\xBB\xBF[S]\nplain=1\n");
    TIniFile ini(Path());
    ASSERT_TRUE(ini.WriteString(QStringLiteral("S"), key, QStringLiteral("\uFEFFv")));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("S")), (QStringList{QStringLiteral("plain"), key}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), key, QString()), QStringLiteral("\uFEFFv"));
    // Without the mark it is another name. If reading or writing dropped the mark, this lookup
    // would find the value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("配件"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_TRUE(Bytes().startsWith("\xEF\xBB\xBF[S]\n")) << "the file's own mark is kept";
}

TEST_F(IniFileTest, FailedWritesChangeNothing) {
    // Writing does not create missing folders: it returns false, and reading gives the default.
    TIniFile missingFolder(FDir.filePath(QStringLiteral("no/such/folder/option.Ini")));
    EXPECT_FALSE(missingFolder.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(missingFolder.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")),
              QStringLiteral("d"));

    // A file that exists but cannot be read is never replaced by a new one.
    ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("taken.ini")));
    // A folder under the file's name exists but cannot be read as a file, even for a user whom
    // permissions do not stop.
    TIniFile unreadable(Path(QStringLiteral("taken.ini")));
    EXPECT_FALSE(unreadable.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("taken.ini"))).isDir());

    TIniFile ini(Path());
    // An empty section name and a key made of blanks are refused before anything is written, so
    // not even an empty file appears.
    EXPECT_FALSE(ini.WriteString(QString(), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_FALSE(ini.WriteString(QStringLiteral("S"), QStringLiteral("  "), QStringLiteral("v")));
    EXPECT_FALSE(QFile::exists(Path()));
}

} // namespace
