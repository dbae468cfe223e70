// The server's table of streams (the design is in the header).
#include "bookserver/Bookd.StreamTable.h"

#include "bookserver/Bookd.Failures.h"

#include <algorithm>
#include <limits>

namespace kv {

namespace {

QString Megabytes(int64_t Bytes) {
    return QString::number(double(Bytes) / (1 << 20), 'f', 0);
}

QString StreamsFull(const QString& Whose, int Bound) {
    return QStringLiteral("%1同时打开的流已达其上限（%2个），本次调用未执行，请稍后再试").arg(Whose).arg(Bound);
}

QString BytesFull(const QString& Whose, int64_t Bound) {
    return QStringLiteral("%1尚未完整到达的请求已达其上限（%2 MB），本次调用未执行，请稍后再试")
        .arg(Whose, Megabytes(Bound));
}

// Whose streams or bytes a refusal names.
const QString OnConnection = QStringLiteral("本连接上");
const QString OnAddress = QStringLiteral("您的地址上尚未登录的连接");
const QString OnNobody = QStringLiteral("服务器上尚未登录的连接");
const QString OnUser = QStringLiteral("您在服务器上");
const QString OnServer = QStringLiteral("服务器上");

QString GivenUpText() {
    return QStringLiteral("调用占用的系统管理员的位置已让出，其答复已发出，服务器结束了这次调用");
}

// How long the answer of a call whose session ended may wait for its peer to take its next bytes
// (its status among them) before its stream is reset.
constexpr std::chrono::seconds EndedAnswerGrace{1};

QString EndingText() {
    return QStringLiteral(
        "本连接上的会话已结束（注销、闲置过久，或其用户已被停用、删除或改了密码），服务器结束了这次调用");
}

} // namespace

TStreamLimits TStreamLimits::Of(const TCallLimits& Calls, int ConnectionStreams, int64_t MessageBytes,
                                std::chrono::milliseconds Statement, int64_t FloorBytes) {
    TStreamLimits l;
    l.ConnectionStreams = ConnectionStreams;
    // His program's calls, twice: as many as the calls kept for him.
    l.AdministratorStreams = Calls.AdministratorCalls;
    // Strangers' streams (logins, and the first call of a program's new connection) take half
    // the server's calls, at least 128, so that many addresses together hold no user's room;
    // one address a shop's.
    l.NobodyStreams = std::max(128, Calls.ServerCalls / 2);
    l.AddressStreams = std::min(ShopStreams, l.NobodyStreams);
    // Every call of a user is a stream, and as many again may have a request not yet whole or an
    // answer not yet taken: a stream holds no thread, only its entry and its bytes (bounded
    // apart). A user's share is his calls' twice, within a quarter of the users' streams, and
    // never below a connection's.
    l.UsersStreams = 2 * Calls.ServerCalls;
    l.UserStreams = std::max(ConnectionStreams,
                             std::min(2 * Calls.UserCalls, (l.UsersStreams - l.AdministratorStreams) / 4));
    // A program's connection sends one large statement at a time (two for room); a shop's
    // programs, or one user's, rarely send one together (four for room); the server takes six,
    // the last one for the Administrator.
    l.ConnectionBytes = 2 * MessageBytes;
    l.HolderBytes = 4 * MessageBytes;
    l.ServerBytes = 6 * MessageBytes;
    l.AdministratorBytes = MessageBytes;
    l.RequestWhole = RequestWholeWithin;
    l.RequestFloorBytes = FloorBytes;
    l.RequestSilence = RequestSilentWithin;
    l.KeptWhole = KeptWholeWithin;
    l.AnswerProgress = Statement;
    return l;
}

TStreamTable::TStreamTable(const TStreamLimits& Limits)
    : FLimits(Limits),
      // A program's calls beside its login, at least, whatever the users.
      FUsersRoom(Limits.UsersStreams, Limits.AdministratorStreams, TCallLimits::ProgramCalls),
      // A login and a call beside it, at least, whatever the addresses; the Administrator's room
      // of nobody's streams is kept apart (Kept).
      FNobodyRoom(Limits.NobodyStreams - Limits.AdministratorStreams, 0, 2),
      FBytesRoom(Limits.ServerBytes, Limits.AdministratorBytes, Limits.AdministratorBytes) {
    Q_ASSERT(Limits.ConnectionStreams > 0 && Limits.UserStreams > 0);
    Q_ASSERT(Limits.AdministratorStreams >= 0 && Limits.AdministratorStreams < Limits.AddressStreams &&
             Limits.AddressStreams <= Limits.NobodyStreams && Limits.AdministratorStreams < Limits.UsersStreams);
    Q_ASSERT(Limits.AdministratorBytes >= 0 && Limits.AdministratorBytes < Limits.ServerBytes);
    Q_ASSERT(Limits.RequestFloorBytes >= 0);
}

TStreamTable::~TStreamTable() {
    // Every stream was ended: once the server's connections are closed and its work has
    // ended, a stream still counted is one whose End never came.
    Q_ASSERT(FNobody.Streams == 0 && FUsersStreams == 0 && FBytes == 0);
}

TStreamTable::TStream* TStreamTable::Find(TStreamId Id, TConnection** Connection) {
    const auto c = FConnections.find(Id.Connection);
    TStream* s = nullptr;
    if (c != FConnections.end()) {
        const auto found = c->second.Streams.find(Id.Stream);
        if (found != c->second.Streams.end()) s = &found->second;
        if (Connection) *Connection = &c->second;
    }
    Q_ASSERT(s); // a stream of the table: begun and not yet ended
    return s;
}

TStreamTable::THolder& TStreamTable::HolderOf(const TConnection& C) {
    return C.User.isEmpty() ? FAddresses[C.Group] : FUsers[C.User];
}

void TStreamTable::Move(TConnection& C, int Streams, int Kept, int64_t Bytes) {
    if (C.User.isEmpty()) {
        FNobody.Streams += Streams;
        FNobody.Kept += Kept;
        FNobody.Bytes += Bytes;
        FNobodyRoom.Add(HolderKey(C), Streams - Kept);
    } else {
        FUsersStreams += Streams;
        FUsersRoom.Add(C.User, Streams, C.Administrator);
    }
    FBytesRoom.Add(HolderKey(C), Bytes, C.Administrator);
    auto& holders = C.User.isEmpty() ? FAddresses : FUsers;
    const QString& key = C.User.isEmpty() ? C.Group : C.User;
    THolder& h = holders[key];
    h.Streams += Streams;
    h.Kept += Kept;
    h.Bytes += Bytes;
    if (h.Streams == 0 && h.Bytes == 0) holders.erase(key);
    C.Held += Bytes;
    FBytes += Bytes;
}

void TStreamTable::ForgetIfDone(TConnectionId Id) {
    const auto c = FConnections.find(Id);
    if (c != FConnections.end() && c->second.Closed && c->second.Streams.empty()) FConnections.erase(c);
}

QString TStreamTable::HolderKey(const TConnection& C) {
    // An address's key cannot be a user's: a user's key is never empty before its book's name.
    return C.User.isEmpty() ? QLatin1Char('@') + C.Group : C.User;
}

bool TStreamTable::MakeRoom(TRoom& Room, const QString& Holder, int64_t Amount, bool Administrator, bool Bytes,
                            TTime Now) {
    return Room.MakeRoom(Holder, Amount, Administrator, [&](const QString& giver) { return TakeBack(giver, Bytes, Now); });
}

TStreamTable::TTime TStreamTable::FloorPassed(TTime Since, int64_t Bytes) const {
    // The first whole millisecond from Since by which the floor brings more than Bytes.
    if (FLimits.RequestFloorBytes <= 0) return TTime::max();
    const int64_t ms = (1000 * (Bytes + 1) + FLimits.RequestFloorBytes - 1) / FLimits.RequestFloorBytes;
    return Since + std::chrono::milliseconds(ms);
}

void TStreamTable::Moved(TConnection& C, int64_t Bytes, TTime Now) {
    C.Moved += Bytes;
    C.LastMoved = std::max(C.LastMoved, Now);
    if (FLimits.RequestWhole.count() > 0 && Now - C.StepStart >= FLimits.RequestWhole) {
        const auto passed = (Now - C.StepStart) / FLimits.RequestWhole;
        C.LastStepMoved = passed == 1 ? C.StepMoved : 0;
        C.StepMoved = 0;
        C.StepStart += passed * FLimits.RequestWhole;
    }
    C.StepMoved += Bytes;
}

TStreamTable::TTime TStreamTable::TakenBackFrom(const TStream& S, bool Bytes) const {
    constexpr TTime never = TTime::max();
    if (S.Closed || S.Reported || S.Kept || !S.GaveWay.isEmpty()) return never;
    const TTime kept = S.Begun + FLimits.KeptWhole;
    if (!S.Whole) {
        // A request that sent nothing for BehindPaceAfter, or came slower than the floor since its headers.
        if (Bytes && S.Held <= 0) return never;
        return std::max(kept, std::min(S.LastByte + TStreamLimits::BehindPaceAfter, FloorPassed(S.Begun, S.Received)));
    }
    // A whole answer handed to the session (the call has ended) that its peer leaves, or takes a
    // byte now and then.
    if (Bytes || !S.Finished) return never;
    const TTime slow = std::max(S.FinishedAt + FLimits.KeptWhole, FloorPassed(S.FinishedAt, S.SentSinceFinished));
    return std::max(kept, std::min(S.AnswerSince + FLimits.KeptWhole, slow));
}

TStreamTable::TTime TStreamTable::IdleSince(const TStream& S, bool Bytes, TTime Now) const {
    if (Now < TakenBackFrom(S, Bytes)) return TTime::max();
    return S.Whole ? S.AnswerSince : S.LastByte;
}

bool TStreamTable::TakeBack(const QString& Holder, bool Bytes, TTime Now) {
    TConnection* idlest = nullptr;
    TStream* its = nullptr;
    TTime since = TTime::max();
    for (auto& [id, c] : FConnections) {
        if (c.Administrator || HolderKey(c) != Holder) continue;
        for (auto& [stream, s] : c.Streams)
            if (const TTime t = IdleSince(s, Bytes, Now); t < since) {
                since = t;
                idlest = &c;
                its = &s;
            }
    }
    if (!its) return false;
    GiveUp(*idlest, *its, Bytes ? QStringLiteral("服务器上尚未完整到达的请求已满，本请求到达得慢于其速度，让位给了持有较少的用户，"
                                          "服务器结束了这次调用")
                         : QStringLiteral("服务器上同时打开的流已满，本次调用的答复未被其程序取走，让位给了持有较少的用户，"
                                          "服务器结束了这次调用"));
    return true;
}

bool TStreamTable::TakeBackKept(TConnectionId Taker, const QString& Group) {
    TConnection* giver = nullptr;
    TStream* its = nullptr;
    int givenRank = 0, most = 0;
    TTime since = TTime::max();
    for (auto& [id, c] : FConnections) {
        if (id == Taker || !c.User.isEmpty() || (!Group.isEmpty() && c.Group != Group)) continue;
        int holds = 0;
        for (const auto& [stream, s] : c.Streams)
            holds += s.GaveWay.isEmpty();
        for (auto& [stream, s] : c.Streams) {
            if (!s.Kept || s.Closed || s.Reported || !s.GaveWay.isEmpty()) continue;
            // A call that runs keeps its place; a request not yet whole goes first, then an answer
            // handed whose stream is open (his program takes the short answers of its first calls
            // at once, and its requests come whole).
            if (s.Whole && !s.Finished) continue;
            const int rank = s.Whole ? 0 : 1;
            const TTime idle = s.Whole ? s.FinishedAt : s.LastByte;
            // Before the one found: of a higher rank, then holding more, then waiting longer.
            const bool before = !its || rank > givenRank ||
                                (rank == givenRank && (holds > most || (holds == most && idle < since)));
            if (!before) continue;
            givenRank = rank;
            most = holds;
            since = idle;
            giver = &c;
            its = &s;
        }
    }
    if (!its) return false;
    giver->KeptGaveWay = true;
    GiveUp(*giver, *its,
           QStringLiteral("服务器为系统管理员留的位置已满，本次调用的请求未完整到达或其答复未被其程序取走，"
                          "让位给了其地址上尚未占用的连接，服务器结束了这次调用"));
    return true;
}

void TStreamTable::GiveUp(TConnection& C, TStream& S, const QString& Why) {
    Q_ASSERT(S.GaveWay.isEmpty() && !Why.isEmpty());
    Move(C, -1, -int(S.Kept), -S.Held);
    S.Kept = false;
    S.UntilChecked = false;
    S.GaveWay = Why;
}

TConnectionId TStreamTable::Open(const QString& Group, TBeforeLogin Before, std::function<void()> Wake) {
    std::lock_guard lock(FLock);
    const TConnectionId id = ++FLast;
    TConnection& conn = FConnections[id];
    conn.Group = Group;
    conn.Before = Before;
    conn.Wake = std::move(Wake);
    ++FLive;
    return id;
}

void TStreamTable::Close(TConnectionId Connection) {
    std::lock_guard lock(FLock);
    const auto c = FConnections.find(Connection);
    Q_ASSERT(c != FConnections.end() && !c->second.Closed); // closed once
    if (c == FConnections.end() || c->second.Closed) return;
    TConnection& conn = c->second;
    conn.Closed = true;
    --FLive;
    for (auto& [id, s] : conn.Streams)
        s.Closed = true;
    ForgetIfDone(Connection);
}

bool TStreamTable::Adopt(TConnectionId Connection, const QString& User, bool Administrator,
                         const QString& Session, QString& Refusal) {
    Q_ASSERT(!User.isEmpty());
    std::lock_guard lock(FLock);
    const auto c = FConnections.find(Connection);
    Q_ASSERT(c != FConnections.end());
    if (c == FConnections.end()) return false;
    TConnection& conn = c->second;
    if (conn.User == User && conn.Administrator == Administrator) {
        conn.Session = Session;
        conn.Left = false;
        return true;
    }
    // Its streams counted now (not those whose places were taken back): they move to him whole
    // or not at all.
    int streams = 0;
    int kept = 0;
    for (const auto& [id, s] : conn.Streams) {
        streams += s.GaveWay.isEmpty();
        kept += s.Kept && s.GaveWay.isEmpty();
    }
    const int64_t bytes = conn.Held;
    const auto u = FUsers.find(User);
    const THolder his = u == FUsers.end() ? THolder() : u->second;
    if (his.Streams + streams > FLimits.UserStreams) {
        Refusal = StreamsFull(OnUser, FLimits.UserStreams);
        return false;
    }
    if (his.Bytes + bytes > FLimits.HolderBytes) {
        Refusal = BytesFull(OnUser, FLimits.HolderBytes);
        return false;
    }
    // They leave their holder first, then come to him as the users' room's rule lets them (his
    // own are no givers for him); else they go back.
    const QString was = conn.User;
    const bool wasAdministrator = conn.Administrator;
    Move(conn, -streams, -kept, -bytes);
    conn.User = User;
    conn.Administrator = Administrator;
    if (!MakeRoom(FUsersRoom, User, streams, Administrator, false, FLatest)) {
        conn.User = was;
        conn.Administrator = wasAdministrator;
        Move(conn, streams, kept, bytes);
        Refusal = StreamsFull(OnServer, FLimits.UsersStreams - (Administrator ? 0 : FLimits.AdministratorStreams));
        return false;
    }
    conn.Session = Session;
    conn.Left = false;
    for (auto& [id, s] : conn.Streams) {
        s.Kept = false;
        s.UntilChecked = false;
    }
    Move(conn, streams, 0, bytes);
    return true;
}

void TStreamTable::SessionEnded(const QString& Session) {
    if (Session.isEmpty()) return;
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(FLock);
        for (auto& [id, conn] : FConnections) {
            if (conn.User.isEmpty() || conn.Session != Session) continue;
            // Its calls' places are taken back now: they count no more. A stream whose request
            // has not yet shown whose it is (a login again, say) is nobody's from now, as its
            // connection is.
            std::vector<TStream*> unnamed;
            for (auto& [stream, s] : conn.Streams) {
                if (!s.GaveWay.isEmpty()) continue;
                if (s.Named) {
                    GiveUp(conn, s, EndingText());
                    s.SessionEnded = true;
                } else {
                    Move(conn, -1, -int(s.Kept), -s.Held);
                    unnamed.push_back(&s);
                }
            }
            conn.User.clear();
            conn.Administrator = false;
            conn.Session.clear();
            conn.Left = true;
            // Each where nobody's rooms have room for it; else it counts no more and ends.
            for (TStream* s : unnamed) {
                const auto a = FAddresses.find(conn.Group);
                const THolder address = a == FAddresses.end() ? THolder() : a->second;
                const int kept = FLimits.AdministratorStreams;
                if (!s->Kept && address.Streams - address.Kept + 1 <= FLimits.AddressStreams - kept &&
                    address.Bytes + s->Held <= FLimits.HolderBytes &&
                    FNobodyRoom.Ask(HolderKey(conn), 1) == TRoom::TAnswer::Fits) {
                    Move(conn, 1, 0, s->Held);
                } else {
                    s->Kept = false;
                    s->UntilChecked = false;
                    s->GaveWay = EndingText();
                    s->SessionEnded = true;
                }
            }
            // Its loop tells the front where it stands now, and ends its streams.
            if (conn.Wake && !conn.Closed) wakes.push_back(conn.Wake);
        }
    }
    for (const auto& wake : wakes)
        wake();
}

