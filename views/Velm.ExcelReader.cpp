// Workbook readers: Office Open XML through QuaZip, BIFF through the reader program,
// SpreadsheetML and CSV by our own parsers over Qt's XML stream reader and text decoders.
#include "views/Velm.ExcelReader.h"

#include "core/DateTime.h"
#include "core/velm.ProgressWorker.h"
#include "views/Velm.XlsPipe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QStringDecoder>
#include <QScopeGuard>
#include <QSet>
#include <QXmlStreamReader>

#include <quazip.h>
#include <quazipfile.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

extern char** environ;

namespace kv {

namespace {

const Variant NullValue{Variant::NullTag{}};
const QString SsNamespace = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");

QString InvalidText(const QString& fileName, const QString& why) {
    return QStringLiteral("无效的Excel文件 %1: %2").arg(fileName, why);
}

void OpenForReading(QFile& file) {
    if (!file.open(QIODevice::ReadOnly)) throw EExcelFile(InvalidText(file.fileName(), file.errorString()));
}

// The header row and the first maxRows rows after it (all with -1).
QList<QList<Variant>> FirstRows(QList<QList<Variant>> rows, int maxRows) {
    if (maxRows >= 0 && rows.size() > maxRows + 1) rows.resize(maxRows + 1);
    return rows;
}

// The largest sheet of the workbook formats.
constexpr int MaxSheetRows = 1048576;
constexpr int MaxSheetColumns = 16384;

QString BadPlaceText(const QString& fileName) {
    return InvalidText(fileName, QStringLiteral("单元格位置超出工作表"));
}

// A 1-based row or column number of the file as a 0-based place; next when the text is empty.
// Raises EExcelFile for a text that is no number, below 1 or beyond the limit.
int PlaceOf(QStringView text, int next, int limit, const QString& fileName) {
    if (text.isEmpty()) return next;
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (!ok || number < 1 || number > limit) throw EExcelFile(BadPlaceText(fileName));
    return number - 1;
}

// The cells of a sheet as a reader fills them, row by row. Memory follows the file: a place
// beyond the format's limits is refused, and a sheet whose empty places before its values
// outgrow what its cells can justify (a few far-off cells asking for millions of places) is
// refused as damaged.
class TCellTable {
public:
    explicit TCellTable(QString fileName) : FFileName(std::move(fileName)) {}

    // Puts a value at (row, column), both 0-based; the places before it read Null.
    void Put(int row, int column, const Variant& value) {
        if (row < 0 || row >= MaxSheetRows || column < 0 || column >= MaxSheetColumns)
            throw EExcelFile(BadPlaceText(FFileName));
        FPlaces += std::max<qsizetype>(0, row + 1 - Rows.size());
        QList<Variant>& cells = Grow(row);
        FPlaces += std::max<qsizetype>(0, column + 1 - cells.size());
        ++FCells;
        if (FPlaces > PlaceAllowance + PlacesPerCell * FCells)
            throw EExcelFile(InvalidText(FFileName, QStringLiteral("工作表过于稀疏")));
        while (cells.size() <= column) cells.append(NullValue);
        cells[column] = value;
    }

    QList<QList<Variant>> Rows;

private:
    QList<Variant>& Grow(int row) {
        if (Rows.size() <= row) Rows.resize(row + 1);
        return Rows[row];
    }

    static constexpr qsizetype PlaceAllowance = MaxSheetRows + MaxSheetColumns; // one cell in the far corner
    static constexpr qsizetype PlacesPerCell = 64;
    QString FFileName;
    qsizetype FPlaces = 0; // rows and cells held, empty ones included
    qsizetype FCells = 0;  // cells the file gave
};

// A date-time text "yyyy-MM-dd[Thh:mm:ss[.zzz]]" (also with a space); Null when it is none.
Variant DateOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() < 10) return NullValue;
    bool ok[6] = {};
    const int y = t.mid(0, 4).toInt(&ok[0]), m = t.mid(5, 2).toInt(&ok[1]), d = t.mid(8, 2).toInt(&ok[2]);
    int h = 0, n = 0, s = 0;
    if (t.size() >= 19) {
        h = t.mid(11, 2).toInt(&ok[3]);
        n = t.mid(14, 2).toInt(&ok[4]);
        s = t.mid(17, 2).toInt(&ok[5]);
    } else {
        ok[3] = ok[4] = ok[5] = true;
    }
    for (bool b : ok)
        if (!b) return NullValue;
    TDateTime date;
    if (!TryEncodeDate(y, m, d, date)) return NullValue;
    return Variant(TDateTime(date.Value + (h * 3600 + n * 60 + s) / 86400.0));
}

