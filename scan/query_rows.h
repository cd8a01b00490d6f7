// The rows of MSysQueries as the scan reads them back, and the SQL rebuilder
// that turns one saved query's rows into SQL text.
//
// An Access file keeps each saved query as a group of MSysQueries rows with the
// same ObjectId; each row's Attribute says what it adds to the statement:
//   1 statement kind (Flag)       3 options (Flag of the first row)
//   5 source table (Name1 table, Name2 alias; Expression: a union member)
//   6 output column or UPDATE assignment (Expression, Name1 alias, Name2 target)
//   7 join (Name1 left, Name2 right, Flag join type, Expression condition)
//   8 WHERE condition (Expression)
//  11 ORDER BY key (Expression; Name1 "d"/"D" descending)
// Other attributes are kept but add nothing.
//
// QuerySqlBuilder has no thread affinity and no state beyond one rebuild: the
// frame's BuildQuerySql forwards to it on the UI thread; tests use it directly.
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
  // queries only count for attributes that query also has, as the grouping
  // has always done; callers pass one query's rows).
  CString Build(const std::vector<QueryRow>& rows, int objectId);

  // The steps of Build, open for the frame's members of the same names.
  void Group(const std::vector<QueryRow>& rows, int objectId);
  static void ReverseRows(std::stack<QueryRow>& rows);
  CString BuildSqlStatement();
  CString BuildFromClause(int kind);
  static bool ContainsText(const std::vector<CString>& list, const CString& text);

  AttributeRows m_mapAttributeRows;

private:
  // The group of an attribute in row order (empty when there is none).
  std::vector<QueryRow> RowsOf(int attribute) const;
};