bool TStreamTable::Begin(TStreamId Id, TTime Now, QString& Refusal) {
    std::lock_guard lock(FLock);
    const auto c = FConnections.find(Id.Connection);
    Q_ASSERT(c != FConnections.end() && !c->second.Closed && !c->second.Streams.contains(Id.Stream));
    if (c == FConnections.end() || c->second.Streams.contains(Id.Stream)) return false;
    TConnection& conn = c->second;
    FLatest = std::max(FLatest, Now);
    if (int(conn.Streams.size()) + 1 > FLimits.ConnectionStreams) {
        Refusal = StreamsFull(OnConnection, FLimits.ConnectionStreams);
        return false;
    }
    TStream stream;
    stream.Begun = stream.LastByte = Now;
    const int kept = FLimits.AdministratorStreams;
    if (conn.User.isEmpty()) {
        const auto a = FAddresses.find(conn.Group);
        const THolder address = a == FAddresses.end() ? THolder() : a->second;
        const bool addressRoom = address.Streams - address.Kept + 1 <= FLimits.AddressStreams - kept;
        const bool nobodyRoom = addressRoom && MakeRoom(FNobodyRoom, HolderKey(conn), 1, false, false, Now);
        if (!addressRoom || !nobodyRoom) {
            // The Administrator's room, until the request is whole and shows whose it is: of a
            // connection of his address one place at a time before it names a session; any stream
            // while the server knows none of his addresses (Named keeps a login in his name alone).
            // (A stream closed on the wire is done for its peer, though its work may not have
            // let it go yet.)
            int keptOfIt = 0;
            for (const auto& [id, s] : conn.Streams)
                keptOfIt += s.Kept && !s.Closed;
            const bool his = !conn.KeptGaveWay &&
                             (conn.Before == TBeforeLogin::HisLogin ||
                              (conn.Before == TBeforeLogin::HisAddress && !conn.NamedSession && keptOfIt == 0));
            // Full: a connection that holds none there takes a place of another that does (2. above),
            // of its address's while the address's room is full, else of any.
            const auto addressFull = [&] {
                const auto at = FAddresses.find(conn.Group);
                return (at == FAddresses.end() ? 0 : at->second.Kept) + 1 > kept;
            };
            const auto roomFull = [&] { return addressFull() || FNobody.Kept + 1 > kept; };
            while (his && keptOfIt == 0 && roomFull() &&
                   TakeBackKept(Id.Connection, addressFull() ? conn.Group : QString())) {
            }
            if (!his || roomFull()) {
                Refusal = addressRoom ? StreamsFull(OnNobody, FLimits.NobodyStreams - kept)
                                      : StreamsFull(OnAddress, FLimits.AddressStreams - kept);
                return false;
            }
            stream.Kept = true;
        }
    } else {
        const auto u = FUsers.find(conn.User);
        if ((u == FUsers.end() ? 0 : u->second.Streams) + 1 > FLimits.UserStreams) {
            Refusal = StreamsFull(OnUser, FLimits.UserStreams);
            return false;
        }
        if (!MakeRoom(FUsersRoom, conn.User, 1, conn.Administrator, false, Now)) {
            Refusal = StreamsFull(OnServer, FLimits.UsersStreams - (conn.Administrator ? 0 : kept));
            return false;
        }
    }
    const bool inKept = stream.Kept;
    if (conn.Streams.empty()) {
        conn.HoldingSince = conn.LastMoved = conn.StepStart = Now;
        conn.Moved = conn.StepMoved = 0;
        conn.LastStepMoved = -1;
    }
    conn.Streams.emplace(Id.Stream, stream);
    Move(conn, 1, inKept, 0);
    return true;
}