// ---- Office Open XML ----

class TXlsxWorkbook : public TExcelWorkbook {
public:
    explicit TXlsxWorkbook(const QString& fileName) : FZip(fileName) {
        FFileName = fileName;
        if (!FZip.open(QuaZip::mdUnzip)) throw EExcelFile(InvalidText(fileName, QStringLiteral("不是 zip 文件")));
        const QByteArray workbook = Entry(QStringLiteral("xl/workbook.xml"));
        QHash<QString, QString> targets; // relation id -> sheet entry
        QXmlStreamReader rels(Entry(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!rels.atEnd()) {
            if (rels.readNext() != QXmlStreamReader::StartElement || rels.name() != u"Relationship") continue;
            QString target = rels.attributes().value(QLatin1String("Target")).toString();
            target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
            targets.insert(rels.attributes().value(QLatin1String("Id")).toString(), target);
        }
        QXmlStreamReader xml(workbook);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"workbookPr") {
                const QStringView date1904 = xml.attributes().value(QLatin1String("date1904"));
                if (date1904 == u"1" || date1904 == u"true") FSerialOffset = Date1904Offset;
            }
            if (xml.isStartElement() && xml.name() == u"sheet") {
                QString id;
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == u"id") id = a.value().toString();
                FSheetNames << xml.attributes().value(QLatin1String("name")).toString();
                FSheetEntries << targets.value(id);
            }
        }
        if (xml.hasError() || FSheetNames.isEmpty())
            throw EExcelFile(InvalidText(fileName, QStringLiteral("没有工作表")));
    }

protected:
    QList<QList<Variant>> ReadCells(int SheetIndex, int MaxRows) override {
        if (!FSharedRead) ReadSharedStrings();
        if (!FStylesRead) ReadDateStyles();
        TCellTable table(FFileName);
        QXmlStreamReader xml(Entry(FSheetEntries.value(SheetIndex)));
        int row = -1, column = -1, style = 0;
        QString type;
        Variant value;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == u"row") {
                    row = PlaceOf(xml.attributes().value(QLatin1String("r")), row + 1, MaxSheetRows, FFileName);
                    if (MaxRows >= 0 && row > MaxRows) break;
                    column = -1;
                } else if (xml.name() == u"c") {
                    column = ColumnOf(xml.attributes().value(QLatin1String("r")), column + 1);
                    type = xml.attributes().value(QLatin1String("t")).toString();
                    style = xml.attributes().value(QLatin1String("s")).toInt();
                    value = NullValue;
                } else if (xml.name() == u"v" || (xml.name() == u"t" && type == u"inlineStr")) {
                    const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    value = CellValue(type, text, style);
                }
            } else if (xml.isEndElement() && xml.name() == u"c" && row >= 0) {
                table.Put(row, column, value);
            }
        }
        if (xml.hasError()) throw EExcelFile(InvalidText(FFileName, xml.errorString()));
        return std::move(table.Rows);
    }

