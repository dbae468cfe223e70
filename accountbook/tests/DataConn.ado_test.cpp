// The link of the local connection: a book file deleted or replaced while open is a lost
// link that the sinks hear of, the background reconnect mends it once the file is back, and
// no reconnect outlives or acts for a connection that was disconnected or released.
#include "accountbook/DataConn.ado.h"

#include "TestConn.h"
#include "TestSupport.h"
#include "accountbook/DataConn.Ado.Jet4.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/SqliteDb.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;
using namespace kv::test;

namespace {

struct TBreakCase {
    const char* name;
    std::function<void(const TBookFile&)> breakFile;
};

class TLostBookTest : public testing::Test {
protected:
    TLostBookTest() { TestApp(); }

    void SetUp() override {
        Saved = Book.Bytes();
        ASSERT_FALSE(Saved.isEmpty());
        Connect(10);
    }

    void Connect(int reconnectIntervalMs) {
        auto conn = MakeRef<TJet4Conn>(u"JET4:"_qs + Book.FileName,
                                       std::shared_ptr<TSqliteDb>(OpenAccountBook(Book.FileName)), QString());
        conn->SetReconnectInterval(reconnectIntervalMs);
        Conn = conn;
        Conn->AdviseSink(Sink);
    }

    HRESULT Write(const QString& name) {
        int affected = 0;
        return Conn->ExecuteEffectSql(QStringLiteral("insert into DbValue(IID,FdName) values (%1,%2);")
                                          .arg(G(CreateRandomGUID()), S(name)),
                                      affected);
    }
    void Restore() { Book.Replace(Saved); }

    TBookFile Book;
    QByteArray Saved;
    Ref<ISqlDataConn> Conn;
    Ref<TRecordingSink> Sink = MakeRef<TRecordingSink>();
};

void Delete(const TBookFile& book) {
    QFile::remove(book.FileName);
}

void Garble(const TBookFile& book) {
    book.Replace(QByteArray(4096, 'x'));
}

} // namespace

TEST_F(TLostBookTest, SinksHearTheLossAndTheRecoveryOnTheUserInterfaceThread) {
    const TBreakCase cases[] = {{"deleted", Delete}, {"replaced by garbage", Garble}};
    const std::thread::id uiThread = std::this_thread::get_id();
    for (const TBreakCase& row : cases) {
        SCOPED_TRACE(row.name);
        Sink->Events.clear();
        row.breakFile(Book);

        EXPECT_EQ(Write(u"lost"_qs), E_FAIL);
        ASSERT_EQ(Sink->Events.size(), 1u);
        EXPECT_EQ(Sink->Events[0].Event, 1);
        EXPECT_TRUE(Sink->Events[0].Message.contains(Book.FileName)) << Sink->Events[0].Message.toStdString();
        EXPECT_EQ(Sink->Events[0].Thread, uiThread);
        EXPECT_TRUE(Conn->Get_ConnErrored());
        EXPECT_FALSE(Conn->ConnectOK());
        // A file moved away under the open book, whatever took its place.
        EXPECT_EQ(FailureCausePhrase(Conn->Get_LastFailure()), u"读写帐套文件出错"_qs);
        // Until the link is mended every operation that looks at it refuses, for the cause
        // that broke it.
        Variant v;
        EXPECT_EQ(Conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, v), E_FAIL);
        EXPECT_EQ(FailureCausePhrase(Conn->Get_LastFailure()), u"读写帐套文件出错"_qs);
        EXPECT_THROW(Conn->ExecuteOneValueSql(u"select Count(1) From Audit;"_qs, v), Exception);

        // The reconnect keeps failing while the file is not a book.
        PumpFor(100);
        EXPECT_EQ(Sink->CountOf(0), 0);
        EXPECT_TRUE(Conn->Get_ConnErrored());

        Restore();
        ASSERT_TRUE(PumpUntil([&] { return Sink->CountOf(0) > 0; }));
        EXPECT_EQ(Sink->Events.size(), 2u);
        EXPECT_EQ(Sink->Events.back().Thread, uiThread);
        EXPECT_TRUE(Conn->ConnectOK());
        EXPECT_FALSE(Conn->Get_ConnErrored());
        EXPECT_EQ(Write(u"mended"_qs), S_OK);
    }
    // The last write went into the restored file (each case restores the book as it was).
    Conn.reset();
    auto db = OpenAccountBook(Book.FileName);
    EXPECT_EQ(db->OneValue(u"select Count(1) From DbValue Where FdName='mended';"_qs), Variant(int64_t(1)));
    EXPECT_EQ(db->OneValue(u"select Count(1) From DbValue Where FdName='lost';"_qs), Variant(int64_t(0)));
}