bool TStreamTable::Named(TStreamId Id, TClaim Claim, QString& Refusal) {
    std::lock_guard lock(FLock);
    TConnection* conn = nullptr;
    TStream* s = Find(Id, &conn);
    if (!s) return false;
    s->Named = true;
    if (Claim == TClaim::Session || Claim == TClaim::His) conn->NamedSession = true;
    if (!s->Kept) return true;
    // Of his address: the calls before the first that names a session, his login and his
    // session; else his login alone, which keeps the place only until its password is checked.
    const bool his = Claim == TClaim::His || Claim == TClaim::HisLogin ||
                     (conn->Before == TBeforeLogin::HisAddress && Claim == TClaim::Nobody);
    if (his) {
        s->UntilChecked = conn->Before != TBeforeLogin::HisAddress && Claim == TClaim::HisLogin;
        return true;
    }
    const THolder& address = FAddresses[conn->Group];
    const int kept = FLimits.AdministratorStreams;
    Refusal = address.Streams - address.Kept >= FLimits.AddressStreams - kept
                  ? StreamsFull(OnAddress, FLimits.AddressStreams - kept)
                  : StreamsFull(OnNobody, FLimits.NobodyStreams - kept);
    // Its place is given up now: the refusal's answer waits for no room of his.
    GiveUp(*conn, *s, GivenUpText());
    return false;
}

