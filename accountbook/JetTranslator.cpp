// Jet-to-SQLite translation: a tokenizer, token-level rewrites, then the statement-level
// rewrites that move whole clauses (UPDATE ... JOIN, Create PROCEDURE).
#include "accountbook/JetTranslator.h"

#include "accountbook/DbError.h"
#include "core/Guid.h"
#include "core/SysUtils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv {

namespace {

// The length of a GUID's braced text, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
constexpr int GuidTextSize = 38;

enum class TTokKind : uint8_t { Space, Word, Number, Literal, Name, Punct, LParen, RParen, Semi };

struct TToken {
    TTokKind Kind;
    qsizetype Pos;
    qsizetype Len;
    int Depth; // parentheses around the token; "(" and ")" count as outside
    bool Replaced = false;
    bool Assign = false; // the "=" of a SET item of an UPDATE
    bool Guid = false;   // a {guid {...}} literal, written as its braced text upper case in '...'
    int Edit = -1;       // its TEdit, for a replaced token or one with text in front
};

// What a rewrite did to one token; few tokens have one, so tokens stay small.
struct TEdit {
    QString Out;    // the replacement when the token is Replaced
    QString Before; // text written in front of the token
};

// The classes of the ASCII characters, looked up once per character of every statement.
enum : uint8_t { AsciiLetter = 1, AsciiDigit = 2, AsciiSpace = 4 };
constexpr std::array<uint8_t, 128> AsciiClasses = [] {
    std::array<uint8_t, 128> classes{};
    for (int c = 'a'; c <= 'z'; ++c)
        classes[size_t(c)] = classes[size_t(c - 'a' + 'A')] = AsciiLetter;
    for (int c = '0'; c <= '9'; ++c)
        classes[size_t(c)] = AsciiDigit;
    for (int c = '\t'; c <= '\r'; ++c)
        classes[size_t(c)] = AsciiSpace;
    classes[size_t(' ')] = AsciiSpace;
    return classes;
}();

inline bool IsDigit(char16_t c) {
    return c >= '0' && c <= '9';
}
inline bool IsWordStart(char16_t c) {
    if (c < 0x80) return c == '_' || (AsciiClasses[c] & AsciiLetter) != 0;
    return QChar(c).isLetter();
}
inline bool IsWordChar(char16_t c) {
    if (c < 0x80) return c == '_' || (AsciiClasses[c] & (AsciiLetter | AsciiDigit)) != 0;
    return QChar(c).isLetterOrNumber();
}

inline bool IsSpace(char16_t c) {
    if (c < 0x80) return (AsciiClasses[c] & AsciiSpace) != 0;
    return QChar(c).isSpace();
}

// Whether a word equals the lower-case ASCII word b, without regard to case.
bool Eq(QStringView a, const char* b) {
    qsizetype i = 0;
    for (; b[i]; ++i) {
        if (i >= a.size()) return false;
        char16_t c = a[i].unicode();
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (c != char16_t(b[i])) return false;
    }
    return i == a.size();
}

// Jet words that have no SQLite form here.
constexpr const char* RefusedWords[] = {"distinctrow", "transform", "pivot", "parameters"};
// Jet functions that SQLite would run with another meaning (date(), format(), round() but to
// four decimals) or not
// parse at all (left(, right().
constexpr const char* RefusedFunctions[] = {"date", "time", "format", "round", "left", "right"};
// The words of SQL that a statement's measure never takes for a column.
constexpr const char* MeasureKeyWords[] = {
    "select", "from", "where", "as", "and", "or", "not", "in", "is", "null", "like", "between", "case", "when",
    "then", "else", "end", "distinct", "all", "on", "join", "inner", "left", "outer", "cross", "group", "by",
    "order", "having", "union", "except", "intersect", "limit", "asc", "desc", "exists", "values", "insert",
    "into", "update", "set", "delete", "escape", "collate", "nocase"};
// The words that RewriteTokens rewrites.
constexpr const char* RewrittenWords[] = {"now", "true", "false", "isnull", "top", "delete"};

// For each letter a..z, a bit for the length of each word above that starts with it: a word
// of another first letter or length is a name.
constexpr std::array<uint32_t, 26> KeyWordLengths = [] {
    std::array<uint32_t, 26> lengths{};
    using TWords = std::span<const char* const>;
    for (TWords list : {TWords(RefusedWords), TWords(RefusedFunctions), TWords(RewrittenWords)})
        for (const char* word : list)
            lengths[size_t(word[0] - 'a')] |= 1u << std::char_traits<char>::length(word);
    return lengths;
}();

bool MayBeKeyWord(QStringView word) {
    const char16_t first = word[0].unicode() | 0x20; // lower case for an ASCII letter
    return first >= 'a' && first <= 'z' && word.size() < 32 &&
           (KeyWordLengths[first - 'a'] >> word.size() & 1) != 0;
}

class TTranslation {
public:
    TTranslation(const QString& sql, TJetTranslator::TWatch* watch)
        : S(sql), Watch(watch), NextCheck(watch && watch->Check ? TJetTranslator::CheckSteps : NoCheck) {}
    ~TTranslation() {
        if (Watch) Watch->Steps += Steps;
    }
    TTranslation(const TTranslation&) = delete;
    TTranslation& operator=(const TTranslation&) = delete;

