// The rule of the server's shared rooms: k holders, whatever k, leave a place for a (k+1)th who
// holds none, taken back from the most-holding; the last places go only to holders within their
// fair share; the Administrator's room stays whole and his places are never taken back.
#include "bookserver/Bookd.Rooms.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Holder i's name.
QString H(int I) {
    return QStringLiteral("h%1").arg(I);
}

// Takes a place for the holder as the room's owner does, each giver having a place to give up
// (TakenFrom: the last who gave one). False when refused.
bool Take(TRoom& Room, const QString& Holder, QString* TakenFrom = nullptr) {
    const bool fits = Room.MakeRoom(Holder, 1, false, [&](const QString& giver) {
        if (TakenFrom) *TakenFrom = giver;
        Room.Add(giver, -1);
        return true;
    });
    if (fits) Room.Add(Holder, 1);
    return fits;
}

} // namespace

// k holders each take all they may, one after the other; a (k+1)th who holds none then gets a
// place, taken from the holder who holds the most, whatever k (more holders than places too).
TEST(TBookRooms, KHoldersNeverKeepAnotherOut) {
    for (const int k : {1, 2, 3, 7, 8, 20}) {
        SCOPED_TRACE(k);
        TRoom room(10, 2, 1); // 8 places for others
        for (int i = 0; i < k; ++i)
            while (Take(room, H(i))) {}
        EXPECT_EQ(room.Others(), 8);
        int64_t most = 0;
        for (int i = 0; i < k; ++i)
            most = std::max(most, room.Held(H(i)));
        QString from;
        ASSERT_TRUE(Take(room, QStringLiteral("newcomer"), &from));
        EXPECT_EQ(room.Held(QStringLiteral("newcomer")), 1);
        EXPECT_LE(room.Others(), 8);
        if (!from.isEmpty()) {
            EXPECT_EQ(room.Held(from) + 1, most) << qPrintable(from);
        }
    }
}

// The last Floor places go to a holder within his fair share only: one above it stops short of
// them, a newcomer takes them without taking back anyone's. Beyond his share, a holder never
// takes back another's place.
TEST(TBookRooms, TheLastPlacesAreForHoldersWithinTheirShare) {
    TRoom room(20, 0, 3);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Take(room, H(0)));
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(Take(room, H(1)));
    // h0 holds his share of 20 / 2; the 3 places left are kept for holders within theirs.
    EXPECT_EQ(room.FairShare(H(0)), 10);
    EXPECT_EQ(room.Ask(H(0), 1), TRoom::TAnswer::Full);
    EXPECT_EQ(room.Ask(H(1), 1), TRoom::TAnswer::Fits);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Take(room, H(2)));
    EXPECT_EQ(room.Held(H(0)), 10);
    EXPECT_EQ(room.Held(H(1)), 7);
    // Full: h2, at his share of 6 (20 / 3), takes back none; a newcomer takes h0's.
    EXPECT_EQ(room.Ask(H(2), 4), TRoom::TAnswer::Full);
    QString from;
    ASSERT_TRUE(Take(room, H(3), &from));
    EXPECT_EQ(from, H(0));
}

// The Administrator's room stays whole whatever the others hold; beyond it he counts as the
// others do, and what he holds is never given back for another.
TEST(TBookRooms, TheAdministratorsRoomStaysWhole) {
    TRoom room(10, 3, 1);
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(Take(room, H(i)));
    EXPECT_EQ(room.Others(), 7);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(room.Ask(QStringLiteral("admin"), 1, true), TRoom::TAnswer::Fits);
        room.Add(QStringLiteral("admin"), 1, true);
    }
    // Beyond his room he takes back another's place, as one above the share.
    EXPECT_EQ(room.Ask(QStringLiteral("admin"), 1, true), TRoom::TAnswer::Full);
    for (const QString& giver : room.Givers(QStringLiteral("x")))
        EXPECT_NE(giver, QStringLiteral("admin"));
    EXPECT_EQ(room.Givers(QStringLiteral("x")).size(), 7u);
}

// The holders stay ordered as their counts change, the most-holding first; one who gives back
// all he held is forgotten.
TEST(TBookRooms, TheMostHoldingIsKeptInOrder) {
    TRoom room(100, 0, 1);
    room.Add(H(0), 5);
    room.Add(H(1), 9);
    room.Add(H(2), 7);
    EXPECT_EQ(room.Givers(QStringLiteral("x")), (std::vector<QString>{H(1), H(2), H(0)}));
    room.Add(H(1), -6);
    room.Add(H(0), 4);
    EXPECT_EQ(room.Givers(QStringLiteral("x")), (std::vector<QString>{H(0), H(2), H(1)}));
    room.Add(H(2), -7);
    EXPECT_EQ(room.Holders(), 2);
    EXPECT_EQ(room.Others(), 12);
    // A holder within his share takes back from those above it only: none is above 100 / 2.
    EXPECT_TRUE(room.Givers(H(1)).empty());
}

// A room whose places are never taken back keeps the newcomer's place in advance. k holders who
// take their places by turns stop at their share and leave a newcomer his whole share; taken one
// after the other, the first holders' larger shares still leave the last places to newcomers, a
// place each. Beyond his share a holder is refused, and the Administrator's room stays whole.
TEST(TBookRooms, WithoutTakeBackKHoldersLeaveTheNextHisPlace) {
    const auto take = [](TRoom& room, const QString& holder, bool administrator = false) {
        if (room.Ask(holder, 1, administrator) != TRoom::TAnswer::Fits) return false;
        room.Add(holder, 1, administrator);
        return true;
    };
    const struct {
        bool byTurns;
        int k;
    } rows[] = {{true, 1}, {true, 2}, {true, 3}, {true, 7}, {true, 16}, {false, 1}, {false, 2}, {false, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.byTurns ? "by turns, k " : "one after the other, k ") << row.k);
        TRoom room(40, 4, 2, TRoom::TTakeBack::No); // 36 places for others
        if (row.byTurns) {
            for (bool any = true; any;) {
                any = false;
                for (int i = 0; i < row.k; ++i)
                    any = take(room, H(i)) || any;
            }
        } else {
            for (int i = 0; i < row.k; ++i)
                while (take(room, H(i))) {}
        }
        // Each holder is refused beyond his share, which counts a newcomer beside them all.
        for (int i = 0; i < row.k; ++i) {
            EXPECT_EQ(room.Ask(H(i), 1), TRoom::TAnswer::Full) << i;
            if (row.byTurns) {
                EXPECT_EQ(room.Held(H(i)), TRoom::ShareOf(36, row.k + 1, 2)) << i;
            }
        }
        EXPECT_TRUE(room.Givers(QStringLiteral("newcomer")).empty());
        const QString newcomer = QStringLiteral("newcomer");
        if (row.byTurns) {
            while (take(room, newcomer)) {}
            EXPECT_EQ(room.Held(newcomer), TRoom::ShareOf(36, row.k + 2, 2));
        } else {
            // The last places go to those who hold none: newcomers who take all they may one
            // after the other each get one at least.
            for (int i = 0; i < 2; ++i) {
                const QString next = newcomer + QString::number(i);
                EXPECT_TRUE(take(room, next)) << i;
                while (take(room, next)) {}
            }
        }
        EXPECT_LE(room.Others(), 36);
        // The Administrator's room is whole; beyond it he stops short of the last places.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(take(room, QStringLiteral("admin"), true)) << i;
        const int64_t free = 36 - room.Others();
        EXPECT_EQ(take(room, QStringLiteral("admin"), true), free > 2);
    }
}