void TStreamTable::LeaveRoom(TStreamId Id) {
    std::lock_guard lock(FLock);
    TConnection* conn = nullptr;
    TStream* s = Find(Id, &conn);
    if (s && s->Kept && s->GaveWay.isEmpty()) GiveUp(*conn, *s, GivenUpText());
}

void TStreamTable::Whole(TStreamId Id) {
    std::lock_guard lock(FLock);
    if (TStream* s = Find(Id)) s->Whole = true;
}

void TStreamTable::Received(TStreamId Id, int64_t Bytes, TTime Now) {
    std::lock_guard lock(FLock);
    TConnection* c = nullptr;
    TStream* s = Find(Id, &c);
    if (!s || Bytes <= 0) return;
    Moved(*c, Bytes, Now);
    s->Received += Bytes;
    s->LastByte = std::max(s->LastByte, Now);
    // The steps whose bytes the recent floor no longer needs go: those it needs came after
    // Received - RecentBytes.
    std::vector<TMark>& marks = s->Marks;
    if (marks.empty() || s->LastByte - marks.back().Start >= RecentStep())
        marks.push_back(TMark{s->LastByte, s->LastByte, s->Received});
    marks.back().Last = s->LastByte;
    marks.back().Received = s->Received;
    const int64_t before = s->Received - RecentBytes();
    size_t gone = 0;
    while (gone + 1 < marks.size() && (marks[gone].Received <= before || marks.size() - gone > MostMarks))
        ++gone;
    marks.erase(marks.begin(), marks.begin() + ptrdiff_t(gone));
    FLatest = std::max(FLatest, Now);
}

