// The hosted link found again by itself however its breaks and the program's own reconnects
// interleave: a break while the background attempt of an earlier break still waits for a server
// that accepted it and does not answer.
#include "SlowRelay.h"
#include "TestServer.h"
#include "accountbook/DataConn.Dbx.Jet.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

using TMode = TSlowRelay::TMode;

// The administrator's hosted connection to the book served behind the relay, its reconnect
// retrying every 100 ms.
struct TRelayedBook {
    THostedBooks Books;
    TSlowRelay Relay{Books.Port};
    int Silence = TDbxTimeouts::SilenceMs.exchange(60000); // a held call ends within a minute
    Ref<ISqlDataConn> Conn = HostedSqlConn(Relay.Port(), u"账套"_qs, u"Administrator"_qs, QString());
    Ref<TRecordingSink> Sink = MakeRef<TRecordingSink>();

    TRelayedBook() {
        if (!Conn) return;
        dynamic_cast<TJetDbxConn*>(Conn.get())->SetReconnectInterval(100);
        Conn->AdviseSink(Sink);
    }
    ~TRelayedBook() {
        Conn = nullptr;
        TDbxTimeouts::SilenceMs = Silence;
    }
    // A read on the link: whether it was answered.
    bool Read() {
        Variant v;
        return Conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, v) == S_OK && v.ToInt() == 1;
    }
    // The line breaks while the server takes no connection: a read fails the link.
    void Break() {
        Relay.Take(TMode::Close);
        ASSERT_TRUE(Relay.CutPassed());
        EXPECT_FALSE(Read());
        ASSERT_TRUE(Conn->Get_ConnErrored());
    }
};

} // namespace

TEST(THostedRelink, ALinkBrokenAgainWhileTheEarlierBreaksAttemptStillWaitsComesBackByItself) {
    TRelayedBook book;
    ASSERT_GT(book.Relay.Port(), 0);
    ASSERT_TRUE(book.Conn);
    ASSERT_TRUE(book.Read());

    // The first break; the server then accepts and does not answer: the reconnect's attempt waits.
    book.Break();
    book.Relay.Take(TMode::Hold);
    ASSERT_TRUE(PumpUntil([&] { return book.Relay.Held() >= 1; })) << "an attempt reached the server";
    // The program's own reconnect (a save's read again) gets through meanwhile.
    book.Relay.Take(TMode::Pass);
    ASSERT_TRUE(book.Conn->Connect(nullptr));
    ASSERT_TRUE(book.Read());
    // The second break, the earlier attempt still waiting; then the server answers again.
    book.Break();
    EXPECT_GE(book.Relay.Held(), 1) << "the earlier attempt still waited";
    book.Relay.Take(TMode::Pass);
    EXPECT_TRUE(PumpUntil([&] { return book.Conn->ConnectOK(); }, 30000)) << "the link came back by itself";
    EXPECT_TRUE(book.Read());
    EXPECT_EQ(book.Sink->CountOf(1), 2);
}