private:
    QByteArray Entry(const QString& name) {
        if (!FZip.setCurrentFile(name)) throw EExcelFile(InvalidText(FFileName, QStringLiteral("缺少 %1").arg(name)));
        QuaZipFile file(&FZip);
        if (!file.open(QIODevice::ReadOnly)) throw EExcelFile(InvalidText(FFileName, QStringLiteral("不能读 %1").arg(name)));
        return file.readAll();
    }
    void ReadSharedStrings() {
        FSharedRead = true;
        if (!FZip.setCurrentFile(QStringLiteral("xl/sharedStrings.xml"))) return; // a workbook of numbers only
        QXmlStreamReader xml(Entry(QStringLiteral("xl/sharedStrings.xml")));
        QString current;
        bool phonetic = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"si") current.clear();
            if (xml.isStartElement() && xml.name() == u"rPh") phonetic = true;
            if (xml.isEndElement() && xml.name() == u"rPh") phonetic = false;
            if (xml.isStartElement() && xml.name() == u"t" && !phonetic) current += xml.readElementText();
            if (xml.isEndElement() && xml.name() == u"si") FShared << current;
        }
    }
    // The cell formats (indexes into cellXfs) that show their number as a date or time: the
    // built-in date formats and custom formats with date or time parts outside quotes,
    // brackets and escapes.
    void ReadDateStyles() {
        FStylesRead = true;
        if (!FZip.setCurrentFile(QStringLiteral("xl/styles.xml"))) return;
        QXmlStreamReader xml(Entry(QStringLiteral("xl/styles.xml")));
        QSet<int> dateFormats;
        for (int id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 45, 46, 47, 50,
                       51, 52, 53, 54, 55, 56, 57, 58})
            dateFormats.insert(id);
        bool inCellXfs = false;
        int xf = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"numFmt") {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                if (IsDateFormatCode(xml.attributes().value(QLatin1String("formatCode")).toString()))
                    dateFormats.insert(id);
                else
                    dateFormats.remove(id);
            } else if (xml.isStartElement() && xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
                inCellXfs = false;
            } else if (inCellXfs && xml.isStartElement() && xml.name() == u"xf") {
                if (dateFormats.contains(xml.attributes().value(QLatin1String("numFmtId")).toInt()))
                    FDateStyles.insert(xf);
                ++xf;
            }
        }
    }
    static bool IsDateFormatCode(const QString& code) {
        bool quoted = false;
        int bracket = 0;
        for (int i = 0; i < code.size(); ++i) {
            const QChar c = code[i];
            if (c == u'\\' || c == u'_' || c == u'*') {
                ++i; // the next character is shown or padded as it is
            } else if (c == u'"') {
                quoted = !quoted;
            } else if (!quoted && c == u'[') {
                ++bracket;
            } else if (!quoted && c == u']') {
                bracket = std::max(0, bracket - 1);
            } else if (!quoted && !bracket && QStringLiteral("yYmMdDhHsS").contains(c)) {
                return true;
            }
        }
        return false;
    }
    Variant CellValue(const QString& type, const QString& text, int style) const {
        if (type == u"s") return Variant(FShared.value(text.toInt()));
        if (type == u"b") return Variant(text == u"1");
        if (type == u"d") return DateOf(text);
        if (type == u"str" || type == u"inlineStr" || type == u"e") return Variant(text);
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok) return Variant(text);
        // A date is its serial day number, counted from the day before 1900-01-01 (or from
        // 1904-01-01), which from March 1900 on is the program's own day count.
        if (FDateStyles.contains(style)) return Variant(TDateTime(number + FSerialOffset));
        return Variant(number);
    }
    // "BC12" -> 54; a cell without reference takes the next column. Raises EExcelFile for a
    // column beyond the format's last one.
    int ColumnOf(QStringView reference, int next) const {
        int column = 0;
        bool any = false;
        for (QChar c : reference) {
            const char32_t letter = QChar::toUpper(char32_t(c.unicode()));
            if (letter < U'A' || letter > U'Z') break;
            column = column * 26 + int(letter - U'A' + 1);
            if (column > MaxSheetColumns) throw EExcelFile(BadPlaceText(FFileName));
            any = true;
        }
        return any ? column - 1 : next;
    }

    QuaZip FZip;
    QStringList FSheetEntries;
    QStringList FShared;
    bool FSharedRead = false;
    // Days from 1899-12-30 to 1904-01-01, for a workbook whose serials count from 1904.
    static constexpr double Date1904Offset = 1462;
    double FSerialOffset = 0;
    QSet<int> FDateStyles;
    bool FStylesRead = false;
};