    QString Run() {
        Tokenize();
        if (Watch && Watch->Views) {
            const TMeasure measure = Measure(0, *Watch->Views);
            Watch->Expanded = measure.Tokens;
            Watch->With = measure.With;
        }
        MarkAssignments();
        RewriteTokens();
        return RewriteStatement();
    }

    // INSERT OR, UPDATE OR, REPLACE INTO or ON CONFLICT as words of the statement.
    bool HasConflictClause() {
        Tokenize();
        for (int i = 0; i < Size(); ++i) {
            Step();
            const int next = NextSig(i);
            if ((IsWord(i, "insert") || IsWord(i, "update")) && IsWord(next, "or")) return true;
            if (IsWord(i, "replace") && IsWord(next, "into")) return true;
            if (IsWord(i, "on") && IsWord(next, "conflict")) return true;
        }
        return false;
    }

    // The expanded size of a view's definition, "CREATE VIEW name AS ...", with the views
    // measured so far; nullopt when it names one not measured yet.
    std::optional<TJetTranslator::TViewSize> MeasureView(const TJetTranslator::TViewSizes& views) {
        Tokenize();
        const int as = FindTopWord(-1, "as");
        if (as < 0) Fail(QStringLiteral("a view without AS"));
        TMeasure measure = Measure(as + 1, views);
        if (measure.Unknown) return std::nullopt;
        return TJetTranslator::TViewSize{measure.Tokens, measure.Column, measure.Arms, std::move(measure.Columns), true};
    }

private:
    // The expanded size of the tokens from First on (see TJetTranslator).
    struct TMeasure {
        int64_t Tokens = 0;
        int64_t Column = 0;
        int64_t Arms = 1;
        QHash<QString, int64_t> Columns;
        bool With = false;
        bool Unknown = false; // a view not measured yet was named
    };
    // Sums and products stop at a bound far above any cap, so a text that nests its products
    // deeply is counted as huge, never as a number that overflowed.
    static constexpr int64_t Huge = int64_t(1) << 50;
    static int64_t SatAdd(int64_t a, int64_t b) { return std::min(Huge, a + b); }
    static int64_t SatMul(int64_t a, int64_t b) { return a != 0 && b > Huge / a ? Huge : std::min(Huge, a * b); }

    // One SELECT being measured: its own tokens, and what it holds.
    struct TScope {
        struct TColumn {
            int64_t Own = 0, Held = 0;
            size_t RefFrom = 0, RefTo = 0; // its references in Refs
            int NameAt = -1;               // the token that names it
            bool Aliased = false;
        };
        int Depth = 0; // of its own tokens' level
        int64_t Own = 0, FromOn = 0;
        std::vector<int> Refs;  // the tokens that may be columns of what it holds
        int64_t Held = 0;       // the sizes of the sub-selects and views it holds
        int64_t HeldColumn = 0; // the largest column of those held directly
        QHash<QString, int64_t> HeldColumns; // their columns by name, the largest of a name
        int64_t HeldArms = 0;   // the arms of the compound ones among them
        int64_t Arms = 0;       // its SELECT words
        int64_t From = 0, MaxFrom = 1;
        bool InColumns = false, InFrom = false, PastFrom = false;
        // An aggregate, grouped or DISTINCT SELECT, which SQLite computes apart and never
        // flattens into the query that reads it: its columns are not copied.
        bool Apart = false;
        std::vector<TColumn> Columns;

        void Hold(const TMeasure& inner) {
            Held = SatAdd(Held, inner.Tokens);
            HeldColumn = std::max(HeldColumn, inner.Column);
            for (auto c = inner.Columns.constBegin(); c != inner.Columns.constEnd(); ++c)
                if (HeldColumns.value(c.key(), -1) < c.value()) HeldColumns.insert(c.key(), c.value());
            if (inner.Arms > 1) HeldArms = SatAdd(HeldArms, inner.Arms);
            if (InColumns) Columns.back().Held = SatAdd(Columns.back().Held, inner.Tokens);
        }
        void Count(int reference) {
            ++Own;
            if (reference >= 0) Refs.push_back(reference);
            if (PastFrom) ++FromOn;
            if (InColumns) {
                ++Columns.back().Own;
                Columns.back().RefTo = Refs.size();
            }
        }
        void NewColumn() {
            Columns.emplace_back();
            Columns.back().RefFrom = Columns.back().RefTo = Refs.size();
        }
    };

    // The name of a word or quoted name in lower case.
    QString NameOf(int i) const {
        QStringView name = Text(i);
        if (T[i].Kind == TTokKind::Name) name = name.mid(1, name.size() - 2);
        return name.toString().toLower();
    }

    // What a scope counts for in the one that holds it.
    TMeasure Closed(const TScope& s) const {
        // Each reference may be replaced by the column of its name that the scope holds, or by
        // the largest one when no column has its name.
        const auto refs = [&](size_t from, size_t to) {
            int64_t sum = 0;
            for (size_t r = from; r < to && s.HeldColumn > 0; ++r)
                sum = SatAdd(sum, s.HeldColumns.value(NameOf(s.Refs[r]), s.HeldColumn));
            return sum;
        };
        TMeasure m;
        const int64_t from = std::max(s.MaxFrom, s.From);
        const int64_t copies = SatAdd(from - 1, SatMul(s.HeldArms, SatAdd(1, s.HeldColumn)));
        m.Tokens = SatAdd(SatAdd(s.Own, refs(0, s.Refs.size())), SatAdd(SatMul(s.FromOn, copies), s.Held));
        m.Column = s.Apart || !s.Columns.empty() ? 0 : m.Tokens;
        for (const TScope::TColumn& c : s.Columns) {
            const int64_t size = s.Apart ? 0 : SatAdd(SatAdd(c.Own, refs(c.RefFrom, c.RefTo)), c.Held);
            m.Column = std::max(m.Column, size);
            if (c.NameAt >= 0) {
                const QString name = NameOf(c.NameAt);
                if (m.Columns.value(name, -1) < size) m.Columns.insert(name, size);
            }
        }
        m.Arms = std::max<int64_t>(1, s.Arms);
        return m;
    }

