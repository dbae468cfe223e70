// The client of the account-book service.
#include "accountbook/velm.DbxSqlSVR.Proxy.h"

#include "accountbook/DataConn.Cause.h"
#include "accountbook/DbError.h"
#include "accountbook/velm.DbxCall.h"
#include "accountbook/velm.DbxWait.h"
#include "accountbook/velm.DbxWire.h"
#include "core/uCommFunc.h"

#include <QIODevice>

#include <grpcpp/grpcpp.h>

#include <cstring>

namespace kv {

// Turns the calls of the account-book service into the program's values and exceptions. Calls of
// one answer go through DbxCall; downloads, query rows and uploads are streams whose steps wait in
// DbxWaitCall while a TDbxCallWatch guards against silence. TryOpenSqlProxy gives the session id
// that the SQL, transfer and password calls carry. A stream's failure shows only in the status of
// its Finish, which Check and RaiseDbxStatus turn into an SQL error or a lost link. The sources of
// rows and downloads keep an Ended flag, so that Finish runs once and a stream left early is
// cancelled.
QString DbxNoSessionText() {
    return QStringLiteral("服务器上的会话已失效(服务器可能已重启),请重新登录");
}

// Returns only for OK. The kind of exception matters to callers: ESqlError leaves the link usable,
// EDbxLinkError gives it up, and its SessionLost is true only for the status of an unknown
// session.
void RaiseDbxStatus(int Code, const std::string& Message, const char* Operation, const QString& Server) {
    const QString text = FromUtf8(Message);
    switch (grpc::StatusCode(Code)) {
    case grpc::StatusCode::OK:
        return;
    case DbxSqlErrorStatus:
        throw ESqlError(DbxStatementFailureText(text), 0);
    case DbxNoSessionStatus:
        throw EDbxLinkError(DbxNoSessionText(), true, Code);
    default: {
        // The server's own reason as it stands; gRPC's English after a Chinese line.
        const QString reason = FailureCausePhrase({TDataConnFailure::TOrigin::Server, Code, text});
        // A text that already opens with the reason found for it is passed on unchanged; another
        // one goes on the second line, behind the phrase for the status and the call's name.
        if (text.startsWith(reason)) throw EDbxLinkError(text, false, Code);
        const QString phrase = DbxStatusPhrase(Code, Server);
        // The three texts go in with one arg call, so a "%1" inside the server's text is not taken
        // for a place to fill.
        throw EDbxLinkError(QStringLiteral("%1\n%2: %3").arg(phrase, QLatin1String(Operation), text), false, Code);
    }
    }
}

namespace {

// An answer of the server that the wire does not allow; said in Chinese, the call named after it.
[[noreturn]] void RaiseBadAnswer(const char* operation, const char* what) {
    throw Exception(QStringLiteral("服务器的回答不完整\n%1: %2").arg(QLatin1String(operation), QLatin1String(what)));
}

void Check(const grpc::Status& status, const char* operation, const QString& server) {
    if (!status.ok()) RaiseDbxStatus(int(status.error_code()), status.error_message(), operation, server);
}

// A call of one answer (velm.DbxCall).
template <class Reply, class... Args> Reply Call(Args&&... args) {
    return DbxCall<Reply>(std::forward<Args>(args)...);
}

// Reads the next message of a stream call, waiting as a call of one answer waits; false at
// the end of the stream. A stopped read ends the stream (a message that came meanwhile is
// dropped: the call is cancelled) and raises EDbxCallStopped.
template <class Message>
bool ReadWaited(grpc::ClientReader<Message>& reader, grpc::ClientContext& context, Message& message,
                const QString& server, bool& ended) {
    bool read = false;
    const bool stopped =
        DbxWaitCall(server, TDbxCallKind::Read, [&] { read = reader.Read(&message); }, [&] { context.TryCancel(); });
    if (stopped) {
        // Set before Finish and the raise, so that the destructor of the stream's source does not
        // call Finish a second time while the exception unwinds.
        ended = true;
        reader.Finish();
        DbxCallStopped(server);
    }
    // On false ended is still unset: the caller sets it and calls Finish, whose status tells a
    // normal end from a failure.
    return read;
}

QList<Variant> FromWireList(const google::protobuf::RepeatedPtrField<dbx::Value>& values) {
    QList<Variant> list;
    list.reserve(values.size());
    for (const dbx::Value& value : values)
        list.append(FromWire(value));
    return list;
}

dbx::SqlRequest SqlRequest(const QString& session, const QString& sql) {
    dbx::SqlRequest request;
    request.set_sessioniidstr(ToUtf8(session));
    request.set_sqlstr(ToUtf8(sql));
    return request;
}

} // namespace

namespace {

// A RowBlock's bytes read as protobuf reads the messages of DbxSqlSVR.proto (RowBlock, Row,
// Value), straight into the program's values: no message of each value, no string of each
// text. A field of a number or kind that the reader does not know is passed over, as protobuf
// passes it; bytes that are no message raise.
class TWireBytes {
public:
    // Both pointers null count as at the end, so a new row reader goes straight to its first
    // message.
    TWireBytes() = default;
    // A view only: the bytes belong to someone else and must outlive it, for rows the slice in
    // TSource::Block.
    TWireBytes(const uint8_t* Begin, const uint8_t* End) : FAt(Begin), FEnd(End) {}