// A workbook read whole when it is opened, its sheets kept as tables.
class TTabledWorkbook : public TExcelWorkbook {
protected:
    QList<QList<Variant>> ReadCells(int SheetIndex, int MaxRows) override {
        return SheetIndex >= 0 && SheetIndex < int(FSheets.size()) ? FirstRows(FSheets[size_t(SheetIndex)].Rows, MaxRows)
                                                                   : QList<QList<Variant>>();
    }
    TCellTable& AddSheet(const QString& name) {
        FSheetNames << name;
        return FSheets.emplace_back(FFileName);
    }

private:
    std::deque<TCellTable> FSheets; // places stay put while sheets are added
};

// ---- BIFF ----

// One run of zezer-xlsread, shared by the thread that waits for it and the caller. The thread
// owns the child from its start to its reaping: it alone signals and reaps it, so the child's
// pid names it for as long as the thread holds it. The caller only asks it to stop.
// Invariants:
//  1. A run that was stopped before the thread began starts no child.
//  2. Once the thread began, Ended is set only after its child (if it started one) was reaped.
class TXlsReaderRun {
public:
    TXlsReaderRun() : FWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~TXlsReaderRun() {
        if (FWake >= 0) close(FWake);
    }
    TXlsReaderRun(const TXlsReaderRun&) = delete;
    TXlsReaderRun& operator=(const TXlsReaderRun&) = delete;

    // The caller: the thread ends the child at once and raises EAbort.
    void Stop() {
        std::lock_guard lock(FLock);
        FStopped = true;
        const uint64_t one = 1;
        if (FWake >= 0) (void)!write(FWake, &one, sizeof one);
    }
    // Whether the caller stopped the run; either side.
    bool IsStopped() {
        std::lock_guard lock(FLock);
        return FStopped;
    }
    // The caller: waits at most timeout for the thread to leave Read; true when it left or
    // never entered.
    bool WaitEnded(std::chrono::milliseconds timeout) {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, timeout, [this] { return !FStarted || FEnded; });
    }

    // The thread: the cell stream the reader writes for fileName. Raises EExcelFile when the
    // reader dies, outruns a limit or refuses the file; EAbort when stopped; Exception when it
    // cannot be started.
    QByteArray Read(const TXlsReaderChild& child, const QString& program, const QString& fileName) {
        {
            std::lock_guard lock(FLock);
            if (FStopped) throw EAbort();
            FStarted = true;
        }
        const auto ended = qScopeGuard([this] {
            std::lock_guard lock(FLock);
            FEnded = true;
            FChanged.notify_all();
        });
        if (FWake < 0) throw Exception(StartText(program, errno));
        TChild reader(program, {QStringLiteral("--cpu-seconds"), QString::number(child.CpuSeconds),
                                QStringLiteral("--memory-mib"), QString::number(child.MemoryMiB), fileName});
        QByteArray stream;
        QElapsedTimer clock;
        clock.start();
        const qint64 wall = qint64(child.WallSeconds) * 1000;
        bool atEnd = false; // the reader closed its output
        for (;;) {
            const qint64 left = wall - clock.elapsed();
            if (left <= 0) throw EExcelFile(InvalidText(fileName, QStringLiteral("读取超时")));
            if (atEnd && reader.Reaped()) break;
            // After the end of its output the reader is asked about every 10 ms until it ends.
            pollfd waits[2] = {{atEnd ? -1 : reader.Output(), POLLIN, 0}, {FWake, POLLIN, 0}};
            const int ready = poll(waits, 2, int(std::min<qint64>(left, atEnd ? 10 : 1000)));
            if (ready < 0 && errno != EINTR) throw Exception(QStringLiteral("不能等待读取 .xls 文件的程序: %1").arg(qt_error_string(errno)));
            if (ready <= 0) continue;
            if (waits[1].revents) throw EAbort(); // stopped: the reader goes with the scope
            if (!waits[0].revents) continue;
            char buffer[65536];
            const ssize_t got = read(reader.Output(), buffer, sizeof buffer);
            if (got < 0 && errno != EINTR && errno != EAGAIN)
                throw EExcelFile(InvalidText(fileName, qt_error_string(errno)));
            if (got == 0) atEnd = true;
            if (got <= 0) continue;
            stream.append(buffer, got);
            if (stream.size() > child.MaxStreamBytes) throw EExcelFile(InvalidText(fileName, QStringLiteral("数据过多")));
        }
        if (WIFSIGNALED(reader.Status())) throw EExcelFile(InvalidText(fileName, QStringLiteral("读取时异常中止")));
        switch (WEXITSTATUS(reader.Status())) {
        case 0: return stream;
        case 3: throw EExcelFile(InvalidText(fileName, QStringLiteral("读取所需内存超出限制")));
        default: throw EExcelFile(InvalidText(fileName, QStringLiteral("不能读取")));
        }
    }

