// Turns the Jet SQL that the program writes into SQLite text, and splits SQL batches.
// Only the local SQLite account book uses it; hosted books receive the Jet text unchanged.
// It never sends anything to a database and never passes on a Jet form it does not handle.
#pragma once

#include "core/DateTime.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>

namespace kv {

// The translator works on one statement at a time in a single pass of a tokenizer that knows
// '...' strings (with ''), "..." strings, [names], #dates#, {guid {...}} literals, words,
// numbers and punctuation. Invariants:
//  1. Text inside string literals and [names] reaches SQLite unchanged.
//  2. Standard SQL passes through unchanged, apart from "--" and "/*" outside literals, which
//     Jet reads as operators and SQLite as comments: they are written apart ("- -", "/ *").
//  3. A Jet-only form without a rewrite raises ETranslateError naming the statement.
// Rewrites:
//  - {guid {x}} -> '{X}' upper case; #date# -> 'yyyy-mm-dd hh:nn:ss' (a date alone at 00:00:00)
//  - now() -> datetime('now','localtime'); "x" -> 'x'
//  - = True -> <> 0, = False -> = 0 (and mirrored, and with <>); True alone -> -1, False -> 0
//  - delete * from -> delete from; IsNull(e) -> ((e) IS NULL)
//  - select [distinct] top n ... -> select [distinct] ... LIMIT n, at the end of that SELECT
//    (also inside sub-selects)
//  - a statement that starts with "(" gets "select " in front
//  - UPDATE a INNER JOIN b ON c SET a.x = e WHERE w -> UPDATE a SET x = e FROM b WHERE (c) AND (w)
//  - Create PROCEDURE n as (sql;) -> CREATE VIEW n AS sql
//  - round(e, 4), money to four decimals, passes; any other round() is refused
// Every pass over the tokens is linear in the statement's length: each rewrite finds the end of
// what it rewrites (the matching parenthesis, the end of a SELECT) in tables made in one pass.
//
// The expanded size of a statement estimates, in tokens (blanks not counted), what SQLite builds
// from it while it prepares, in a step that nothing can stop: SQLite copies a view's definition
// for every name of it, copies a sub-select's or a view's column into every reference that it
// flattens, copies a condition into every arm of a compound sub-select it pushes it into, and
// plans a join in time that grows with its tables times its conditions. The size counts, for
// each SELECT (the statement, every sub-select in parentheses, a view's definition):
//     own tokens + its references' columns + tokens from FROM on x (F - 1 + A x (1 + C)) + the
//     sizes of what it holds (sub-selects, and the expanded size of each view it names),
// where a reference counts the size of the column of its name in a sub-select or view that the
// SELECT holds directly (a column's own tokens + its references + the sizes it holds), or the
// largest C of them when none has its name; an aggregate, grouped or DISTINCT SELECT, never
// flattened, has columns of no size. F is the SELECT's most FROM items of one arm, and A the arms
// of the compound sub-selects and views that it holds. It is an upper estimate: the
// program's statements stay far below the bound a guarded connection sets, while a text whose
// preparation multiplies its size is counted with the product.
class TJetTranslator {
public:
    // What a view counts for in the statements that name it (see the expanded size above).
    struct TViewSize {
        int64_t Tokens = 0; // its expanded size
        int64_t Column = 0; // its largest column
        int64_t Arms = 1;   // the arms of its compound SELECT
        QHash<QString, int64_t> Columns; // its named columns by their names in lower case
        bool Known = false; // false: not measured yet
    };
    // The views of a book by their names in lower case.
    using TViewSizes = QHash<QString, TViewSize>;

    // What the caller of a translation watches. A step is one token visited by one pass (the
    // tokenizer's included); Check, when set, is called every CheckSteps steps and may raise to
    // stop the translation, which then raises what it raised.
    struct TWatch {
        std::function<void()> Check;
        int64_t Steps = 0;  // added to by each translation watched
        int64_t Tokens = 0; // the last statement's tokens, blanks not counted
        // Measured when Views is set: the last statement's expanded size with these views, and
        // whether the word WITH (a common table expression, whose every reference SQLite
        // expands while it prepares) stands outside its literals and quoted names.
        const TViewSizes* Views = nullptr;
        int64_t Expanded = 0;
        bool With = false;
    };
    static constexpr int64_t CheckSteps = 4096;

    // The SQLite text of one Jet statement; raises ETranslateError.
    static QString Translate(const QString& jetSql, TWatch* Watch = nullptr);

    // The sizes of a book's views from their definitions (name, the CREATE VIEW text as the
    // book keeps it); a view over views counts theirs. A definition that cannot be read, or
    // views that name each other in a circle, count as many tokens as characters.
    static TViewSizes ViewSizes(const QList<std::pair<QString, QString>>& Views);

    // Whether the statement holds a conflict clause, seen in its words: INSERT OR ..., UPDATE
    // OR ..., REPLACE INTO, ON CONFLICT. Raises ETranslateError where Translate would.
    static bool HasConflictClause(const QString& jetSql, TWatch* Watch = nullptr);

    // The statements of a batch text: the pieces that stand before each CR CR LF found
    // outside string literals, and the text after the last one; pieces of 6 characters or
    // fewer are skipped (untrimmed). A text without any separator is one statement when it is
    // longer than 6 characters. An empty list means nothing to run.
    static QStringList SplitBatch(const QString& batch);
};

// A text that an error message quotes (a value or a name a statement brought): its first Keep
// characters, followed by "…" when it was longer, so that no message carries a value whole.
QString CutForMessage(QStringView text, qsizetype keep = 40);

// The stored form of a date-time: local time "yyyy-mm-dd hh:nn:ss", followed by ".zzz" when the
// value, rounded to the millisecond, has milliseconds. A value read from the book and written
// back is the same text, so it compares equal; the time that now() stores has milliseconds, so
// two changes of a row within one second store different times.
QString DateTimeToDbText(TDateTime value);

} // namespace kv