    // Whether a word or quoted name may be a column that SQLite replaces by what a sub-select or
    // view computes for it: no keyword, function, qualifier or alias.
    bool IsReference(int i) const {
        if (T[i].Kind == TTokKind::Word)
            for (const char* keyword : MeasureKeyWords)
                if (Eq(Text(i), keyword)) return false;
        const int next = NextSig(i);
        return !(next >= 0 && (T[next].Kind == TTokKind::LParen || IsPunct(next, "."))) && !IsWord(PrevSig(i), "as");
    }

    // The view a word or quoted name names, or null.
    const TJetTranslator::TViewSize* ViewNamed(int i, const TJetTranslator::TViewSizes& views) const {
        if (views.isEmpty()) return nullptr;
        const auto found = views.constFind(NameOf(i));
        return found == views.constEnd() ? nullptr : &found.value();
    }

    // One pass over the tokens from First on, keeping a scope for each open sub-select.
    TMeasure Measure(int first, const TJetTranslator::TViewSizes& views) {
        std::vector<TScope> open(1);
        open.back().Depth = first < Size() ? T[first].Depth : 0;
        bool with = false, unknown = false;
        for (int i = first; i < Size(); ++i) {
            Step();
            const TToken& t = T[i];
            if (t.Kind == TTokKind::Space) continue;
            TScope* s = &open.back();
            if (t.Kind == TTokKind::RParen && open.size() > 1 && t.Depth == s->Depth - 1) {
                const TMeasure inner = Closed(*s);
                open.pop_back();
                s = &open.back();
                s->Hold(inner);
                s->Count(-1);
                continue;
            }
            const bool word = t.Kind == TTokKind::Word || t.Kind == TTokKind::Name;
            const bool reference = word && IsReference(i);
            s->Count(reference ? i : -1);
            if (t.Kind == TTokKind::LParen) {
                const int next = NextSig(i);
                if (IsWord(next, "select") || IsWord(next, "values")) {
                    open.emplace_back();
                    open.back().Depth = t.Depth + 1;
                }
                continue;
            }
            if (word && !IsPunct(NextSig(i), ".")) { // a qualifier names no view
                if (const TJetTranslator::TViewSize* view = ViewNamed(i, views)) {
                    if (!view->Known) unknown = true;
                    s->Hold(TMeasure{view->Tokens, view->Column, view->Arms, view->Columns});
                }
            }
            if (t.Kind == TTokKind::Word) {
                const QStringView w = Text(i);
                if (Eq(w, "with")) with = true;
                if ((Eq(w, "count") || Eq(w, "sum") || Eq(w, "last")) && NextSig(i) >= 0 &&
                    T[NextSig(i)].Kind == TTokKind::LParen)
                    s->Apart = true;
            }
            if (t.Depth != s->Depth) continue;
            if (s->InColumns && word && !s->Columns.back().Aliased) {
                // A column is named by its alias, else by its last name ("t.Amount": Amount).
                const int next = NextSig(i);
                const bool alias = IsWord(PrevSig(i), "as");
                if (alias || (reference && !(next >= 0 && IsPunct(next, ".")))) {
                    s->Columns.back().NameAt = i;
                    s->Columns.back().Aliased = alias;
                }
            }
            if (IsPunct(i, ",")) {
                if (s->InColumns) s->NewColumn();
                if (s->InFrom) ++s->From;
            } else if (IsWord(i, "select") || IsWord(i, "values")) {
                ++s->Arms;
                s->InColumns = true;
                s->InFrom = false;
                s->MaxFrom = std::max(s->MaxFrom, s->From);
                s->From = 0;
                s->NewColumn();
            } else if (IsWord(i, "from")) {
                s->InColumns = false;
                s->InFrom = s->PastFrom = true;
                s->From = 1;
            } else if (IsWord(i, "distinct")) {
                s->Apart = true;
            } else if (IsWord(i, "group")) {
                s->Apart = true;
                s->InColumns = s->InFrom = false;
            } else if (IsWord(i, "join")) {
                if (s->InFrom) ++s->From;
            } else if (IsWord(i, "where") || IsWord(i, "having") || IsWord(i, "order") ||
                       IsWord(i, "limit") || IsWord(i, "union") || IsWord(i, "except") || IsWord(i, "intersect")) {
                s->InColumns = s->InFrom = false;
            }
        }
        Q_ASSERT(open.size() == 1); // the tokenizer refused unbalanced parentheses
        TMeasure m = Closed(open.back());
        m.With = with;
        m.Unknown = unknown;
        return m;
    }

    const QString& S;
    TJetTranslator::TWatch* const Watch;
    std::vector<TToken> T;
    std::vector<TEdit> Edits;
    QString Trailer; // written after the last token
    std::vector<int> Close;      // of each "(": its ")"; of other tokens -1
    std::vector<int> SelectEnds; // made when a TOP needs it, see FindSelectEnds
    int MaxDepth = 0;
    int64_t Steps = 0;
    // Unwatched, no step reaches the next check.
    static constexpr int64_t NoCheck = std::numeric_limits<int64_t>::max();
    int64_t NextCheck;