private:
    static QString StartText(const QString& program, int error) {
        return QStringLiteral("不能启动读取 .xls 文件的程序 %1: %2").arg(program, qt_error_string(error));
    }

    // The reader process with its standard output on a pipe, standard input on /dev/null and
    // its errors on ours. Going out of scope, a reader still running is killed and reaped.
    class TChild {
    public:
        TChild(const QString& program, const QStringList& arguments) {
            int pipe[2];
            if (pipe2(pipe, O_CLOEXEC) != 0) throw Exception(StartText(program, errno));
            FOutput = pipe[0];
            QList<QByteArray> args{QFile::encodeName(program)};
            for (const QString& a : arguments) args << QFile::encodeName(a);
            std::vector<char*> argv;
            for (QByteArray& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
            posix_spawnattr_t attributes;
            posix_spawnattr_init(&attributes);
            sigset_t none, all;
            sigemptyset(&none);
            sigfillset(&all);
            posix_spawnattr_setsigmask(&attributes, &none);
            posix_spawnattr_setsigdefault(&attributes, &all);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
            const int failed = posix_spawn(&FPid, argv[0], &actions, &attributes, argv.data(), environ);
            posix_spawnattr_destroy(&attributes);
            posix_spawn_file_actions_destroy(&actions);
            close(pipe[1]);
            if (failed) {
                FPid = 0;
                close(FOutput);
                throw Exception(StartText(program, failed));
            }
        }
        ~TChild() {
            if (FPid > 0) {
                kill(FPid, SIGKILL);
                while (waitpid(FPid, &FStatus, 0) < 0 && errno == EINTR) {
                }
            }
            close(FOutput);
        }
        TChild(const TChild&) = delete;
        TChild& operator=(const TChild&) = delete;

        int Output() const { return FOutput; }
        // Whether the reader has ended; reaps it then.
        bool Reaped() {
            if (FPid > 0 && waitpid(FPid, &FStatus, WNOHANG) == FPid) FPid = 0;
            return FPid == 0;
        }
        int Status() const { return FStatus; } // waitpid's, once Reaped

    private:
        pid_t FPid = 0;
        int FOutput = -1;
        int FStatus = 0;
    };

    std::mutex FLock;
    std::condition_variable FChanged;
    bool FStopped = false, FStarted = false, FEnded = false;
    int FWake; // readable once stopped
};

// A workbook of the cell stream that zezer-xlsread writes for an .xls file. It is made on the
// thread of the progress worker that read the stream, so that a large workbook's decoding never
// holds the caller's event loop; a stop ends it there.
class TXlsWorkbook : public TTabledWorkbook {
public:
    // Raises EExcelFile for a stream that is damaged or holds no sheet, EAbort once stopped()
    // answers true.
    TXlsWorkbook(const QString& fileName, const QByteArray& stream, std::function<bool()> stopped) {
        FFileName = fileName;
        TSheetSink sink(*this, std::move(stopped));
        try {
            DecodeXlsPipe(stream, sink);
        } catch (const EXlsCells&) {
            throw EExcelFile(InvalidText(fileName, QStringLiteral("读取的数据已损坏")));
        }
        if (FSheetNames.isEmpty()) throw EExcelFile(InvalidText(fileName, QStringLiteral("没有工作表")));
    }

private:
    // The reader's cells into the sheet tables, which refuse what the sheet limits refuse.
    class TSheetSink : public TXlsCellSink {
    public:
        TSheetSink(TXlsWorkbook& book, std::function<bool()> stopped) : FBook(book), FStopped(std::move(stopped)) {}
        void Sheet(const QByteArray& Name) override { FSheet = &FBook.AddSheet(QString::fromUtf8(Name)); }
        void Cell(const TXlsCell& Cell) override {
            Q_ASSERT(FSheet); // the decoder hands no cell before a sheet
            if (++FCells % StopCheckCells == 0 && FStopped()) throw EAbort();
            const QString text = QString::fromUtf8(Cell.Text);
            FSheet->Put(int(Cell.Row), Cell.Column,
                        Cell.Kind == TXlsCell::TKind::Number ? Variant(Cell.Value)
                        : Cell.Kind == TXlsCell::TKind::Date ? DateOf(text)
                                                      : Variant(text));
        }

