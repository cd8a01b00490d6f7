// Rebuilding the SQL text of a saved query from its MSysQueries rows.
#include <climits>
#include <string>
#include <unordered_set>

#include "scan/query_rows.h"

namespace {

bool IsBlankOrEmpty(const CString& s) { return s.IsEmpty() || s == u" "; }

CString Trimmed(CString s) {
  s.Trim();
  return s;
}

// s without its last n characters; empty when it is shorter.
CString CutRight(const CString& s, int n) {
  return s.GetLength() > n ? s.Left(s.GetLength() - n) : CString();
}

}  // namespace

int WtoI(const CString& text) {
  const std::u16string& s = text.str();
  std::size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || (s[i] >= u'\t' && s[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  long long value = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    value = value * 10 + (s[i] - u'0');
    if (value > 1LL + INT_MAX) value = 1LL + INT_MAX;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return int(value);
}

void QuerySqlBuilder::Group(const std::vector<QueryRow>& rows, int objectId) {
  m_mapAttributeRows.clear();
  for (const QueryRow& row : rows)
    if (row.ObjectId == objectId) m_mapAttributeRows[row.Attribute];
  for (const QueryRow& row : rows) {
    auto it = m_mapAttributeRows.find(row.Attribute);
    if (it != m_mapAttributeRows.end()) it->second.push(row);
  }
  for (auto& entry : m_mapAttributeRows) ReverseRows(entry.second);
}

void QuerySqlBuilder::ReverseRows(std::stack<QueryRow>& rows) {
  std::stack<QueryRow> first, second;
  while (!rows.empty()) { first.push(rows.top()); rows.pop(); }
  while (!first.empty()) { second.push(first.top()); first.pop(); }
  while (!second.empty()) { rows.push(second.top()); second.pop(); }
}

std::vector<QueryRow> QuerySqlBuilder::RowsOf(int attribute) const {
  std::vector<QueryRow> out;
  auto it = m_mapAttributeRows.find(attribute);
  if (it == m_mapAttributeRows.end()) return out;
  std::stack<QueryRow> copy = it->second;  // top = first row
  while (!copy.empty()) { out.push_back(copy.top()); copy.pop(); }
  return out;
}

bool QuerySqlBuilder::ContainsText(const std::vector<CString>& list, const CString& text) {
  for (const CString& s : list)
    if (s == text) return true;
  return false;
}

CString QuerySqlBuilder::Build(const std::vector<QueryRow>& rows, int objectId) {
  Group(rows, objectId);
  return BuildSqlStatement();
}

CString QuerySqlBuilder::BuildSqlStatement() {
  CString head, kindText;
  int kind = 0;
  const std::vector<QueryRow> kinds = RowsOf(1);
  if (kinds.empty()) head = u" SELECT ";

  const std::vector<QueryRow> options = RowsOf(3);
  if (!options.empty()) {
    switch (options.front().Flag) {
      case 2: kindText = head = u" SELECT  DISTINCT "; break;
      case 1: kindText = head = u" UNION ALL "; break;
      case 3: kindText = head = u" UNION "; break;
      case 8: kindText = head = u" SELECT  DISTINCTROW "; break;
      default: break;
    }
  }
  for (const QueryRow& row : kinds) {
    kind = row.Flag;
    switch (row.Flag) {
      case 1: kindText = head = u" SELECT "; break;
      case 2: kindText = u" SELECT  "; break;
      case 3: kindText = u" INSERT INTO "; break;
      case 4: kindText = u" UPDATE "; break;
      case 5: kindText = u" DELETE "; break;
      case 9: kindText = u" UNION "; break;
      default: break;
    }
  }
  if (head.IsEmpty() && kindText != u" UNION ") head = kindText;

  const std::vector<QueryRow> columns = RowsOf(6);
  if (columns.empty() && RowsOf(7).empty()) head = u" SELECT *";

  const bool update = kindText == u" UPDATE ";
  CString list;
  bool firstAssignment = true;
  for (QueryRow row : columns) {
    if (!IsBlankOrEmpty(row.Expression)) {
      row.Name1.Trim();
      row.Name2.Trim();
    }
    if (update) {
      if (!IsBlankOrEmpty(row.Name2)) {
        CString assignment = row.Name2 + u"=" + row.Expression;
        list += (firstAssignment ? CString(u" SET ") : CString()) + assignment + u", ";
        firstAssignment = false;
      }
    } else {
      if (!row.Expression.IsEmpty()) list += row.Expression;
      row.Name1.Trim();
      if (!row.Name1.IsEmpty()) list += u" AS " + row.Name1;
      list += u", ";
    }
  }
  list = CutRight(list, 2);

  const CString from = BuildFromClause(kind);

  // Access keeps one WHERE row; several are joined as one condition each.
  CString where = u" ";
  const std::vector<QueryRow> conditions = RowsOf(8);
  if (!conditions.empty()) {
    where = u" WHERE ";
    int usable = 0;
    for (const QueryRow& row : conditions)
      if (!IsBlankOrEmpty(row.Expression)) ++usable;
    bool first = true;
    for (const QueryRow& row : conditions) {
      if (IsBlankOrEmpty(row.Expression)) continue;
      if (!first) where += u" AND ";
      where += usable > 1 ? u"(" + row.Expression + u")" : row.Expression;
      first = false;
    }
  }

  CString order;
  const std::vector<QueryRow> keys = RowsOf(11);
  if (!keys.empty()) {
    order = u" ORDER BY ";
    for (const QueryRow& row : keys) {
      order += row.Expression;
      if (row.Name1 == u"d" || row.Name1 == u"D") order += u" DESC ";
      order += u",";
    }
    order = CutRight(order, 1);
  }

  if (!update) return head + list + from + where + order + u";";
  return head + from + list + where + order + u";";
}

CString QuerySqlBuilder::BuildFromClause(int kind) {
  std::vector<QueryRow> tablesVec = RowsOf(5);
  std::vector<QueryRow> joinsVec = RowsOf(7);
  std::size_t t = 0, j = 0;  // heads of the two queues

  if (joinsVec.empty()) {
    CString from;
    if (!tablesVec.empty() && kind != 4 && kind != 9) from = u"  FROM ";
    bool comma = false, unionMember = false;
    for (QueryRow& row : tablesVec) {
      if (!IsBlankOrEmpty(row.Name1)) {
        from += row.Name1;
        row.Name2.Trim();
        if (!IsBlankOrEmpty(row.Name2)) from += u"  AS  " + row.Name2;
        from += u",";
        comma = true;
      }
      if (kind == 9) {
        from += row.Expression + u" UNION ";
        unionMember = true;
      }
    }
    if (comma) from = CutRight(from, 1);
    if (unionMember) from = CutRight(from, 6);
    return from;
  }

  CString from = u"  FROM ";
  CString body = u" ";
  if (!tablesVec.empty()) body += Trimmed(tablesVec.front().Name1);
  // The names met so far, as a set: a query of thousands of tables and joins
  // asks it once per join.
  std::unordered_set<std::u16string> seen;
  bool joinWritten = false;
  auto note = [&seen](QueryRow& row) {
    row.Name1.Trim();
    row.Name2.Trim();
    if (!row.Name1.IsEmpty()) seen.insert(row.Name1.str());
    if (!row.Name2.IsEmpty()) seen.insert(row.Name2.str());
  };
  auto isSeen = [&seen](const CString& name) { return seen.count(name.str()) != 0; };
  bool firstPass = true;
  QueryRow current;  // j of the passes
  while (t < tablesVec.size()) {
    QueryRow& table = tablesVec[t];
    note(table);
    if (j >= joinsVec.size()) break;
    current = joinsVec[j];
    if (!table.Name2.IsEmpty()) body += u" AS " + table.Name2;
    ++t;
    if (t < tablesVec.size()) note(tablesVec[t]);
    if (isSeen(current.Name1)) {
      body.Trim();
      CString word;
      while (isSeen(current.Name1)) {
        if (j >= joinsVec.size()) break;
        switch (current.Flag) {
          case 1: word = u" INNER JOIN "; break;
          case 2: word = u" LEFT JOIN "; break;
          case 3: word = u" RIGHT JOIN "; break;
          default: break;
        }
        if (current.Flag >= 1 && current.Flag <= 3) {
          if (joinWritten) from += u"(";
          joinWritten = true;
        }
        if (body.IsEmpty() && !firstPass) body = current.Name1 + word + current.Name2;
        else body += word + current.Name2;
        body += u" ON ";
        // Every condition of the same pair of tables belongs to this join.
        std::vector<CString> conditions{current.Expression};
        ++j;
        while (j < joinsVec.size() && joinsVec[j].Name1 == current.Name1 && joinsVec[j].Name2 == current.Name2) {
          current = joinsVec[j];
          conditions.push_back(current.Expression);
          ++j;
        }
        if (j < joinsVec.size()) current = joinsVec[j];
        for (std::size_t c = 0; c < conditions.size(); ++c) {
          if (c > 0) body += u" AND ";
          body += conditions[c];
        }
        body += u" ) ";
      }
      if (!body.IsEmpty()) body.Delete(body.GetLength() - 1);  // in place: once per table
    }
    firstPass = false;
  }
  body = CutRight(body, 1);
  return from + body;
}