QString TStreamTable::BytesBeyond(TConnection& C, int64_t Bytes, bool Take) {
    const THolder& holder = HolderOf(C);
    const int64_t kept = C.Administrator ? 0 : FLimits.AdministratorBytes;
    if (C.Held + Bytes > FLimits.ConnectionBytes) return BytesFull(OnConnection, FLimits.ConnectionBytes);
    if (holder.Bytes + Bytes > FLimits.HolderBytes)
        return BytesFull(C.User.isEmpty() ? OnAddress : OnUser, FLimits.HolderBytes);
    // Bytes come after their DATA's Received: its time is the latest passed in.
    const bool fits = Take ? MakeRoom(FBytesRoom, HolderKey(C), Bytes, C.Administrator, true, FLatest)
                           : FBytesRoom.Ask(HolderKey(C), Bytes, C.Administrator) != TRoom::TAnswer::Full;
    return fits ? QString() : BytesFull(OnServer, FLimits.ServerBytes - kept);
}

bool TStreamTable::Admit(TStreamId Id, int64_t Announced, QString& Refusal) {
    return TakeBytes(Id, Announced, false, Refusal);
}

bool TStreamTable::Hold(TStreamId Id, int64_t Bytes, QString& Refusal) {
    return TakeBytes(Id, Bytes, true, Refusal);
}