    bool AtEnd() const { return FAt >= FEnd; }
    // Seven bits a byte, lowest first; a set high bit says that another byte follows. The bytes AC
    // 02 give 0x2C + (2 << 7) = 300. Ten bytes are the limit: if the tenth still asks for more,
    // the loop ends and the input is refused.
    uint64_t Varint() {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (FAt >= FEnd) Malformed();
            const uint8_t byte = *FAt++;
            value |= uint64_t(byte & 0x7F) << shift;
            if (byte < 0x80) return value;
        }
        Malformed();
    }
    // Put together byte by byte from the lowest, so the result does not depend on the byte order
    // of the machine.
    uint64_t Fixed64() {
        if (FEnd - FAt < 8) Malformed();
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value |= uint64_t(FAt[i]) << (8 * i);
        FAt += 8;
        return value;
    }
    // A length-delimited field's bytes.
    TWireBytes Delimited() {
        const uint64_t size = Varint();
        // The size comes from the wire and is compared with what is left before it is added to a
        // pointer; a huge value is refused here instead of running past the end.
        if (size > uint64_t(FEnd - FAt)) Malformed();
        const TWireBytes inner(FAt, FAt + size);
        FAt += size;
        return inner;
    }
    void Skip(int WireType) {
        // The bytes of an unknown field still have to be consumed, or the next key would be read
        // from the middle of its value. Types without a case here raise.
        switch (WireType) {
        case 0:
            Varint();
            return;
        case 1:
            Fixed64();
            return;
        case 2:
            Delimited();
            return;
        case 5:
            if (FEnd - FAt < 4) Malformed();
            FAt += 4;
            return;
        default:
            Malformed();
        }
    }
    const char* Data() const { return reinterpret_cast<const char*>(FAt); }
    qsizetype Size() const { return FEnd - FAt; }