    [[noreturn]] void Fail(const QString& reason) const { throw ETranslateError(reason, S); }

    // One token visited by a pass; the watch's check now and then.
    void Step() {
        if (++Steps >= NextCheck) {
            NextCheck = Steps + TJetTranslator::CheckSteps;
            Watch->Check();
        }
    }

    int Size() const { return int(T.size()); }
    QStringView Text(int i) const { return QStringView(S).mid(T[i].Pos, T[i].Len); }
    TEdit& EditOf(int i) {
        if (T[i].Edit < 0) {
            T[i].Edit = int(Edits.size());
            Edits.emplace_back();
        }
        return Edits[size_t(T[i].Edit)];
    }
    // The text written in front of the token.
    QString& Before(int i) { return EditOf(i).Before; }
    void Replace(int i, QString out) {
        T[i].Replaced = true;
        EditOf(i).Out = std::move(out);
    }
    int NextSig(int i) const {
        for (++i; i < Size(); ++i)
            if (T[i].Kind != TTokKind::Space) return i;
        return -1;
    }
    int PrevSig(int i) const {
        for (--i; i >= 0; --i)
            if (T[i].Kind != TTokKind::Space) return i;
        return -1;
    }
    bool IsWord(int i, const char* w) const {
        return i >= 0 && T[i].Kind == TTokKind::Word && Eq(Text(i), w);
    }
    bool IsPunct(int i, const char* p) const {
        return i >= 0 && T[i].Kind == TTokKind::Punct && Text(i) == QLatin1String(p);
    }
    bool IsQualified(int i) const { return IsPunct(PrevSig(i), "."); }
    // round(e, 4): money rounded to four decimals, which both engines compute alike but for a
    // tie in the fifth decimal (Jet rounds it to even, SQLite away from zero).
    bool IsMoneyRound(int word, int open) const {
        if (!Eq(Text(word), "round")) return false;
        const int close = MatchingParen(open);
        if (close < 0) return false;
        const int four = PrevSig(close);
        return four > open && T[four].Kind == TTokKind::Number && Text(four) == u"4" &&
               IsPunct(PrevSig(four), ",") && T[PrevSig(four)].Depth == T[close].Depth + 1;
    }
    // The tokenizer refuses unbalanced parentheses, so every "(" has its ")".
    int MatchingParen(int open) const {
        Q_ASSERT(T[open].Kind == TTokKind::LParen && Close[size_t(open)] > open);
        return Close[size_t(open)];
    }
    // First token at depth 0 after `from` that is the word w, or -1; stops at a ";".
    int FindTopWord(int from, const char* w) {
        for (int j = from + 1; j < Size(); ++j) {
            Step();
            if (T[j].Depth != 0) continue;
            if (T[j].Kind == TTokKind::Semi) return -1;
            if (IsWord(j, w)) return j;
        }
        return -1;
    }
    // Appends a piece of output. Where a rewrite puts "-" before "-" or "/" before "*", a
    // blank goes between: SQLite would read a comment there and drop the rest of the
    // statement ("-True" is "-(-1)", never "--1").
    static void Emit(QString& out, QStringView piece) {
        if (piece.isEmpty()) return;
        if (!out.isEmpty() &&
            ((out.back() == u'-' && piece.front() == u'-') || (out.back() == u'/' && piece.front() == u'*')))
            out += u' ';
        out += piece;
    }
    // The text of tokens [from, to): unchanged runs are copied from the source in one piece.
    QString Render(int from, int to) {
        if (from >= to) return {};
        const qsizetype end = T[to - 1].Pos + T[to - 1].Len;
        QString out;
        out.reserve(end - T[from].Pos + 64);
        qsizetype run = T[from].Pos;
        for (int i = from; i < to; ++i) {
            Step();
            const TToken& t = T[i];
            if (t.Edit < 0 && !t.Guid) continue;
            const TEdit* edit = t.Edit < 0 ? nullptr : &Edits[size_t(t.Edit)];
            if (!t.Replaced && !t.Guid && edit->Before.isEmpty()) continue;
            Emit(out, QStringView(S).mid(run, t.Pos - run));
            if (edit) Emit(out, edit->Before);
            if (t.Replaced)
                Emit(out, edit->Out);
            else if (t.Guid)
                PutGuid(out, t);
            else
                Emit(out, Text(i));
            run = t.Pos + t.Len;
        }
        Emit(out, QStringView(S).mid(run, end - run));
        return out;
    }

    // A GUID literal token as '{X}': its braced text, hex digits in upper case. The text was
    // checked by GuidLiteral; it starts at the token's second "{".
    void PutGuid(QString& out, const TToken& t) const {
        const char16_t* from = reinterpret_cast<const char16_t*>(S.utf16()) + t.Pos + 1;
        while (*from != u'{')
            ++from;
        const qsizetype at = out.size();
        out.resize(at + GuidTextSize + 2);
        char16_t* to = reinterpret_cast<char16_t*>(out.data() + at);
        to[0] = to[GuidTextSize + 1] = u'\'';
        to[1] = u'{';
        to[GuidTextSize] = u'}';
        // Between the braces stand only hex digits and "-", of which just a..f have both the
        // 0x40 and the 0x20 bit: clearing 0x20 where 0x40 is set makes them A..F. Four
        // characters at a time.
        constexpr int Inner = GuidTextSize - 2;
        static_assert(Inner % 4 == 0);
        for (int k = 1; k <= Inner; k += 4) {
            uint64_t four;
            std::memcpy(&four, from + k, sizeof four);
            four &= ~((four >> 1) & 0x0020002000200020u);
            std::memcpy(to + 1 + k, &four, sizeof four);
        }
    }

