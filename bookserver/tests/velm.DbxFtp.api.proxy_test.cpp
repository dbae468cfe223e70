// Transfers from zezer-bookd: the book's download as a consistent snapshot while others write,
// downloads stopped or cut short that leave their target as it was, attachments up and down
// with a stopped upload, file names that try to leave their folder, the file service of a
// site, and the byte-size texts of the progress.
#include "accountbook/velm.DbxFtp.api.proxy.h"

#include "TestServer.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/tests/TestAccountBook.h"
#include "accountbook/tests/TestSupport.h"
#include "accountbook/Velm.DbxSqlClient.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/velm.DbxWire.h"

#include <QBuffer>
#include <QFile>

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace kv;
using namespace kv::test;

namespace {

// Replaces whatever the file held; the bytes are flushed when file is destroyed at the end. A
// failed ASSERT_TRUE leaves this helper alone: the test is marked failed but its next statement
// still runs.
void WriteFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A server whose downloads send a head that promises more or fewer bytes than follow. The
// test sets the lie, a server thread tells it: both under Lock.
class TLyingService final : public dbx::TDbxSqlSVR::Service {
public:
    // Both values change under one lock, so a download sees a matching pair and never the size of
    // one row with the bytes of another.
    void Lie(int promised, int sent) {
        std::lock_guard guard(FLock);
        FPromised = promised;
        FSent = QByteArray(sent, 'x');
    }
    // Sends the head with the promised size, then a single part with the bytes, and ends with OK
    // either way. The status gives the lie away to nobody: the client can find it just by
    // comparing the bytes received with the size in the head.
    grpc::Status DownloadDb(grpc::ServerContext*, const dbx::SessionRequest*,
                            grpc::ServerWriter<dbx::DownloadPart>* writer) override {
        std::lock_guard guard(FLock);
        dbx::DownloadPart part;
        part.mutable_head()->set_filesize(FPromised);
        writer->Write(part);
        // The message is reused, so the head is cleared and the second part carries data alone.
        part.Clear();
        part.set_data(FSent.toStdString());
        writer->Write(part);
        return grpc::Status::OK;
    }

private:
    std::mutex FLock;
    int FPromised = 0;
    QByteArray FSent;
};

// Stops at the first question after the transfer showed a position. The questions asked while
// the upload's own session opens depend on how long that takes, so they are answered "go on".
class TStopInTransferCB final : public TRecordingCB {
public:
    // Percents is filled by the recording base as positions are reported, so the answer turns to
    // true with the first one and stays so.
    bool QueryStoped() override { return !Percents.isEmpty(); }
};

} // namespace

TEST(TDbxTransfer, ByteSizeTexts) {
    // Units are steps of 1024, and the KB figure is cut, not rounded: 1048575 is one byte short of
    // 1 MB and reads 1023KB, not 1024KB. MB shows one decimal (1572864 / 1048576 = 1.5) and GB
    // two. Sizes from 1 KB down read "<1KB", but 0 stays "0".
    const struct {
        uint64_t bytes;
        QString text;
    } rows[] = {{0, u"0"_qs},           {1000, u"<1KB"_qs},       {1023, u"<1KB"_qs},        {2048, u"2KB"_qs},
                {1048575, u"1023KB"_qs}, {1572864, u"1.5MB"_qs},   {1073741824, u"1.00GB"_qs}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(ByteSizeText(row.bytes), row.text);
    }
}

TEST(TDbxTransfer, DownloadedBookIsAConsistentSnapshotWhileOthersWrite) {
    THostedBooks books;
    // Two connections, so that the writes come from another session than the download.
    Ref<ISqlDataConn> reader = books.Connect(), writer = books.Connect();
    ASSERT_TRUE(reader && writer);
    // Each batch stores a pair of rows: a snapshot holds both or neither.
    std::atomic<bool> stop{false};
    // Raised by the writing thread and polled by the test thread, hence atomic.
    std::atomic<int> batches{0};
    const QString unc = books.UNC();
    // The thread holds its own reference to the connection but uses stop and batches of this test
    // by reference, so it must be joined before they go. The bound of 5000 ends the loop even if
    // stop is never set.
    std::thread writing([&, conn = Supports<ISqlDataConn>(writer)] {
        for (int n = 0; n < 5000 && !stop; ++n) {
            const QString name = u"pair%1"_qs.arg(n);
            const QString row = u"insert into DbValue(IID,FdName) values (%1,%2);"_qs;
            // Both rows carry the same name under different ids and go out as one batch. A batch
            // that was not stored is not counted.
            if (conn->ExecuteBatchSql(JoinSqls({row.arg(G(CreateRandomGUID()), S(name)),
                                                row.arg(G(CreateRandomGUID()), S(name))})) == S_OK)
                ++batches;
        }
    });
    auto* files = Supports<IFileBackConn>(reader).get();
    ASSERT_TRUE(files);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Waits for more than 20, 40, 60 and 80 stored batches in turn, so each download meets a
        // larger book with the writer still at work.
        PumpUntil([&] { return batches > (i + 1) * 20; });
        const QString copy = books.Dir.filePath(u"copy%1.wdb"_qs.arg(i));
        ASSERT_EQ(files->DownloadDb(copy, nullptr), S_OK);
        auto db = OpenAccountBook(copy);
        EXPECT_EQ(db->IntegrityCheck(), u"ok"_qs);
        // Counts the names that do not occur exactly twice. If a copy caught "pair7" after its
        // first insert, that group would hold one row and the result would be 1.
        EXPECT_EQ(db->OneValue(u"select Count(1) From (select FdName From DbValue Where FdName like 'pair%' "
                               "group by FdName having Count(1)<>2);"_qs)
                      .ToInt(),
                  0);
    }
    // The thread has to end before its connection is closed below.
    stop = true;
    writing.join();
    // With no pair stored the grouping query would find 0 as well, so this makes sure there was
    // something to tear.
    EXPECT_GT(batches.load(), 0);
    writer->Disconnect();
}