    // Names ExecuteQuerySql because only the rows of that call are read through this class.
    [[noreturn]] static void Malformed() { RaiseBadAnswer("ExecuteQuerySql", "rows that are no RowBlock"); }

private:
    const uint8_t* FAt = nullptr;
    const uint8_t* FEnd = nullptr;
};

// A field's number and wire type from its key.
struct TWireKey {
    uint64_t Number;
    int Type;
};

TWireKey KeyOf(TWireBytes& Bytes) {
    const uint64_t key = Bytes.Varint();
    // Protobuf has no field number 0. A valid example is the key 0x0A: number 1, type 2, which is
    // how a block introduces a row.
    if (key >> 3 == 0) TWireBytes::Malformed();
    return {key >> 3, int(key & 7)};
}

// The sign sits in the lowest bit, so small negative numbers stay short on the wire: 0, 1, 2, 3
// stand for 0, -1, 1, -2.
int64_t ZigZagValue(uint64_t Value) {
    return int64_t(Value >> 1) ^ -int64_t(Value & 1);
}

double DoubleOf(uint64_t Bits) {
    double value;
    // Copies the bit pattern; a pointer cast would break the language's aliasing rules and a
    // conversion would change the value.
    std::memcpy(&value, &Bits, sizeof value);
    return value;
}

// A Value's bytes as FromWire reads the message: no field is Unassigned, the last field of the
// kind's one-of stands.
Variant ValueOfWire(TWireBytes Bytes) {
    Variant value;
    while (!Bytes.AtEnd()) {
        const TWireKey key = KeyOf(Bytes);
        // Number and type make one label, which is the key again: field 2 of type 2 is 18. A known
        // number with another type matches no label and is skipped like an unknown field.
        switch (key.Number * 8 + uint64_t(key.Type)) {
        case 1 * 8 + 0: // Null
            // The value does not matter, but its bytes must be read to reach the next key.
            Bytes.Varint();
            value = Variant::Null();
            break;
        case 2 * 8 + 2: { // Text
            const TWireBytes text = Bytes.Delimited();
            // A protobuf string must be UTF-8, so other bytes raise instead of becoming a damaged
            // text.
            if (!IsUtf8({text.Data(), size_t(text.Size())})) TWireBytes::Malformed();
            value = Variant(Utf8Text(QByteArrayView(text.Data(), text.Size())));
            break;
        }
        case 3 * 8 + 0: // Int
            value = Variant(ZigZagValue(Bytes.Varint()));
            break;
        case 4 * 8 + 1: // Float
            value = Variant(DoubleOf(Bytes.Fixed64()));
            break;
        case 5 * 8 + 0: // Bool
            value = Variant(Bytes.Varint() != 0);
            break;
        case 6 * 8 + 0: // Curr
            // The integer is taken as the raw value of Currency, with no way through a double that
            // could round it.
            value = Variant(Currency::FromRaw(ZigZagValue(Bytes.Varint())));
            break;
        case 7 * 8 + 1: // DateTime
            value = Variant(TDateTime(DoubleOf(Bytes.Fixed64())));
            break;
        case 8 * 8 + 2: { // Guid
            const TWireBytes text = Bytes.Delimited();
            // Parsed from the bytes in place. Valid UTF-8 that is no GUID becomes Null; bytes that
            // are not even UTF-8 raise.
            if (auto guid = TGUID::TryParse(text.Data(), text.Size())) {
                value = Variant(*guid);
                break;
            }
            if (!IsUtf8({text.Data(), size_t(text.Size())})) TWireBytes::Malformed();
            value = Variant::Null();
            break;
        }
        default:
            Bytes.Skip(key.Type);
        }
    }
    return value;
}

} // namespace

// Holds all that one query stream needs. The order of the members matters: they are destroyed from
// the last to the first, so the reader goes before the watch and the watch before the context it
// refers to.
struct TDbxRowReader::TSource {
    QString Server;
    std::unique_ptr<grpc::ClientContext> Context;
    std::unique_ptr<TDbxCallWatch> Watch;
    std::unique_ptr<grpc::ClientReader<grpc::ByteBuffer>> Reader;
    grpc::ByteBuffer Message;
    grpc::Slice Block;  // the bytes of the block read last
    // Points into Block, so Block may be replaced only once Rows is used up, as Next does.
    TWireBytes Rows;    // what is left of them
    bool Ended = false;

    ~TSource() {
        // The rows were not read to their end. The cancel has to come first: Finish waits for the
        // call to end, which an unread stream might not do by itself.
        if (Reader && !Ended) {
            Context->TryCancel();
            Reader->Finish();
        }
    }
};

TDbxRowReader::TDbxRowReader(std::unique_ptr<TSource> Source) : FSource(std::move(Source)) {}

// Defined here, where TSource is complete, since deleting it through the unique_ptr needs the full
// type.
TDbxRowReader::~TDbxRowReader() = default;

// Gives one row a call and asks the server for another block only when the last one is used up.
// False means the end, on later calls too, and leaves Values as they were; a failure of the query
// raises from here.
bool TDbxRowReader::Next(QList<Variant>& Values) {
    TSource& s = *FSource;
    for (;;) {
        // A loop, because a block may be empty; then the next message is read at once.
        while (s.Rows.AtEnd()) {
            if (s.Ended) return false;
            if (!ReadWaited(*s.Reader, *s.Context, s.Message, s.Server, s.Ended)) {
                // Set before Check, which may raise; the destructor must then leave the finished
                // reader alone.
                s.Ended = true;
                Check(s.Reader->Finish(), "ExecuteQuerySql", s.Server);
                return false;
            }
            s.Watch->Touch();
            // Brings a message that came in several pieces into one run of bytes, since TWireBytes
            // knows just a begin and an end.
            if (!s.Message.DumpToSingleSlice(&s.Block).ok()) TWireBytes::Malformed();
            s.Message.Clear();
            s.Rows = TWireBytes(s.Block.begin(), s.Block.end());
        }
        const TWireKey key = KeyOf(s.Rows);
        // Only field 1 with a length is a row. Others are passed over, and the outer loop fetches
        // a new block if that used this one up.
        if (key.Number != 1 || key.Type != 2) {
            s.Rows.Skip(key.Type);
            continue;
        }
        TWireBytes row = s.Rows.Delimited();
        Values.clear();
        // The columns come in wire order. A row without values still returns true, with an empty
        // list, so callers must go by the result and not by the count.
        while (!row.AtEnd()) {
            const TWireKey value = KeyOf(row);
            if (value.Number == 1 && value.Type == 2)
                Values.append(ValueOfWire(row.Delimited()));
            else
                row.Skip(value.Type);
        }
        return true;
    }
}