    private:
        static constexpr uint32_t StopCheckCells = 4096;
        TXlsWorkbook& FBook;
        std::function<bool()> FStopped;
        TCellTable* FSheet = nullptr;
        uint32_t FCells = 0;
    };
};

// The workbook of an .xls file: zezer-xlsread reads it and a thread of the progress worker
// reads its stream and decodes it, while the caller's event loop runs; progress may stop it.
// Raises EExcelFile when the reader dies, outruns a limit or refuses the file, or its stream
// is damaged; EAbort when stopped, the reader then killed and reaped; Exception when it cannot
// be started.
std::unique_ptr<TExcelWorkbook> OpenXlsWorkbook(const QString& fileName, IProgressTaskCallback* progress) {
    const TXlsReaderChild child = XlsReaderChild();
    const QString program =
        child.Program.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/zezer-xlsread") : child.Program;
    // Both outlive this call when it is stopped: the thread lets go of them when it ends, and a
    // workbook it made then dies on its thread.
    const auto run = std::make_shared<TXlsReaderRun>();
    const auto book = std::make_shared<std::unique_ptr<TExcelWorkbook>>();
    TProgressWorker worker;
    worker.TaskName = QStringLiteral("读取 Excel 文件");
    worker.RuningTxt = QStringLiteral("读取");
    worker.pTaskCB = progress;
    // A stopped run, or one whose progress raised, ends its reader before it answers. The
    // thread leaves the reading as soon as it sees the stop; the deadline only keeps a thread
    // that never runs from holding the window for ever.
    const auto endReader = [&run] {
        run->Stop();
        run->WaitEnded(std::chrono::seconds(60));
    };
    bool read = false;
    try {
        read = worker.DoTimeconsumingProc([run, book, child, program, fileName] {
            const QByteArray stream = run->Read(child, program, fileName);
            *book = std::make_unique<TXlsWorkbook>(fileName, stream, [run] { return run->IsStopped(); });
        });
    } catch (...) {
        endReader();
        throw;
    }
    if (worker.FErrored) std::rethrow_exception(worker.FFatalException);
    if (!read) {
        endReader();
        throw EAbort();
    }
    return std::move(*book);
}

// ---- SpreadsheetML ----

class TXmlSpreadsheet : public TTabledWorkbook {
public:
    explicit TXmlSpreadsheet(const QString& fileName) {
        FFileName = fileName;
        QFile file(fileName);
        OpenForReading(file);
        QXmlStreamReader xml(&file);
        TCellTable* sheet = nullptr;
        int row = -1, column = -1;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement()) continue;
            const QStringView name = xml.name();
            if (name == u"Worksheet") {
                sheet = &AddSheet(xml.attributes().value(SsNamespace, QStringLiteral("Name")).toString());
                row = -1;
            } else if (name == u"Row" && sheet) {
                row = PlaceOf(xml.attributes().value(SsNamespace, QStringLiteral("Index")), row + 1, MaxSheetRows, fileName);
                column = -1;
            } else if (name == u"Cell" && sheet && row >= 0) {
                const auto attributes = xml.attributes();
                column = PlaceOf(attributes.value(SsNamespace, QStringLiteral("Index")), column + 1, MaxSheetColumns, fileName);
                const int across = MergedAfter(attributes.value(SsNamespace, QStringLiteral("MergeAcross")), fileName);
                ReadCell(xml, *sheet, row, column);
                column += across;
            }
        }
        if (xml.hasError() || FSheetNames.isEmpty())
            throw EExcelFile(InvalidText(fileName, xml.hasError() ? xml.errorString() : QStringLiteral("没有工作表")));
    }