    void Add(TTokKind kind, qsizetype pos, qsizetype len, int depth) {
        TToken token;
        token.Kind = kind;
        token.Pos = pos;
        token.Len = len;
        token.Depth = depth;
        T.push_back(token);
        Step();
    }

    qsizetype SkipSpaces(qsizetype i) const {
        while (i < S.size() && IsSpace(S[i].unicode()))
            ++i;
        return i;
    }

    // Ends one quoted run starting at i (the quote), with the quote doubled inside; answers
    // the position after the closing quote.
    qsizetype QuotedEnd(qsizetype i, QChar quote, const char* what) const {
        qsizetype j = i + 1;
        for (;;) {
            j = S.indexOf(quote, j);
            if (j < 0) Fail(QStringLiteral("unterminated %1").arg(QLatin1String(what)));
            if (j + 1 < S.size() && S[j + 1] == quote) {
                j += 2;
                continue;
            }
            return j + 1;
        }
    }

    // {guid {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}} at i; answers the position after it.
    // The braced text is the GUID's own form (GuidTextSize characters) but for the case of
    // its hex digits.
    qsizetype GuidLiteral(qsizetype i) const {
        auto bad = [&] { Fail(QStringLiteral("invalid GUID literal at: %1").arg(S.mid(i, 48))); };
        qsizetype j = SkipSpaces(i + 1);
        const QStringView word = QStringView(S).mid(j, 4);
        if (!Eq(word, "guid") && word.compare(QLatin1String("guid"), Qt::CaseInsensitive) != 0) bad();
        j = SkipSpaces(j + 4);
        if (j >= S.size() || S[j] != u'{') bad();
        // A GUID's text holds no "}" but its last character.
        if (!TGUID::TryParse(QStringView(S).mid(j, GuidTextSize))) bad();
        j = SkipSpaces(j + GuidTextSize);
        if (j >= S.size() || S[j] != u'}') bad();
        return j + 1;
    }

    void Tokenize() {
        const qsizetype n = S.size();
        const char16_t* const chars = reinterpret_cast<const char16_t*>(S.utf16());
        int depth = 0;
        qsizetype i = 0;
        T.reserve(size_t(n / 3 + 4));
        std::vector<int> opens; // the "(" not closed yet
        while (i < n) {
            const char16_t c = chars[i];
            qsizetype j = i + 1;
            if (IsSpace(c)) {
                while (j < n && IsSpace(chars[j]))
                    ++j;
                Add(TTokKind::Space, i, j - i, depth);
            } else if (IsWordStart(c)) {
                while (j < n && IsWordChar(chars[j]))
                    ++j;
                Add(TTokKind::Word, i, j - i, depth);
            } else if (IsDigit(c) || (c == '.' && j < n && IsDigit(chars[j]))) {
                while (j < n && (IsDigit(chars[j]) || chars[j] == u'.'))
                    ++j;
                if (j + 1 < n && (chars[j] == u'e' || chars[j] == u'E')) {
                    qsizetype k = j + 1;
                    if (chars[k] == u'+' || chars[k] == u'-') ++k;
                    if (k < n && IsDigit(chars[k])) {
                        j = k;
                        while (j < n && IsDigit(chars[j]))
                            ++j;
                    }
                }
                Add(TTokKind::Number, i, j - i, depth);
            } else {
                switch (c) {
                case '\'':
                    j = QuotedEnd(i, u'\'', "string literal");
                    Add(TTokKind::Literal, i, j - i, depth);
                    break;
                case '"': {
                    // Jet reads "..." as text; SQLite would look for a column of that name first.
                    j = QuotedEnd(i, u'"', "string literal");
                    QString body = S.mid(i + 1, j - i - 2);
                    body.replace(QLatin1String("\"\""), QLatin1String("\""));
                    body.replace(QLatin1String("'"), QLatin1String("''"));
                    Add(TTokKind::Literal, i, j - i, depth);
                    Replace(Size() - 1, QLatin1Char('\'') + body + QLatin1Char('\''));
                    break;
                }
                case '[':
                case '`': {
                    qsizetype close = S.indexOf(c == '[' ? u']' : u'`', j);
                    if (close < 0) Fail(QStringLiteral("unterminated name"));
                    j = close + 1;
                    Add(TTokKind::Name, i, j - i, depth);
                    break;
                }
                case '#': {
                    qsizetype close = S.indexOf(u'#', j);
                    if (close < 0) Fail(QStringLiteral("unterminated date literal"));
                    QStringView body = QStringView(S).mid(j, close - j);
                    TDateTime value;
                    if (body.trimmed().isEmpty() || !TryStrToDateTime(body, value))
                        Fail(QStringLiteral("invalid date literal %1")
                                 .arg(CutForMessage(QStringView(S).mid(i, close + 1 - i))));
                    j = close + 1;
                    Add(TTokKind::Literal, i, j - i, depth);
                    Replace(Size() - 1, QLatin1Char('\'') + DateTimeToDbText(value) + QLatin1Char('\''));
                    break;
                }
                case '{':
                    j = GuidLiteral(i);
                    Add(TTokKind::Literal, i, j - i, depth);
                    T.back().Guid = true;
                    break;
                case '(':
                    opens.push_back(Size());
                    Add(TTokKind::LParen, i, 1, depth++);
                    MaxDepth = std::max(MaxDepth, depth);
                    break;
                case ')':
                    if (--depth < 0) Fail(QStringLiteral("unbalanced parentheses"));
                    if (Close.size() < T.size()) Close.resize(T.capacity(), -1);
                    Close[size_t(opens.back())] = Size();
                    opens.pop_back();
                    Add(TTokKind::RParen, i, 1, depth);
                    break;
                case ';':
                    Add(TTokKind::Semi, i, 1, depth);
                    break;
                case '&':
                    Fail(QStringLiteral("the text operator & is not supported"));
                case '?':
                case ':':
                case '@':
                case '$':
                    Fail(QStringLiteral("parameter marker %1 outside a string literal").arg(QChar(c)));
                default: {
                    // The two-character operators "<=", ">=", "<>", "!=", "==" and "||".
                    if (j < n) {
                        const char16_t d = chars[j];
                        if ((d == u'=' && (c == '<' || c == '>' || c == '!' || c == '=')) ||
                            (c == '<' && d == u'>') || (c == '|' && d == u'|'))
                            ++j;
                    }
                    Add(TTokKind::Punct, i, j - i, depth);
                    // Jet reads "--" and "/*" as operators; SQLite would start a comment.
                    if (j < n && ((c == '-' && S[j] == u'-') || (c == '/' && S[j] == u'*')))
                        Replace(Size() - 1, QString(QChar(c)) + QLatin1Char(' '));
                }
                }
            }
            i = j;
        }
        if (depth != 0) Fail(QStringLiteral("unbalanced parentheses"));
        if (Watch)
            Watch->Tokens =
                std::count_if(T.begin(), T.end(), [](const TToken& t) { return t.Kind != TTokKind::Space; });
    }