bool TStreamTable::TakeBytes(TStreamId Id, int64_t Bytes, bool Take, QString& Refusal) {
    Q_ASSERT(Bytes >= 0);
    std::lock_guard lock(FLock);
    TConnection* conn = nullptr;
    TStream* s = Find(Id, &conn);
    if (!s) return false;
    Refusal = s->GaveWay.isEmpty() ? BytesBeyond(*conn, Bytes, Take) : s->GaveWay;
    if (!Refusal.isEmpty()) return false;
    if (Take) {
        s->Held += Bytes;
        Move(*conn, 0, 0, Bytes);
    }
    return true;
}

void TStreamTable::LetGo(TStreamId Id, int64_t Bytes) {
    std::lock_guard lock(FLock);
    TConnection* conn = nullptr;
    TStream* s = Find(Id, &conn);
    Q_ASSERT(!s || (Bytes >= 0 && Bytes <= s->Held));
    if (!s) return;
    Bytes = std::clamp<int64_t>(Bytes, 0, s->Held);
    s->Held -= Bytes;
    if (s->GaveWay.isEmpty()) Move(*conn, 0, 0, -Bytes); // else they count no more
}

void TStreamTable::AnswerQueued(TStreamId Id, int64_t Bytes, TTime Now) {
    std::lock_guard lock(FLock);
    TStream* s = Find(Id);
    if (!s || Bytes <= 0) return;
    // The peer had taken all there was: its wait starts now.
    if (s->Queued == 0 && !s->Finished) s->AnswerSince = Now;
    s->Queued += Bytes;
}

void TStreamTable::AnswerSent(TStreamId Id, int64_t Bytes, TTime Now) {
    std::lock_guard lock(FLock);
    TConnection* c = nullptr;
    TStream* s = Find(Id, &c);
    if (!s || Bytes <= 0) return;
    Moved(*c, Bytes, Now);
    s->Queued = std::max<int64_t>(0, s->Queued - Bytes);
    s->AnswerSince = Now;
    if (s->Finished) s->SentSinceFinished += Bytes;
}

void TStreamTable::AnswerFinished(TStreamId Id, TTime Now) {
    std::lock_guard lock(FLock);
    TStream* s = Find(Id);
    if (!s || s->Finished) return;
    if (s->Queued == 0) s->AnswerSince = Now;
    s->Finished = true;
    s->FinishedAt = Now;
}

void TStreamTable::Closed(TStreamId Id) {
    std::lock_guard lock(FLock);
    if (TStream* s = Find(Id)) s->Closed = true;
}

void TStreamTable::End(TStreamId Id) {
    std::lock_guard lock(FLock);
    TConnection* conn = nullptr;
    TStream* s = Find(Id, &conn); // ended once: a second End finds none
    if (!s) return;
    if (s->GaveWay.isEmpty()) Move(*conn, -1, -int(s->Kept), -s->Held);
    conn->Streams.erase(Id.Stream);
    ForgetIfDone(Id.Connection);
}

