// Whether SQLite, running the text of a saved query as a view, computes what
// Jet computes for it.
//
// SQLite compiles much of Jet's SQL and then means something else by it: LIKE
// without Jet's wildcards, & as a bitwise AND, "..." as a column when a
// column has that name, / as integer division, True (and Yes) as 1 in sums
// and arithmetic where Jet has -1, text compared with regard to case unless
// the column says otherwise, Currency and Decimal values summed and
// multiplied as doubles (exact in Jet) and compared with a Double as doubles
// (Jet rounds the Double to their kind), dates (ISO text) added to as numbers. The check
// accepts only the part of Jet's SELECT whose meaning is the same in both,
// for the values as the store keeps them; everything else makes no view (the
// query's text is kept either way).
//
// What is accepted: SELECT [DISTINCT|ALL] with columns, t.*, * and
// expressions [AS name]; FROM with tables and earlier views, aliases, and
// INNER, LEFT and RIGHT joins (also in parentheses); WHERE; GROUP BY of
// columns; HAVING; ORDER BY; UNION [ALL] of such parts. Expressions: columns,
// numbers, strings, Null, True and False, ( ), + - * of whole numbers and
// Doubles, comparisons of values of one kind (Currency and Decimal values
// with each other, with whole numbers and with numbers written with at most 4
// decimals and 15 digits; text only by = and <>, and only where a text column gives
// the comparison its case-insensitive collation), Is [Not] Null, [Not] In
// (list), Not/And/Or of truth values, Count, Sum and Avg of whole numbers
// only, Min and Max of numbers (Currency and Decimal too) and dates, Abs,
// Trim, LTrim and RTrim. An aggregate query reads outside its aggregates only the
// columns it groups by (SQLite would give any row's value where Jet refuses).
//
// Some of it is alike only for the values the store holds, which are written
// before the queries (ViewColumn::m_bPlainValues): NOCASE folds the case of
// ASCII letters only, so text is compared, grouped, told apart and sorted
// only where every value that takes part is printable ASCII; and a date is
// kept as ISO text, which orders the times of a day before 30 December 1899
// the other way round from Jet's numbers (and gives -0.5 and 0.5 one text),
// so dates are compared, grouped and sorted only where no value is such a
// time; a Currency or Decimal value is a number where one gives back its
// exact value and exact text where it would lose digits (which compares as
// text), so they are compared, grouped and sorted only where every value is
// a number.
//
// Every string of the text reaches SQLite as an SQL string ('...'), so that
// a view runs where double-quoted strings are off (the sqlite3 shell's
// default since 3.41), and no "..." is ever read as a column.
//
// What stays different, by choice: a truth value a view shows is 1 for True,
// as the store keeps Yes (Jet shows -1); ORDER BY of ASCII text follows
// NOCASE, which sorts letters as Jet does but symbols elsewhere than Jet's
// sort order (only the order of the rows).
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/dao/jet_sql.h"

struct sqlite3;

// The kind of a value, as far as the meaning of an operation on it goes.
enum class ViewValue {
  Null,    // the literal Null
  Int,     // Byte, Integer, Long, AutoNumber, whole-number literals
  Real,    // Double, literals with a point or an exponent
  Single,  // Single: a float kept as a double
  YesNo,   // Yes/No (kept as 1/0) and the truth values of comparisons
  Text,    // Text and string literals
  Memo,    // Memo: Jet groups and sorts it by its first 255 characters
  Money,   // Currency and Decimal: numbers, or exact decimal text of more digits
  Date,    // Date/Time: ISO 8601 text
  Other,   // Binary, OLE Object, Replication ID, unknown
};

struct ViewColumn {
  CString m_strName;      // "" when a later query could not name it as Jet does
  ViewValue m_value = ViewValue::Other;
  bool m_bNoCase = false; // a column declared case-insensitive (or a view's column that is one)
  // Every value the column holds compares in SQLite as in Jet: text of
  // printable ASCII characters only (no control character, nothing beyond
  // ASCII), dates none of which is a time of day on or before 30 December
  // 1899 (nor a text other than the store's own forms), Currency and Decimal
  // values all stored as numbers. Asked of the stored
  // values; a view's column has it when every value it is made of has it.
  bool m_bPlainValues = false;
};

// The kind a stored column of this Jet type has (Text and Memo columns are
// declared case-insensitive); its values are not yet known to be plain.
ViewColumn ViewColumnOf(const JetColumnDef& field);

// Which columns of a stored table hold plain values only
// (ViewColumn::m_bPlainValues), asked of the database in one pass over the
// table and remembered until Forget (which the store calls whenever a row or
// a table changes).
class PlainValueCheck {
public:
  // Sets m_bPlainValues of each of the table's columns (as ViewColumnOf
  // gives them, in the table's order); false when the table cannot be read.
  bool Mark(sqlite3* db, const CString& table, std::vector<ViewColumn>* columns);
  void Forget() {
    if (!m_known.empty()) m_known.clear();
  }

private:
  std::map<std::u16string, std::vector<bool>> m_known;  // by the table's name as stored
};

// The columns of the table or view the store holds under `name` (names
// compared without regard to ASCII case, as SQLite compares them); false when
// it holds none.
using ViewSourceLookup = std::function<bool(const CString& name, std::vector<ViewColumn>* columns)>;

// True when the text (one SELECT statement, an optional ";" at its end) means
// the same to SQLite as to Jet; then *columns has the columns of its result
// and *sqliteText (when given) the text to run: the same statement with every
// string written as an SQL string ('...', quotes doubled).
// Otherwise false, and *why names what stood in the way. The text comes from
// a damaged file: one longer than Jet runs, asking for more result columns
// than SQLite makes a view of, or reading tables of some 2^18 columns in all
// is not read on.
bool SqliteComputesAsJet(const CString& sql, const ViewSourceLookup& sources, std::vector<ViewColumn>* columns,
                         std::string* why, CString* sqliteText = nullptr);