    // The "=" that starts the value of each SET item is an assignment, not a comparison.
    void MarkAssignments() {
        int first = NextSig(-1);
        if (!IsWord(first, "update")) return;
        int set = FindTopWord(first, "set");
        if (set < 0) return;
        bool wantEquals = true;
        for (int j = set + 1; j < Size(); ++j) {
            Step();
            if (T[j].Depth != 0) continue;
            if (T[j].Kind == TTokKind::Semi || IsWord(j, "where") || IsWord(j, "from")) break;
            if (IsPunct(j, ","))
                wantEquals = true;
            else if (wantEquals && IsPunct(j, "=")) {
                T[j].Assign = true;
                wantEquals = false;
            }
        }
    }

    void RewriteTokens() {
        for (int i = 0; i < Size(); ++i) {
            Step();
            if (T[i].Kind != TTokKind::Word) continue;
            QStringView w = Text(i);
            if (!MayBeKeyWord(w)) continue;
            if (Eq(w, "now"))
                RewriteNow(i);
            else if (Eq(w, "true") || Eq(w, "false"))
                RewriteBoolean(i, Eq(w, "true"));
            else if (Eq(w, "isnull"))
                RewriteIsNull(i);
            else if (Eq(w, "top"))
                RewriteTop(i);
            else if (Eq(w, "delete")) {
                int j = NextSig(i);
                if (IsPunct(j, "*")) Replace(j, {});
            } else {
                for (const char* r : RefusedWords)
                    if (Eq(w, r)) Fail(QStringLiteral("%1 is not supported").arg(w.toString().toUpper()));
                int next = NextSig(i);
                if (next >= 0 && T[next].Kind == TTokKind::LParen && !IsQualified(i) && !IsMoneyRound(i, next))
                    for (const char* f : RefusedFunctions)
                        if (Eq(w, f)) Fail(QStringLiteral("the Jet function %1() is not supported").arg(w));
            }
        }
    }

    void RewriteNow(int i) {
        if (IsQualified(i)) return;
        int open = NextSig(i);
        if (open < 0 || T[open].Kind != TTokKind::LParen) return; // a column named now
        int close = NextSig(open);
        if (close < 0 || T[close].Kind != TTokKind::RParen) Fail(QStringLiteral("now() takes no arguments"));
        Replace(i, QStringLiteral("jet_now()"));
        for (int j = i + 1; j <= close; ++j)
            Replace(j, {});
    }

    // Jet's True is -1 and SQLite's comparisons give 1, so a test against True becomes <> 0.
    void RewriteBoolean(int i, bool value) {
        if (IsQualified(i)) return;
        auto comparison = [&](int k) {
            if (k < 0 || T[k].Assign) return 0;
            if (IsPunct(k, "=")) return 1;
            if (IsPunct(k, "<>") || IsPunct(k, "!=")) return 2;
            return 0;
        };
        int prev = PrevSig(i), next = NextSig(i);
        int op = prev;
        int kind = comparison(prev);
        if (!kind) {
            op = next;
            kind = comparison(next);
        }
        if (kind) {
            Replace(op, (kind == 1) == value ? QStringLiteral("<>") : QStringLiteral("="));
            Replace(i, QStringLiteral("0"));
        } else {
            Replace(i, value ? QStringLiteral("-1") : QStringLiteral("0"));
        }
    }