private:
    // The cells a merged cell spans after its own: 0 for none.
    static int MergedAfter(QStringView text, const QString& fileName) {
        if (text.isEmpty()) return 0;
        bool ok = false;
        const int count = text.trimmed().toInt(&ok);
        if (!ok || count < 0 || count >= MaxSheetColumns) throw EExcelFile(BadPlaceText(fileName));
        return count;
    }
    static void ReadCell(QXmlStreamReader& xml, TCellTable& sheet, int row, int column) {
        Variant value = NullValue;
        while (xml.readNextStartElement()) {
            if (xml.name() == u"Data") {
                const QString type = xml.attributes().value(SsNamespace, QStringLiteral("Type")).toString();
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                bool ok = false;
                const double number = text.toDouble(&ok);
                if (type == u"Number" && ok)
                    value = Variant(number);
                else if (type == u"Boolean")
                    value = Variant(text.trimmed() == u"1");
                else if (type == u"DateTime")
                    value = DateOf(text);
                else
                    value = text.isEmpty() ? NullValue : Variant(text);
            } else {
                xml.skipCurrentElement();
            }
        }
        sheet.Put(row, column, value);
    }
};

// ---- CSV ----

// A text file is a workbook when its first line splits into columns by a comma, a tab or a
// semicolon; the one that splits it most separates the cells of every line.
class TCsvWorkbook : public TExcelWorkbook {
public:
    explicit TCsvWorkbook(const QString& fileName) {
        FFileName = fileName;
        QFile file(fileName);
        OpenForReading(file);
        const QByteArray bytes = file.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8(bytes);
        if (utf8.hasError()) {
            QStringDecoder gb18030("GB18030");
            text = gb18030(bytes);
        }
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        const QChar separator = SeparatorOf(text);
        if (separator.isNull()) throw EExcelFile(InvalidText(fileName, QStringLiteral("第一行不能分成多列")));
        FRows = Parse(text, separator);
        FSheetNames << QFileInfo(fileName).completeBaseName();
    }

protected:
    QList<QList<Variant>> ReadCells(int, int MaxRows) override { return FirstRows(FRows, MaxRows); }

private:
    static Variant Typed(const QString& field, bool quoted) {
        if (field.isEmpty()) return NullValue;
        bool ok = false;
        const double number = field.toDouble(&ok);
        return ok && !quoted ? Variant(number) : Variant(field);
    }
    // The separator that splits the first line (quotes aside) most often; null for none.
    static QChar SeparatorOf(const QString& text) {
        int counts[3] = {};
        const QChar separators[3] = {u',', u'\t', u';'};
        bool inQuotes = false;
        for (QChar c : text) {
            if (c == u'"') inQuotes = !inQuotes;
            if (inQuotes) continue;
            if (c == u'\n' || c == u'\r') break;
            for (int k = 0; k < 3; ++k)
                if (c == separators[k]) ++counts[k];
        }
        const int best = int(std::max_element(std::begin(counts), std::end(counts)) - std::begin(counts));
        return counts[best] > 0 ? separators[best] : QChar();
    }
    // Every line a row, a blank one an empty row; raises EExcelFile beyond the sheet limits.
    QList<QList<Variant>> Parse(const QString& text, QChar separator) const {
        QList<QList<Variant>> rows;
        QList<Variant> row;
        QString field;
        bool quoted = false, inQuotes = false;
        // The line break that ends the last line starts no further one.
        const qsizetype end = text.endsWith(u"\r\n")                            ? text.size() - 2
                              : text.endsWith(u'\n') || text.endsWith(u'\r') ? text.size() - 1
                                                                             : text.size();
        for (qsizetype i = 0; i <= end; ++i) {
            const QChar c = i < end ? text[i] : QChar(u'\n');
            if (inQuotes) {
                if (c == u'"' && i + 1 < end && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else if (c == u'"') {
                    inQuotes = false;
                } else {
                    field += c;
                }
            } else if (c == u'"') {
                inQuotes = quoted = true;
            } else if (c == separator) {
                row << Typed(field, quoted);
                field.clear();
                quoted = false;
                if (row.size() >= MaxSheetColumns) throw EExcelFile(BadPlaceText(FFileName));
            } else if (c == u'\n' || c == u'\r') {
                if (c == u'\r' && i + 1 < end && text[i + 1] == u'\n') ++i;
                row << Typed(field, quoted);
                rows << row;
                if (rows.size() > MaxSheetRows) throw EExcelFile(BadPlaceText(FFileName));
                row.clear();
                field.clear();
                quoted = false;
            } else {
                field += c;
            }
        }
        return rows;
    }

    QList<QList<Variant>> FRows;
};

// The type of a field by its kind of value.
uint32_t TypeOf(const Variant& value) {
    return value.IsNumeric()                         ? adDouble
           : value.VarType() == TVarType::Date    ? adDate
           : value.VarType() == TVarType::Boolean ? adBoolean
                                                   : adVarWChar;
}

} // namespace

