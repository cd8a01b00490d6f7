// The rows of MSysQueries as the scan reads them back, and the SQL rebuilder
// that turns one saved query's rows into Access SQL text.
//
// An Access file keeps each saved query as a group of MSysQueries rows with the
// same ObjectId; each row's Attribute says what it adds to the statement:
//   0 start of the query           255 end of the query (not read back)
//   1 statement kind (Flag: 1 select, 2 make-table into Name1, 3 append into
//     Name1, 4 update, 5 delete, 6 crosstab, 7 data definition and
//     8 pass-through with the whole text in Expression, 9 union)
//   2 parameter (Name1 name, Flag data type, LvExtra text size)
//   3 options (Flag bits: 1 all fields, 2 DISTINCT, 4 WITH OWNERACCESS OPTION,
//     8 DISTINCTROW, 16 TOP with the number in Name1, 32 PERCENT)
//   5 source table (Name1 table, Name2 alias; Expression: a subquery, or in a
//     union one member statement)
//   6 output column (Expression, Name1 alias; Name2 the target column of an
//     append or update; Flag in a crosstab: 0 value, 2 row heading, 1 column
//     heading)
//   7 join (Name1 left, Name2 right, Flag 1 inner / 2 left / 3 right,
//     Expression condition)
//   8 WHERE condition   9 GROUP BY expression   10 HAVING condition
//  11 ORDER BY key (Expression; Name1 "D" descending)
//
// The text says what the query does in Access's own SQL, one clause a line.
// IsComplete() tells whether the last text carries every row of the query:
// a row the rebuilder does not understand (an unknown attribute, kind, join
// type or option bit, a field with no place in its statement, a name that
// cannot be quoted, join rows of one pair of tables that say different
// joins) still leaves a text, but not one to run.
//
// QuerySqlBuilder has no thread affinity and no state beyond one rebuild: the
// frame's BuildQuerySql forwards to it on the UI thread; tests use it directly.
// Its work is linear in the rows (a chain of thousands of joins included), and
// the text holds each row's fields once plus a few words per row.
#pragma once
#include <map>
#include <stack>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

struct QueryRow {
  int Attribute = 0;
  CString Expression;
  int Flag = 0;
  int LvExtra = 0;
  CString Name1;
  CString Name2;
  int ObjectId = 0;
  BYTE Order = 0;
};

// The C library's _wtoi: leading white space, an optional sign, decimal digits
// up to the first other character; 0 without digits. Saturates instead of
// overflowing.
int WtoI(const CString& text);

class QuerySqlBuilder {
public:
  using AttributeRows = std::map<int, std::stack<QueryRow>>;

  // The SQL text of the rows of `rows` whose query is objectId (rows of other
  // queries are left out).
  CString Build(const std::vector<QueryRow>& rows, int objectId);
  // Whether the text of the last Build or BuildSqlStatement carries every row
  // of its query, so that it may be run.
  bool IsComplete() const { return m_bComplete; }

  // The steps of Build, open for the frame's members of the same names.
  // Group: the query's rows by Attribute, each group's first row on top.
  void Group(const std::vector<QueryRow>& rows, int objectId);
  static void ReverseRows(std::stack<QueryRow>& rows);
  CString BuildSqlStatement();
  // The table expression after FROM (tables, subqueries and joins; for an
  // update the one after UPDATE); empty for a union, a data-definition or a
  // pass-through query.
  CString BuildFromClause(int kind);
  static bool ContainsText(const std::vector<CString>& list, const CString& text);

  AttributeRows m_mapAttributeRows;

private:
  // The group of an attribute in row order (empty when there is none).
  std::vector<QueryRow> RowsOf(int attribute) const;

  bool m_bComplete = true;
};