    void RewriteIsNull(int i) {
        int open = NextSig(i);
        if (open < 0 || T[open].Kind != TTokKind::LParen) Fail(QStringLiteral("IsNull without parentheses"));
        int close = MatchingParen(open);
        Replace(i, {});
        Replace(open, QStringLiteral("(("));
        Replace(close, QStringLiteral(") IS NULL)"));
    }

    void RewriteTop(int i) {
        int select = PrevSig(i);
        if (IsWord(select, "distinct") || IsWord(select, "all")) select = PrevSig(select);
        if (!IsWord(select, "select")) return; // a column named top
        int count = NextSig(i);
        if (count < 0 || T[count].Kind != TTokKind::Number ||
            !std::all_of(Text(count).begin(), Text(count).end(),
                         [](QChar c) { return IsDigit(c.unicode()); }))
            Fail(QStringLiteral("TOP needs a whole number"));
        if (IsWord(NextSig(count), "percent")) Fail(QStringLiteral("TOP ... PERCENT is not supported"));
        const QString limit = QStringLiteral(" LIMIT ") + Text(count).toString();
        Replace(i, {});
        Replace(count, {});
        // The SELECT ends at the ")" around it, at a ";" or at the end of the text.
        if (SelectEnds.empty()) FindSelectEnds();
        const int end = SelectEnds[size_t(count)];
        if (end == Size())
            Trailer += limit;
        else if (T[end].Kind == TTokKind::Word)
            Fail(QStringLiteral("TOP in a SELECT that is followed by UNION is not supported"));
        else
            Before(end) += limit;
    }

    // For each token, the first token after it that ends or joins the SELECT it stands in: the
    // ")" around it, or at its depth within those parentheses a ";" or a UNION, EXCEPT or
    // INTERSECT; Size() when none comes before the end. One pass from the end, keeping the
    // nearest such token of each depth: a ")" starts the run of the depth inside it afresh.
    void FindSelectEnds() {
        SelectEnds.assign(T.size(), Size());
        std::vector<int> nearest(size_t(MaxDepth) + 2, Size());
        for (int j = Size() - 1; j >= 0; --j) {
            Step();
            const size_t depth = size_t(T[j].Depth);
            SelectEnds[size_t(j)] = nearest[depth];
            if (T[j].Kind == TTokKind::RParen)
                nearest[depth + 1] = j;
            else if (T[j].Kind == TTokKind::Semi || IsWord(j, "union") || IsWord(j, "except") ||
                     IsWord(j, "intersect"))
                nearest[depth] = j;
        }
    }

    QString RewriteStatement() {
        int first = NextSig(-1);
        if (first < 0) return S;
        if (T[first].Kind == TTokKind::LParen) Before(first).prepend(QStringLiteral("select "));
        if (IsWord(first, "create") && IsWord(NextSig(first), "procedure"))
            return CreateProcedure(NextSig(first));
        if (IsWord(first, "update")) {
            int set = FindTopWord(first, "set");
            int join = FindTopWord(first, "join");
            if (join >= 0 && (set < 0 || join < set)) return UpdateJoin(first, join, set);
        }
        return Render(0, Size()) + Trailer;
    }

    QString CreateProcedure(int procedure) {
        int as = FindTopWord(procedure, "as");
        if (as < 0) Fail(QStringLiteral("Create PROCEDURE without AS"));
        QString name = Render(procedure + 1, as).trimmed();
        int open = NextSig(as);
        QString body;
        if (open >= 0 && T[open].Kind == TTokKind::LParen) {
            int close = MatchingParen(open);
            for (int k = close + 1; k < Size(); ++k, Step())
                if (T[k].Kind != TTokKind::Space && T[k].Kind != TTokKind::Semi)
                    Fail(QStringLiteral("text after the query of Create PROCEDURE"));
            int last = PrevSig(close);
            if (last > open && T[last].Kind == TTokKind::Semi) Replace(last, {});
            body = Render(open + 1, close) + Before(close);
        } else {
            body = Render(as + 1, Size()) + Trailer;
        }
        return QStringLiteral("CREATE VIEW ") + name + QStringLiteral(" AS ") + body.trimmed();
    }

    QString UpdateJoin(int update, int join, int set) {
        if (set < 0) Fail(QStringLiteral("UPDATE ... JOIN without SET"));
        int inner = PrevSig(join);
        if (!IsWord(inner, "inner")) Fail(QStringLiteral("only INNER JOIN can be translated in an UPDATE"));
        int on = FindTopWord(join, "on");
        if (on < 0 || on > set) Fail(QStringLiteral("UPDATE ... JOIN without ON"));
        int second = FindTopWord(join, "join");
        if (second >= 0 && second < set) Fail(QStringLiteral("UPDATE with more than one JOIN"));
        int end = Size();
        for (int j = set + 1; j < Size(); ++j, Step())
            if (T[j].Depth == 0 && T[j].Kind == TTokKind::Semi) {
                end = j;
                break;
            }
        int where = FindTopWord(set, "where");
        const int assignsEnd = where >= 0 ? where : end;
        // SQLite names the SET target without its table.
        int itemStart = set + 1;
        for (int j = set + 1; j <= assignsEnd; ++j) {
            Step();
            bool itemEnd = j == assignsEnd || (T[j].Depth == 0 && IsPunct(j, ","));
            if (!itemEnd) continue;
            int dot = -1;
            for (int k = itemStart; k < j && !T[k].Assign; ++k, Step())
                if (T[k].Depth == 0 && IsPunct(k, ".")) dot = k;
            for (int k = NextSig(itemStart - 1); dot >= 0 && k <= dot; ++k, Step())
                Replace(k, {});
            itemStart = j + 1;
        }
        QString out = Render(update, update + 1) + QLatin1Char(' ') + Render(update + 1, inner).trimmed() +
                      QStringLiteral(" SET ") + Render(set + 1, assignsEnd).trimmed() +
                      QStringLiteral(" FROM ") + Render(join + 1, on).trimmed() + QStringLiteral(" WHERE (") +
                      Render(on + 1, set).trimmed() + QLatin1Char(')');
        if (where >= 0) out += QStringLiteral(" AND (") + Render(where + 1, end).trimmed() + QLatin1Char(')');
        return out + Render(end, Size()) + Trailer;
    }
};

} // namespace