TEST(TDbxTransfer, StoppedOrShortDownloadLeavesTheTargetAsItWas) {
    THostedBooks books;
    Ref<ISqlDataConn> conn = books.Connect();
    const QString target = books.Dir.filePath(u"target.wdb"_qs);
    WriteFile(target, "what was there");
    auto stopper = MakeRef<TRecordingCB>();
    stopper->StopAfterQueries = 0;
    // S_FALSE stands for a transfer the user stopped; the broken transfers below give E_FAIL. The
    // target has content beforehand, so a file emptied or replaced too early would be noticed.
    EXPECT_EQ(Supports<IFileBackConn>(conn)->DownloadDb(target, stopper.get()), S_FALSE);
    EXPECT_EQ(FileBytes(target), QByteArray("what was there"));
    EXPECT_EQ(stopper->Calls.first(), u"Begin 云端 -> 本地"_qs);
    // A stopped download still closes the progress it opened.
    EXPECT_EQ(stopper->Calls.last(), u"End"_qs);

    // Declared before the server that uses it, so it is destroyed after it.
    TLyingService lying;
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(&lying);
    const std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    const TDbxConnectionPtr connection =
        TDbxConnBuilder{u"127.0.0.1"_qs, QString::number(port), u"u"_qs, u"p"_qs}.Connect();
    ASSERT_TRUE(connection);
    // The session "S" was never opened anywhere; it will do because the lying service does not
    // look at the request.
    TDbxSqlClientAPI client{connection, u"S"_qs, {}};
    // The first row leaves 99000 of the promised bytes out, the second sends 990 too many. Both
    // have to fail, so a check for missing bytes alone is not enough.
    const struct {
        const char* name;
        int promised;
        int sent;
    } rows[] = {{"cut short", 100000, 1000}, {"longer than told", 10, 1000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        lying.Lie(row.promised, row.sent);
        EXPECT_EQ(client.DownloadDb(target, nullptr), E_FAIL);
        EXPECT_EQ(FileBytes(target), QByteArray("what was there"));
    }
    // The counterpart with an honest head: the same client now replaces the target, which shows
    // that the failures above came from the byte count.
    lying.Lie(1000, 1000);
    EXPECT_EQ(client.DownloadDb(target, nullptr), S_OK);
    EXPECT_EQ(FileBytes(target), QByteArray(1000, 'x'));
    server->Shutdown();
}

TEST(TDbxTransfer, AttachmentsGoUpAndComeBackAndAStoppedUploadStoresNothing) {
    THostedBooks books;
    Ref<ISqlDataConn> conn = books.Connect();
    auto* annex = Supports<IAnnexConn>(conn).get();
    ASSERT_TRUE(annex);
    // The bytes run through all 256 values, zero included, as i * 7 wraps around: index 37 gives
    // 259, stored as 3. Content treated as text or cut at a zero byte would not compare equal.
    QByteArray picture(300000, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 7);
    QBuffer source(&picture);
    source.open(QIODevice::ReadOnly);
    auto cb = MakeRef<TRecordingCB>();
    ASSERT_EQ(annex->UploadAnnex(source, u"配件.jpg"_qs, cb.get()), S_OK);
    EXPECT_EQ(cb->Calls.first(), u"Begin 附件"_qs);
    // Attachments are kept in a folder named after the book file with ".annex" added.
    EXPECT_TRUE(QFile::exists(books.BookFile(u"账套"_qs) + u".annex/配件.jpg"_qs));
    QBuffer back;
    back.open(QIODevice::WriteOnly);
    ASSERT_EQ(annex->DownloadAnnex(back, u"配件.jpg"_qs, nullptr), S_OK);
    EXPECT_EQ(back.data(), picture);

    // The user stops: the server hears false and keeps nothing.
    auto stopper = MakeRef<TStopInTransferCB>();
    // The first upload read the source to its end. Without going back there would be nothing left
    // to send, and so nothing to stop halfway.
    source.seek(0);
    EXPECT_EQ(annex->UploadAnnex(source, u"半张.jpg"_qs, stopper.get()), S_FALSE);
    EXPECT_FALSE(QFile::exists(books.BookFile(u"账套"_qs) + u".annex/半张.jpg"_qs));
    QBuffer none;
    none.open(QIODevice::WriteOnly);
    // An attachment that is not there answers S_FALSE and delivers no bytes, unlike a refused
    // name, which answers E_FAIL.
    EXPECT_EQ(annex->DownloadAnnex(none, u"半张.jpg"_qs, nullptr), S_FALSE);
    EXPECT_TRUE(none.data().isEmpty());
    EXPECT_TRUE(conn->ConnectOK());
}

TEST(TDbxTransfer, NamesThatLeaveTheirFolderAreRefusedAndTouchNothing) {
    THostedBooks books;
    Ref<ISqlDataConn> conn = books.Connect();
    auto* annex = Supports<IAnnexConn>(conn).get();
    // Lies beside the book, exactly where "../outside.txt" leads from the attachment folder, so an
    // upload that got through would overwrite it.
    const QString outside = books.Dir.filePath(u"outside.txt"_qs);
    WriteFile(outside, "keep");
    QByteArray bytes("evil");
    // Climbing out, an absolute path, a subfolder with either separator, no name, the parent
    // folder itself, and the book's own file. The backslash is refused whatever the server's
    // platform makes of it.
    for (const QString& name : {u"../outside.txt"_qs, outside, u"a/b.txt"_qs, u"a\\b.txt"_qs, QString(), u".."_qs,
                                u"../账套.wdb"_qs}) {
        SCOPED_TRACE(name.toStdString());
        QBuffer source(&bytes);
        source.open(QIODevice::ReadOnly);
        EXPECT_EQ(annex->UploadAnnex(source, name, nullptr), E_FAIL);
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        EXPECT_EQ(annex->DownloadAnnex(target, name, nullptr), E_FAIL);
        EXPECT_TRUE(target.data().isEmpty());
    }
    EXPECT_EQ(FileBytes(outside), QByteArray("keep"));
    // A file written under some unexpected name beside the book would show up in this list. The
    // book and files whose names begin with its name are taken out first.
    QStringList others = QDir(books.Dir.path()).entryList(QDir::Files);
    others.removeIf([](const QString& name) { return name.startsWith(u"账套.wdb"_qs); }); // the book, its log
    EXPECT_EQ(others, QStringList{u"outside.txt"_qs});
    // Holds whether the folder is empty or was never created, since the list of a missing folder
    // is empty too.
    EXPECT_TRUE(QDir(books.BookFile(u"账套"_qs) + u".annex"_qs).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(conn->ConnectOK()) << "a refused name is no lost link";
}

TEST(TDbxTransfer, FileServiceSiteDownloadsIntoALocalFile) {
    THostedBooks books;
    QTemporaryDir shared;
    WriteFile(shared.filePath(u"说明.pdf"_qs), "pdf bytes");
    books.ServeFiles(shared.path());
    const QString local = books.Dir.filePath(u"local.pdf"_qs);
    TDbxFTPSite site;
    ASSERT_TRUE(site.LoadFromXml(
        u"<Site><Ftp FtpWebName=\"127.0.0.1\" UserName=\"site\" PassWord=\"secret\" Port=\"%1\" Path=\"/\"/></Site>"_qs
            .arg(books.Port)));
    EXPECT_EQ(site.Port, books.Port);
    auto cb = MakeRef<TRecordingCB>();
    EXPECT_EQ(site.Download(local, u"说明.pdf"_qs, cb.get()), S_OK);
    EXPECT_EQ(FileBytes(local), QByteArray("pdf bytes"));
    // The calls nest: the outer "附件" stays open while the connecting step "服务" and then the file
    // itself begin and end inside it, so three Begin meet three End.
    EXPECT_EQ(cb->Calls, (QStringList{u"Begin 附件"_qs, u"Begin 服务"_qs, u"End"_qs, u"Begin local.pdf"_qs, u"End"_qs,
                                      u"End"_qs}));

    // The local file now has other content, so a failed download that touches it is noticed.
    WriteFile(local, "mine");
    // A file that is missing or a server that cannot be used gives S_FALSE; a name that leaves the
    // folder is refused with E_FAIL.
    const struct {
        const char* name;
        QString user;
        int port;
        QString file;
        HRESULT result;
    } rows[] = {
        {"missing file", u"site"_qs, books.Port, u"没有.pdf"_qs, S_FALSE},
        {"name leaving the folder", u"site"_qs, books.Port, u"../账套.wdb"_qs, E_FAIL},
        {"wrong transport account", u"other"_qs, books.Port, u"说明.pdf"_qs, S_FALSE},
        {"no port", u"site"_qs, 0, u"说明.pdf"_qs, S_FALSE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts from the site that worked, so a row differs from it just in account, port or file
        // name.
        TDbxFTPSite other = site;
        other.UserName = row.user;
        other.Port = row.port;
        EXPECT_EQ(other.Download(local, row.file, nullptr), row.result);
        EXPECT_EQ(FileBytes(local), QByteArray("mine"));
    }
    // A site that gives a port but no server does not load.
    EXPECT_FALSE(TDbxFTPSite().LoadFromXml(u"<Site Port=\"1\"/>"_qs));
}

// A book names its file server in the field "FtpL" when its address is on the local network
// ("192.168", ".lan.", "localhost"), else in "FtpP"; only the kind of this program's file
// server is used, and another kind answers 1 without reaching out.
TEST(TDbxTransfer, BookNamesItsFileServerByWhereItIsReached) {
    THostedBooks books;
    QTemporaryDir shared;
    WriteFile(shared.filePath(u"图.png"_qs), "png");
    books.ServeFiles(shared.path());
    const QString site =
        u"<Site FtpWebName=\"127.0.0.1\" UserName=\"site\" PassWord=\"secret\" Port=\"%1\"/>"_qs.arg(books.Port);
    const TGUID otherKind = TGUID::FromLiteral("{5EBAE341-AF6C-45D7-B998-CB8E1EEBDBB6}");
    const struct {
        const char* name;
        QString host;
        QString field;
        TGUID kind;
        int isSite;
        HRESULT result;
    } rows[] = {
        {"local network, file server", u"localhost"_qs, u"FtpL"_qs, DbxFileServerSiteIID, 1, S_OK},
        {"elsewhere, file server", u"127.0.0.1"_qs, u"FtpP"_qs, DbxFileServerSiteIID, 1, S_OK},
        {"elsewhere, another kind", u"127.0.0.1"_qs, u"FtpP"_qs, otherKind, 0, S_FALSE},
        {"elsewhere, only the local field", u"127.0.0.1"_qs, u"FtpL"_qs, DbxFileServerSiteIID, 0, S_FALSE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TJLDUncInfoBuilder builder{KvProgConst().Program_Name,
                                   u"JLD:%1,%2|账套"_qs.arg(row.host).arg(books.Port),
                                   QString(),
                                   row.host,
                                   QString::number(books.Port),
                                   u"账套"_qs};
        Ref<IAccountBookInfoElement> info;
        ASSERT_TRUE(builder.TryToInfoElement(nullptr, info));
        QString session;
        ASSERT_TRUE(info->TryOpenSession(u"Administrator"_qs, MD5Str(QString()), session));
        Ref<ISqlDataConn> conn;
        Supports<ISqlAccountBookInfoElement>(info)->CreateSqlDataConn(session, u"Administrator"_qs, conn,
                                                                      MD5Str(QString()));
        const Ref<TTestAccountBook> book = MakeRef<TTestAccountBook>();
        book->Init_DataConn(conn.get(), info.get());
        // The rows open the same book one after another, so both fields are emptied first and
        // nothing but row.field can name a server. A field that does not exist yet is passed over.
        for (const QString& name : {u"FtpL"_qs, u"FtpP"_qs})
            if (const Ref<IVarField> field = book->GetVarFieldByName(name, false)) field->Set_IIDValue(GUID_NULL);
        const Ref<IVarField> field = book->GetVarFieldByName(row.field, true);
        field->Set_IIDValue(row.kind);
        field->Set_XmlValue(site);
        const TFtpWorker worker{book};
        EXPECT_EQ(worker.IsFileServerSite(), row.isSite);
        const QString local = books.Dir.filePath(u"图.png"_qs);
        // Removes what an earlier row downloaded; otherwise the check for existence at the end
        // would see the old file.
        QFile::remove(local);
        EXPECT_EQ(worker.DownloadFile(local, u"图.png"_qs, nullptr), row.result);
        // The file must be there after S_OK and absent after S_FALSE, so a row that gets nothing
        // may not leave an empty file behind.
        EXPECT_EQ(QFile::exists(local), row.result == S_OK);
    }
}