TEST_F(TLostBookTest, DisconnectEndsTheRetries) {
    Delete(Book);
    ASSERT_EQ(Write(u"lost"_qs), E_FAIL);
    Conn->Disconnect();
    EXPECT_FALSE(Conn->Get_ConnErrored());
    EXPECT_FALSE(Conn->ConnectOK());
    Restore();
    PumpFor(100);
    EXPECT_EQ(Sink->CountOf(0), 0);
    EXPECT_FALSE(Conn->ConnectOK());
    EXPECT_TRUE(Conn->Connect(nullptr));
    EXPECT_EQ(Write(u"after"_qs), S_OK);
}

TEST_F(TLostBookTest, ConnectMendsAFailedLinkAndTellsTheSinksOnce) {
    Connect(TAdoConn::ReconnectIntervalMs);
    Delete(Book);
    ASSERT_EQ(Write(u"lost"_qs), E_FAIL);
    EXPECT_FALSE(Conn->Connect(nullptr)); // still no book
    Restore();
    EXPECT_TRUE(Conn->Connect(nullptr));
    EXPECT_TRUE(Conn->ConnectOK());
    PumpFor(50);
    EXPECT_EQ(Sink->CountOf(1), 1);
    EXPECT_EQ(Sink->CountOf(0), 1);
    EXPECT_EQ(Write(u"after"_qs), S_OK);
}

TEST_F(TLostBookTest, ReleasedConnectionEndsItsReconnectAtOnce) {
    // The reconnect sleeps its full 5 s between attempts; releasing wakes and joins it. The clock
    // starts before the reconnect, so a release that waited out the sleep takes the 5 s.
    Connect(TAdoConn::ReconnectIntervalMs);
    Delete(Book);
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(Write(u"lost"_qs), E_FAIL);
    PumpFor(50);
    Conn.reset();
    EXPECT_LT(timer.elapsed(), TAdoConn::ReconnectIntervalMs) << "woken, not at the end of its sleep";

    // A reconnect that mended the link for a connection released since hands over to nobody.
    Restore();
    Connect(1);
    Delete(Book);
    ASSERT_EQ(Write(u"lost"_qs), E_FAIL);
    Restore();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int told = Sink->CountOf(0);
    Conn.reset();
    PumpFor(50);
    EXPECT_EQ(Sink->CountOf(0), told);
}

TEST_F(TLostBookTest, SinkMayReleaseTheConnectionWhenTheLinkComesBack) {
    // The main window lets go of the book in its sink: the connection goes while it tells.
    class TReleasingSink : public TLifeObject, public virtual IDataConnSink {
    public:
        explicit TReleasingSink(Ref<ISqlDataConn>& conn) : FConn(conn) {}
        void DataConnEvent(int Event, const Exception*) override {
            if (Event == 0) FConn.reset();
        }

    private:
        Ref<ISqlDataConn>& FConn;
    };
    Conn->AdviseSink(MakeRef<TReleasingSink>(Conn));
    Delete(Book);
    ASSERT_EQ(Write(u"lost"_qs), E_FAIL);
    Restore();
    ASSERT_TRUE(PumpUntil([&] { return !Conn; }));
    PumpFor(20);
    EXPECT_EQ(Sink->CountOf(0), 1);
}