std::unique_ptr<TExcelWorkbook> TExcelWorkbook::Open(const QString& FileName, IProgressTaskCallback* Progress) {
    QFile file(FileName);
    OpenForReading(file);
    const QByteArray head = file.read(512);
    file.close();
    if (head.startsWith("PK\x03\x04")) return std::make_unique<TXlsxWorkbook>(FileName);
    if (head.startsWith("\xD0\xCF\x11\xE0")) return OpenXlsWorkbook(FileName, Progress);
    if (head.contains("urn:schemas-microsoft-com:office:spreadsheet")) return std::make_unique<TXmlSpreadsheet>(FileName);
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    if (suffix == u"csv" || suffix == u"txt") return std::make_unique<TCsvWorkbook>(FileName);
    throw EExcelFile(InvalidText(FileName, QStringLiteral("不是工作簿")));
}

TXlsReaderChild& XlsReaderChild() {
    static TXlsReaderChild child;
    return child;
}

TExcelSheet TExcelWorkbook::ReadSheet(const QString& Name, int MaxRows) {
    const int index = int(FSheetNames.indexOf(Name));
    if (index < 0) throw EExcelFile(QStringLiteral("工作表 %1 不在 %2 中").arg(Name, FFileName));
    QList<QList<Variant>> cells = ReadCells(index, MaxRows);
    // A record ends at its last value, and the sheet at its last row with one.
    for (QList<Variant>& row : cells)
        while (!row.isEmpty() && row.last().IsClear()) row.removeLast();
    while (cells.size() > 1 && cells.last().isEmpty()) cells.removeLast();
    TExcelSheet sheet;
    sheet.Name = Name;
    qsizetype width = 0;
    for (const QList<Variant>& row : cells) width = std::max(width, row.size());
    // Each field's type over its values; text when they differ.
    QList<uint32_t> types(width, 0);
    for (qsizetype r = 1; r < cells.size(); ++r)
        for (qsizetype c = 0; c < cells[r].size(); ++c) {
            const Variant& value = cells[r][c];
            if (value.IsClear()) continue;
            const uint32_t own = TypeOf(value);
            types[c] = types[c] == 0 || types[c] == own ? own : adVarWChar;
        }
    for (qsizetype c = 0; c < width; ++c) {
        const QString name = cells.value(0).value(c, NullValue).ToString().trimmed();
        sheet.Fields << (name.isEmpty() ? QStringLiteral("F%1").arg(c + 1) : name);
        sheet.Types << (types[c] ? types[c] : adVarWChar);
    }
    // Every row after the header is a record, an empty one too: the import shows it and its
    // converter decides.
    for (qsizetype r = 1; r < cells.size(); ++r) {
        QList<Variant>& record = cells[r];
        for (qsizetype c = 0; c < record.size(); ++c)
            if (!record[c].IsClear() && sheet.Types[c] == adVarWChar) record[c] = Variant(record[c].ToString());
        sheet.Rows << std::move(record);
    }
    return sheet;
}

} // namespace kv