QString TStreamTable::Cause(const TStream& S, TTime Now) const {
    if (Now < DueAt(S)) return {};
    if (!S.GaveWay.isEmpty()) return S.GaveWay;
    // The request's clocks first: an answer may wait for a request that never came whole.
    if (Now >= KeptDueAt(S))
        return QStringLiteral("请求（或其首条消息）未在%1秒内完整到达，服务器结束了这次调用").arg(Seconds(FLimits.KeptWhole));
    if (Now >= FloorDueAt(S))
        return QStringLiteral("请求在其头部之后%1秒内未完整到达，且其字节到达得慢于每秒%2 KB，服务器结束了这次调用")
            .arg(Seconds(FLimits.RequestWhole))
            .arg(double(FLimits.RequestFloorBytes) / 1024);
    if (Now >= RecentDueAt(S))
        return QStringLiteral("请求在最近%1秒内送来的字节少于%2 KB（每秒%3 KB），服务器结束了这次调用")
            .arg(Seconds(FLimits.RequestWhole))
            .arg(double(RecentBytes()) / 1024)
            .arg(double(FLimits.RequestFloorBytes) / 1024);
    if (Now >= SilenceDueAt(S))
        return QStringLiteral("请求在%1秒内没有送来其余的字节，服务器结束了这次调用").arg(Seconds(FLimits.RequestSilence));
    return QStringLiteral("调用的答复%1秒内未被其程序取走任何字节，服务器结束了这次调用").arg(Seconds(FLimits.AnswerProgress));
}

TStreamTable::TTime TStreamTable::RequestDueAt(const TStream& S) const {
    return std::min({FloorDueAt(S), RecentDueAt(S), SilenceDueAt(S)});
}

TStreamTable::TTime TStreamTable::RecentDueAt(const TStream& S) const {
    if (S.Whole || FLimits.RequestFloorBytes <= 0) return TTime::max();
    // Each RequestWhole after the first brings RecentBytes: due RequestWhole after the byte past
    // Received - RecentBytes came (taken at the last byte of its step, in the peer's favour).
    const TTime first = S.Begun + TTime::duration(FLimits.RequestWhole);
    const int64_t before = S.Received - RecentBytes();
    for (const TMark& m : S.Marks)
        if (m.Received > before) return std::max(first, m.Last + TTime::duration(FLimits.RequestWhole));
    return first;
}

TStreamTable::TTime TStreamTable::SilenceDueAt(const TStream& S) const {
    if (S.Whole || FLimits.RequestSilence.count() <= 0) return TTime::max();
    return S.LastByte + TTime::duration(FLimits.RequestSilence);
}

TStreamTable::TTime TStreamTable::FloorDueAt(const TStream& S) const {
    if (S.Whole) return TTime::max();
    // At the floor, the bytes received so far last Received / Floor seconds from the headers;
    // a request at it goes on, one a nanosecond behind ends.
    TTime::duration need{};
    if (FLimits.RequestFloorBytes > 0) {
        const int64_t seconds = S.Received / FLimits.RequestFloorBytes;
        constexpr int64_t Never = int64_t(1) << 32;
        if (seconds >= Never) return TTime::max();
        need = std::chrono::seconds(seconds) +
               std::chrono::nanoseconds((S.Received % FLimits.RequestFloorBytes) * 1000000000 /
                                        FLimits.RequestFloorBytes) +
               std::chrono::nanoseconds(1);
    }
    return S.Begun + std::max<TTime::duration>(FLimits.RequestWhole, need);
}

TStreamTable::TTime TStreamTable::KeptDueAt(const TStream& S) const {
    if (!S.Kept || (S.Named && !S.UntilChecked)) return TTime::max();
    return S.Begun + TTime::duration(FLimits.KeptWhole);
}

TStreamTable::TTime TStreamTable::AnswerDueAt(const TStream& S) const {
    if (S.Queued == 0 && !S.Finished) return TTime::max();
    return S.AnswerSince + TTime::duration(FLimits.AnswerProgress);
}

TStreamTable::TTime TStreamTable::DueAt(const TStream& S) const {
    if (S.Closed || S.Reported) return TTime::max();
    // A place taken back: a call under way answers first, its status telling its program why
    // (that of a session that ended while its peer takes its bytes, and a second after).
    if (!S.GaveWay.isEmpty())
        return !S.Whole       ? TTime::min()
               : !S.Finished  ? TTime::max()
               : S.SessionEnded ? S.AnswerSince + EndedAnswerGrace
                                : TTime::min();
    return std::min({RequestDueAt(S), KeptDueAt(S), AnswerDueAt(S)});
}

void TStreamTable::Collect(TConnectionId Id, TConnection& C, TTime Now, std::vector<TDue>& Due) {
    for (auto& [stream, s] : C.Streams) {
        QString cause = Cause(s, Now);
        if (cause.isEmpty()) continue;
        s.Reported = true;
        Due.push_back(TDue{TStreamId{Id, stream}, std::move(cause)});
    }
}