// Built like the source of the row reader, with the same order of members and the same rule for
// Ended. Result, FileSize and Cause come from the head of the stream, set by TakeDownload before
// anyone sees the object.
struct TDbxDownload::TSource {
    QString Server;
    std::unique_ptr<grpc::ClientContext> Context;
    std::unique_ptr<TDbxCallWatch> Watch;
    std::unique_ptr<grpc::ClientReader<dbx::DownloadPart>> Reader;
    int Result = E_FAIL;
    int64_t FileSize = 0;
    QString Cause;
    bool Ended = false;

    ~TSource() {
        if (Reader && !Ended) {
            Context->TryCancel();
            Reader->Finish();
        }
    }
};

TDbxDownload::TDbxDownload(std::unique_ptr<TSource> Source) : FSource(std::move(Source)) {}

TDbxDownload::~TDbxDownload() = default;

int TDbxDownload::Result() const {
    return FSource->Result;
}

int64_t TDbxDownload::FileSize() const {
    return FSource->FileSize;
}

QString TDbxDownload::Cause() const {
    return FSource->Cause;
}

// Hands out the bytes of the next data part. A part may be empty, so the end is told by false
// alone; a stream that the server ended with a failure raises instead.
bool TDbxDownload::Read(QByteArray& Bytes) {
    TSource& s = *FSource;
    Bytes.clear();
    if (s.Ended) return false;
    dbx::DownloadPart part;
    while (ReadWaited(*s.Reader, *s.Context, part, s.Server, s.Ended)) {
        s.Watch->Touch();
        // Parts of another kind carry nothing for the caller, but they have counted for the watch
        // above.
        if (part.Part_case() != dbx::DownloadPart::kData) continue;
        Bytes = QByteArray::fromStdString(part.data());
        return true;
    }
    s.Ended = true;
    Check(s.Reader->Finish(), "Download", s.Server);
    return false;
}

// Drops the status of Finish, since a cancelled call is what the caller asked for. Afterwards Read
// answers false without raising, and a second Cancel does nothing.
void TDbxDownload::Cancel() {
    TSource& s = *FSource;
    if (s.Ended) return;
    s.Ended = true;
    s.Context->TryCancel();
    s.Reader->Finish();
}

// Waits for the head before it returns, so that a download in the caller's hands already knows its
// result, size and cause. A refusal named in the head is no exception here; the caller has to look
// at Result.
std::unique_ptr<TDbxDownload> TakeDownload(std::unique_ptr<grpc::ClientContext> Context,
                                           std::unique_ptr<grpc::ClientReader<dbx::DownloadPart>> Reader,
                                           const QString& Server) {
    auto source = std::make_unique<TDbxDownload::TSource>();
    source->Server = Server;
    // Made before the context is moved: the move hands on the pointer while the object stays in
    // place, so the watch's reference holds.
    source->Watch = std::make_unique<TDbxCallWatch>(*Context);
    source->Context = std::move(Context);
    source->Reader = std::move(Reader);
    dbx::DownloadPart head;
    if (!ReadWaited(*source->Reader, *source->Context, head, Server, source->Ended)) {
        source->Ended = true;
        Check(source->Reader->Finish(), "Download", Server);
        // Reached only when the call ended with OK and yet sent nothing, as Check raises for other
        // statuses.
        RaiseBadAnswer("Download", "the server sent no head");
    }
    // Ended is still false here, so the raise lets the source's destructor cancel the stream.
    if (head.Part_case() != dbx::DownloadPart::kHead) RaiseBadAnswer("Download", "no head first");
    source->Result = head.head().result();
    source->FileSize = head.head().filesize();
    source->Cause = FromUtf8(head.head().cause());
    return std::make_unique<TDbxDownload>(std::move(source));
}