QString TJetTranslator::Translate(const QString& jetSql, TWatch* Watch) {
    return TTranslation(jetSql, Watch).Run();
}

TJetTranslator::TViewSizes TJetTranslator::ViewSizes(const QList<std::pair<QString, QString>>& Views) {
    TViewSizes sizes;
    for (const auto& [name, sql] : Views)
        sizes.insert(name.toLower(), TViewSize{});
    // Each round measures the views whose views are all measured; what is left after a round
    // that measured none names views in a circle.
    QList<std::pair<QString, QString>> left = Views;
    while (!left.isEmpty()) {
        QList<std::pair<QString, QString>> later;
        for (const auto& [name, sql] : left) {
            std::optional<TViewSize> size;
            try {
                size = TTranslation(sql, nullptr).MeasureView(sizes);
            } catch (const ETranslateError&) {
                size = TViewSize{sql.size(), sql.size(), 1, {}, true};
            }
            if (size)
                sizes[name.toLower()] = *size;
            else
                later.append({name, sql});
        }
        if (later.size() == left.size()) {
            for (const auto& [name, sql] : later)
                sizes[name.toLower()] = TViewSize{sql.size(), sql.size(), 1, {}, true};
            break;
        }
        left = std::move(later);
    }
    return sizes;
}

bool TJetTranslator::HasConflictClause(const QString& jetSql, TWatch* Watch) {
    return TTranslation(jetSql, Watch).HasConflictClause();
}

QString CutForMessage(QStringView text, qsizetype keep) {
    if (text.size() <= keep) return text.toString();
    // A pair of UTF-16 units stays whole.
    if (keep > 0 && text[keep - 1].isHighSurrogate()) --keep;
    return text.left(keep).toString() + QChar(0x2026);
}

QStringList TJetTranslator::SplitBatch(const QString& batch) {
    constexpr qsizetype MinLength = 7; // pieces of 6 characters or fewer are no statements
    QStringList pieces;
    const qsizetype n = batch.size();
    const char16_t* const text = reinterpret_cast<const char16_t*>(batch.utf16());
    qsizetype start = 0, i = 0;
    // The next ', " and CR at or after i, each searched again once i has passed it (-1: none).
    qsizetype next[3] = {-2, -2, -2};
    const char16_t marks[3] = {u'\'', u'"', u'\r'};
    while (i < n) {
        qsizetype at = n;
        for (int k = 0; k < 3; ++k) {
            if (next[k] != -1 && next[k] < i) next[k] = batch.indexOf(QChar(marks[k]), i);
            if (next[k] >= 0) at = std::min(at, next[k]);
        }
        if (at >= n) break;
        const char16_t c = text[at];
        i = at + 1;
        if (c == u'\'' || c == u'"') {
            const qsizetype close = batch.indexOf(QChar(c), i);
            i = close < 0 ? n : close + 1; // past the closing quote
        } else if (i + 1 < n && text[i] == u'\r' && text[i + 1] == u'\n') {
            if (i - 1 - start >= MinLength) pieces << batch.mid(start, i - 1 - start);
            i += 2;
            start = i;
        }
    }
    // A statement after the last separator runs too (a batch written without the final
    // separator would otherwise lose it and still report success).
    if (n - start >= MinLength) pieces << batch.mid(start);
    return pieces;
}

QString DateTimeToDbText(TDateTime value) {
    int year, month, day, hour, min, sec, msec;
    DecodeDateTime(value, year, month, day, hour, min, sec, msec);
    if (year < 0 || year > 9999 || month < 1) {
        QString text = FormatDateTime(u"yyyy-mm-dd hh:nn:ss", value);
        if (msec != 0) text += QStringLiteral(".%1").arg(msec, 3, 10, QLatin1Char('0'));
        return text;
    }
    // The common case written digit by digit: every statement that stores a date passes here.
    QString text(msec != 0 ? 23 : 19, Qt::Uninitialized);
    QChar* to = text.data();
    // The number in `width` digits, then the separator unless it is 0.
    const auto put = [&](int number, int width, char16_t separator) {
        for (int i = width - 1; i >= 0; --i, number /= 10)
            to[i] = QChar(u'0' + number % 10);
        to += width;
        if (separator) *to++ = QChar(separator);
    };
    put(year, 4, u'-');
    put(month, 2, u'-');
    put(day, 2, u' ');
    put(hour, 2, u':');
    put(min, 2, u':');
    put(sec, 2, msec != 0 ? u'.' : u'\0');
    if (msec != 0) put(msec, 3, u'\0');
    return text;
}

} // namespace kv