std::vector<TStreamTable::TDue> TStreamTable::Due(TTime Now) {
    std::lock_guard lock(FLock);
    std::vector<TDue> due;
    for (auto& [id, c] : FConnections)
        Collect(id, c, Now, due);
    return due;
}

std::vector<TStreamTable::TDue> TStreamTable::Due(TConnectionId Connection, TTime Now) {
    std::lock_guard lock(FLock);
    std::vector<TDue> due;
    if (const auto c = FConnections.find(Connection); c != FConnections.end()) Collect(Connection, c->second, Now, due);
    return due;
}

TStreamTable::TTime TStreamTable::NextDue() const {
    std::lock_guard lock(FLock);
    TTime next = TTime::max();
    for (const auto& [id, c] : FConnections)
        for (const auto& [stream, s] : c.Streams)
            next = std::min(next, DueAt(s));
    return next;
}

TStreamTable::TTime TStreamTable::NextDue(TConnectionId Connection) const {
    std::lock_guard lock(FLock);
    TTime next = TTime::max();
    if (const auto c = FConnections.find(Connection); c != FConnections.end())
        for (const auto& [stream, s] : c->second.Streams)
            next = std::min(next, DueAt(s));
    return next;
}

TStreamTable::TCounts TStreamTable::OfConnection(TConnectionId Connection) const {
    std::lock_guard lock(FLock);
    TCounts counts;
    if (const auto c = FConnections.find(Connection); c != FConnections.end()) {
        counts.Streams = int(c->second.Streams.size());
        counts.Bytes = c->second.Held;
        counts.Connections = c->second.Closed ? 0 : 1;
    }
    return counts;
}

int TStreamTable::LiveConnections(QString TConnection::*Field, const QString& Key) const {
    int live = 0;
    for (const auto& [id, c] : FConnections)
        live += !c.Closed && c.*Field == Key;
    return live;
}

TStreamTable::TCounts TStreamTable::Counted(const std::map<QString, THolder>& Holders, QString TConnection::*Field,
                                            const QString& Key) const {
    std::lock_guard lock(FLock);
    TCounts counts;
    if (const auto h = Holders.find(Key); h != Holders.end()) {
        counts.Streams = h->second.Streams;
        counts.Bytes = h->second.Bytes;
    }
    counts.Connections = LiveConnections(Field, Key);
    return counts;
}

TStreamTable::TCounts TStreamTable::OfAddress(const QString& Group) const {
    return Counted(FAddresses, &TConnection::Group, Group);
}

TStreamTable::TCounts TStreamTable::OfUser(const QString& User) const {
    return Counted(FUsers, &TConnection::User, User);
}

TStreamTable::TCounts TStreamTable::OfServer() const {
    std::lock_guard lock(FLock);
    return TCounts{FNobody.Streams + FUsersStreams, FBytes, FLive};
}

TConnectionStanding TStreamTable::Standing(TConnectionId Connection) const {
    std::lock_guard lock(FLock);
    TConnectionStanding standing;
    const auto c = FConnections.find(Connection);
    if (c == FConnections.end()) return standing;
    const TConnection& conn = c->second;
    standing.Streams = int(conn.Streams.size());
    standing.HasUser = !conn.User.isEmpty();
    standing.Administrator = conn.Administrator;
    standing.User = conn.User;
    standing.Left = conn.Left;
    // Its streams together, as one peer's: behind their pace once, since the connection began to
    // hold them without a pause, the bytes of their requests and answers came slower than the
    // floor, or none for BehindPaceAfter (a peer that begins a stream again and again takes no
    // new time); never while a call of it runs or it holds the Administrator's room. A stream
    // given up or due ends anyway.
    for (const auto& [id, s] : conn.Streams)
        if (s.GaveWay.isEmpty() && !s.Reported && (s.Closed || s.Kept || (s.Whole && !s.Finished))) return standing;
    if (conn.Streams.empty()) return standing;
    // Behind in the last whole step (a fast start buys no time), or at the end of this one if no
    // more comes.
    TTime recent = TTime::max();
    if (FLimits.RequestWhole.count() > 0 && conn.LastStepMoved >= 0 && conn.LastStepMoved < RecentBytes())
        recent = conn.StepStart;
    else if (FLimits.RequestWhole.count() > 0 && conn.StepMoved < RecentBytes())
        recent = conn.StepStart + FLimits.RequestWhole;
    standing.GivesWayFrom =
        std::max(conn.HoldingSince + FLimits.KeptWhole,
                 std::min({conn.LastMoved + TStreamLimits::BehindPaceAfter, FloorPassed(conn.HoldingSince, conn.Moved), recent}));
    return standing;
}

int TStreamTable::NobodyStreams() const {
    std::lock_guard lock(FLock);
    return FNobody.Streams;
}

int TStreamTable::UsersStreams() const {
    std::lock_guard lock(FLock);
    return FUsersStreams;
}

} // namespace kv