TDbxSqlSVRProxy::TDbxSqlSVRProxy(TDbxConnectionPtr Connection) : FConnection(std::move(Connection)) {
    Q_ASSERT(FConnection);
}

// One name makes the method, the stub's call and the name in error texts, so the three cannot
// drift apart.
#define DBX_TEXT_QUERY(Name)                                                                               \
    QString TDbxSqlSVRProxy::Name() {                                                                      \
        return FromUtf8(                                                                                   \
            Call<dbx::TextReply>(FConnection, &dbx::TDbxSqlSVR::Stub::PrepareAsync##Name, dbx::Empty(), #Name).result()); \
    }
// The spellings are those of the service's calls and must stay as they are, or the stub has no
// such member.
DBX_TEXT_QUERY(Query_AcountBookTypeIIDStr)
DBX_TEXT_QUERY(Query_AcountBookIIDStr)
DBX_TEXT_QUERY(Query_AcountBook_Name)
DBX_TEXT_QUERY(Query_AcountBook_Versioin)
DBX_TEXT_QUERY(Query_AcountBook_Infomatioin)
#undef DBX_TEXT_QUERY

QList<Variant> TDbxSqlSVRProxy::Query_AcountBook_UserList() {
    return FromWireList(Call<dbx::ValuesReply>(FConnection, &dbx::TDbxSqlSVR::Stub::PrepareAsyncQuery_AcountBook_UserList,
                                               dbx::Empty(), "Query_AcountBook_UserList")
                            .result());
}

bool TDbxSqlSVRProxy::InitDb(const QString& AppName, const QString& DbName, QString* Cause) {
    dbx::InitDbRequest request;
    request.set_appname(ToUtf8(AppName));
    request.set_dbname(ToUtf8(DbName));
    const dbx::BoolReply reply =
        Call<dbx::BoolReply>(FConnection, &dbx::TDbxSqlSVR::Stub::PrepareAsyncInitDb, request, "InitDb");
    const bool served = reply.result();
    // Emptied on success, so a caller that uses its string again does not keep an old reason.
    if (Cause) *Cause = served ? QString() : FromUtf8(reply.cause());
    // Stored only once the server has taken the book, because later calls carry it in their
    // metadata. The two strings have no lock, so this must happen before other threads use the
    // connection.
    if (served) {
        FConnection->AppName = AppName;
        FConnection->DbName = DbName;
    }
    return served;
}

bool TDbxSqlSVRProxy::TryOpenSqlProxy(const QString& UserName, const QString& PassWord, QString& SessionIIDStr,
                                      const QString& OldFormPassWord, TDbxLoginNotice* Notice) {
    dbx::OpenSessionRequest request;
    request.set_username(ToUtf8(UserName));
    request.set_password(ToUtf8(PassWord));
    // The old form is sent only when it differs from the digest in more than upper and lower case;
    // otherwise it would add nothing to check.
    if (OldFormPassWord.compare(PassWord, Qt::CaseInsensitive) != 0)
        request.set_oldformpassword(ToUtf8(OldFormPassWord));
    const dbx::OpenSessionReply reply = Call<dbx::OpenSessionReply>(
        FConnection, &dbx::TDbxSqlSVR::Stub::PrepareAsyncTryOpenSqlProxy, request, "TryOpenSqlProxy");
    SessionIIDStr = FromUtf8(reply.sessioniidstr());
    // Filled for a refused login too, which is where the wait and the cause are needed.
    if (Notice) *Notice = {reply.oldformpassword(), reply.retryafterms(), FromUtf8(reply.cause())};
    // A refused login leaves the limit of the last successful one in place.
    if (reply.result()) FConnection->MaxUploadBytes = reply.maxuploadbytes();
    return reply.result();
}

namespace {

dbx::SessionRequest SessionRequest(const QString& session) {
    dbx::SessionRequest request;
    request.set_sessioniidstr(ToUtf8(session));
    return request;
}

} // namespace

TGUID TDbxSqlSVRProxy::Query_SessionUserIID(const QString& SessionIIDStr) {
    const QString text = FromUtf8(Call<dbx::TextReply>(FConnection, &dbx::TDbxSqlSVR::Stub::PrepareAsyncQuery_SessionUserIID,
                                                       SessionRequest(SessionIIDStr), "Query_SessionUserIID")
                                      .result());
    // A text that is no GUID gives GUID_NULL, so callers must test for it; a failed call still
    // raises.
    return TGUID::TryParse(text).value_or(GUID_NULL);
}

int TDbxSqlSVRProxy::ChangePassword(const QString& SessionIIDStr, const QString& OldPassWord,
                                    const QString& OldFormOldPassWord, const QString& NewPassWord, QString* Cause) {
    dbx::ChangePasswordRequest request;
    request.set_sessioniidstr(ToUtf8(SessionIIDStr));
    request.set_oldpassword(ToUtf8(OldPassWord));
    request.set_oldformoldpassword(ToUtf8(OldFormOldPassWord));
    request.set_newpassword(ToUtf8(NewPassWord));
    // Sent as a Write, the kind whose wait UploadAnnex uses once it may no longer be stopped: a
    // wait broken off could not tell whether the new password holds.
    const dbx::ResultReply reply = Call<dbx::ResultReply>(
        FConnection, &dbx::TDbxSqlSVR::Stub::PrepareAsyncChangePassword, request, "ChangePassword", TDbxCallKind::Write);
    if (Cause) *Cause = FromUtf8(reply.cause());
    return reply.result();
}

void TDbxSqlSVRProxy::CloseSession(const QString& SessionIIDStr) {
    // The answer's code is not read, but a lost link still raises, so a caller that closes while
    // cleaning up must expect that.
    Call<dbx::ResultReply>(FConnection, &dbx::TDbxSqlSVR::Stub::PrepareAsyncCloseSession, SessionRequest(SessionIIDStr),
                           "CloseSession");
}

std::unique_ptr<TDbxDownload> TDbxSqlSVRProxy::DownloadDb(const QString& SessionIIDStr) {
    dbx::TDbxSqlSVR::Stub stub(FConnection->Channel());
    auto context = std::make_unique<grpc::ClientContext>();
    // True marks a stream, which gets no deadline, since a whole book may take long; only silence
    // ends it, through the watch made in TakeDownload.
    FConnection->PrepareCall(*context, true);
    dbx::SessionRequest request;
    request.set_sessioniidstr(ToUtf8(SessionIIDStr));
    auto reader = stub.DownloadDb(context.get(), request);
    return TakeDownload(std::move(context), std::move(reader), FConnection->Address());
}

std::unique_ptr<TDbxDownload> TDbxSqlSVRProxy::DownloadAnnex(const QString& SessionIIDStr,
                                                             const QString& FileName) {
    dbx::TDbxSqlSVR::Stub stub(FConnection->Channel());
    auto context = std::make_unique<grpc::ClientContext>();
    FConnection->PrepareCall(*context, true);
    dbx::FileRequest request;
    request.set_sessioniidstr(ToUtf8(SessionIIDStr));
    request.set_filename(ToUtf8(FileName));
    auto reader = stub.DownloadAnnex(context.get(), request);
    return TakeDownload(std::move(context), std::move(reader), FConnection->Address());
}

// Sends the head, then the file from the current position of Stream in parts of at most
// DbxChunkSize, each confirmed by the server. A result may come in place of any progress and ends
// the sending. The code returned is the server's; a broken call raises.
int TDbxSqlSVRProxy::UploadAnnex(const QString& SessionIIDStr, QIODevice& Stream, int FileSize,
                                 const QString& FileName, const TDbxUploadProgress& ProgCallback, QString* Cause) {
    dbx::TDbxSqlSVR::Stub stub(FConnection->Channel());
    grpc::ClientContext context;
    FConnection->PrepareCall(context, true);
    // Declared after the context, so it is destroyed before the context it would cancel.
    TDbxCallWatch watch(context);
    const QString server = FConnection->Address();
    std::unique_ptr<grpc::ClientReaderWriter<dbx::UploadUp, dbx::UploadDown>> stream;
    // The server stores the file only after the answer to its last part's progress: until that
    // answer goes up a stop cancels the call and the server drops what came, and its share of
    // the attachments' total goes with the call. From then on the wait has no stop.
    TDbxCallKind kind = TDbxCallKind::Read;
    // Runs one blocking step of the call. It sees kind by reference, so a change further down
    // holds for the steps that follow. After a stop it cancels, ends the call and raises.
    const auto waited = [&](const std::function<void()>& step) {
        if (!DbxWaitCall(server, kind, step, [&] { context.TryCancel(); })) return;
        context.TryCancel();
        // There is no stream yet when the stop came while the call was being opened.
        if (stream) stream->Finish();
        DbxCallStopped(server, true);
    };
    bool done = false;
    const auto write = [&](const dbx::UploadUp& up) {
        waited([&] { done = stream->Write(up); });
        return done;
    };
    dbx::UploadDown down;
    const auto read = [&] {
        waited([&] { done = stream->Read(&down); });
        return done;
    };
    waited([&] { stream = stub.UploadAnnex(&context); });
    dbx::UploadUp up;
    up.mutable_head()->set_sessioniidstr(ToUtf8(SessionIIDStr));
    up.mutable_head()->set_filesize(FileSize);
    up.mutable_head()->set_filename(ToUtf8(FileName));
    // A failed write does not say why; the loop is then skipped, and the result or the status of
    // Finish gives the reason.
    bool going = write(up);
    int result = E_FAIL;
    bool answered = false;
    qint64 left = FileSize;
    const auto take = [&] {
        result = down.result();
        if (Cause) *Cause = FromUtf8(down.cause());
        answered = true;
        kind = TDbxCallKind::Write; // answered: a stop would say the outcome wrongly
    };
    // Lock-step: a part up, the server's progress down, the answer up.
    while (going && !answered) {
        // With nothing left to send the round goes straight to the read; an empty file sends no
        // data part at all.
        if (left > 0) {
            const QByteArray bytes = Stream.read(std::min<qint64>(left, DbxChunkSize));
            if (bytes.isEmpty()) throw Exception(QStringLiteral("附件文件比它的大小短，未能上传"));
            // Counts the bytes that came, not those asked for, so a short read only makes a
            // smaller part.
            left -= bytes.size();
            up.Clear();
            up.set_data(bytes.toStdString());
            // Leaves the loop without raising, because the server may have answered already; that
            // result is still read below.
            if (!write(up)) break;
        }
        if (!read()) break;
        // Only messages from the server count as life, not the parts that go up.
        watch.Touch();
        if (down.Part_case() == dbx::UploadDown::kResult) {
            take();
            break;
        }
        const bool goOn = ProgCallback ? ProgCallback(FromUtf8(down.progress())) : true;
        up.Clear();
        up.set_answer(goOn);
        // Has to be set before the answer is written, since the server may store the file as soon
        // as it gets it.
        if (left == 0 && goOn) kind = TDbxCallKind::Write;
        // After a stop nothing more goes up: the server answers and ends the call, and a part
        // sent into an ended call can end it as cancelled instead of with the answer.
        going = write(up) && goOn;
    }
    // Tells the server that nothing more comes, so that it can end its side; reading goes on after
    // this.
    waited([&] { stream->WritesDone(); });
    // Passes over progress messages still under way until the result or the end of the stream
    // comes.
    while (!answered && read())
        if (down.Part_case() == dbx::UploadDown::kResult) take();
    grpc::Status status;
    waited([&] { status = stream->Finish(); });
    // Checked before the missing result, so that a broken link is reported with its own cause. A
    // failed status raises even when a result came.
    Check(status, "UploadAnnex", server);
    if (!answered) RaiseBadAnswer("UploadAnnex", "the server sent no result");
    return result;
}

int TDbxSqlSVRProxy::Noop(const QString& SessionIIDStr) {
    dbx::SessionRequest request;
    request.set_sessioniidstr(ToUtf8(SessionIIDStr));
    return Call<dbx::ResultReply>(FConnection, &dbx::TDbxSqlSVR::Stub::PrepareAsyncNoop, request, "Noop").result();
}

int TDbxSqlSVRProxy::ExecuteBatchSql(const QString& SessionIIDStr, const QString& SqlStr, QString* Cause) {
    // Sent as a Write because the batch may change data, unlike the query calls, which name no
    // kind.
    const dbx::ResultReply reply =
        Call<dbx::ResultReply>(FConnection, &dbx::TDbxSqlSVR::Stub::PrepareAsyncExecuteBatchSql,
                               SqlRequest(SessionIIDStr, SqlStr), "ExecuteBatchSql", TDbxCallKind::Write);
    if (Cause) *Cause = FromUtf8(reply.cause());
    return reply.result();
}

std::unique_ptr<TDbxRowReader> TDbxSqlSVRProxy::ExecuteQuerySql(const QString& SessionIIDStr,
                                                                const QString& SqlStr) {
    // The stream's messages come as their bytes, which TDbxRowReader reads itself: the call is
    // made as the service's stub makes it, through the same factory, for a reader of bytes.
    static const std::string method = "/" + std::string(dbx::TDbxSqlSVR::service_full_name()) + "/ExecuteQuerySql";
    const std::shared_ptr<grpc::Channel> channel = FConnection->Channel();
    auto source = std::make_unique<TDbxRowReader::TSource>();
    source->Server = FConnection->Address();
    source->Context = std::make_unique<grpc::ClientContext>();
    // The metadata must be complete before the reader is created, because creating it starts the
    // call and sends the request.
    FConnection->PrepareCall(*source->Context, true);
    source->Watch = std::make_unique<TDbxCallWatch>(*source->Context);
    // RpcMethod keeps the pointer to the name and not a copy, which is why the name is a static
    // string.
    source->Reader.reset(grpc::internal::ClientReaderFactory<grpc::ByteBuffer>::Create(
        channel.get(), grpc::internal::RpcMethod(method.c_str(), grpc::internal::RpcMethod::SERVER_STREAMING, channel),
        source->Context.get(), SqlRequest(SessionIIDStr, SqlStr)));
    // No message has been read yet: an SQL error of the statement raises from the first Next, not
    // from here.
    return std::make_unique<TDbxRowReader>(std::move(source));
}

int TDbxSqlSVRProxy::ExecuteEffectSql(const QString& SessionIIDStr, const QString& SqlStr, int& RecordsAffected,
                                      QString* Cause) {
    dbx::EffectRequest request;
    request.set_sessioniidstr(ToUtf8(SessionIIDStr));
    request.set_sqlstr(ToUtf8(SqlStr));
    // Goes both ways: the caller's value is sent along and then replaced by the server's, whatever
    // the result code says.
    request.set_recordsaffected(RecordsAffected);
    const dbx::EffectReply reply = Call<dbx::EffectReply>(FConnection, &dbx::TDbxSqlSVR::Stub::PrepareAsyncExecuteEffectSql,
                                                          request, "ExecuteEffectSql", TDbxCallKind::Write);
    RecordsAffected = reply.recordsaffected();
    if (Cause) *Cause = FromUtf8(reply.cause());
    return reply.result();
}

// Returns no code of its own, so a failure can reach the caller only as an exception.
Variant TDbxSqlSVRProxy::ExecuteOneValueSql(const QString& SessionIIDStr, const QString& SqlStr) {
    return FromWire(Call<dbx::OneValueReply>(FConnection, &dbx::TDbxSqlSVR::Stub::PrepareAsyncExecuteOneValueSql,
                                             SqlRequest(SessionIIDStr, SqlStr), "ExecuteOneValueSql")
                        .result());
}

int TDbxSqlSVRProxy::ExecuteValueSql(const QString& SessionIIDStr, const QString& SqlStr, Variant& V,
                                     QString* Cause) {
    const dbx::ValueSqlReply reply = Call<dbx::ValueSqlReply>(
        FConnection, &dbx::TDbxSqlSVR::Stub::PrepareAsyncExecuteValueSql, SqlRequest(SessionIIDStr, SqlStr), "ExecuteValueSql");
    // Set for a failing code as well, so callers should look at the result before they use V.
    V = FromWire(reply.v());
    if (Cause) *Cause = FromUtf8(reply.cause());
    return reply.result();
}

bool TDbxSqlSVRProxy::ExecuteColArrySql(const QString& SessionIIDStr, const QString& SqlStr,
                                        QList<Variant>& VArry) {
    const dbx::ColArryReply reply =
        Call<dbx::ColArryReply>(FConnection, &dbx::TDbxSqlSVR::Stub::PrepareAsyncExecuteColArrySql,
                                SqlRequest(SessionIIDStr, SqlStr), "ExecuteColArrySql");
    // The former content is replaced even when the result is false.
    VArry = FromWireList(reply.varry());
    return reply.result();
}

} // namespace kv
