// Rebuilding the SQL text of a saved query from its MSysQueries rows, laid out
// as Access writes it: one clause a line, CR LF between the lines, ";" at the
// end.
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "scan/query_rows.h"

namespace {

using Text = std::u16string;

constexpr const char16_t* kLine = u"\r\n";

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

Text Trim(const CString& s) {
  const Text& t = s.str();
  std::size_t b = 0, e = t.size();
  while (b < e && IsSpace(t[b])) ++b;
  while (e > b && IsSpace(t[e - 1])) --e;
  return t.substr(b, e - b);
}

bool IsBlank(const CString& s) { return Trim(s).empty(); }

// A statement written inside another (a union member, a subquery) loses the
// blanks and ";" that end it.
Text StatementBody(const CString& s) {
  Text t = Trim(s);
  while (!t.empty() && (t.back() == u';' || IsSpace(t.back()))) t.pop_back();
  return t;
}

bool IsWordStart(char16_t c) {
  return c == u'_' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}
bool IsWordChar(char16_t c) { return IsWordStart(c) || (c >= u'0' && c <= u'9'); }

char16_t Fold(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return char16_t(c + 32);
  return c;
}

bool EqualNoCase(const Text& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (Fold(a[i]) != Fold(char16_t(static_cast<unsigned char>(b[i])))) return false;
  return i == a.size() && !b[i];
}

// Words of Jet SQL (statements, clauses, operators, type names and the
// aggregate functions) that a name must not be written as bare.
bool IsReservedWord(const Text& word) {
  static const char* const kWords[] = {
      "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUTOINCREMENT", "AVG", "BETWEEN", "BINARY", "BIT",
      "BOOLEAN", "BY", "BYTE", "CHAR", "CHARACTER", "COLUMN", "CONSTRAINT", "COUNT", "COUNTER", "CREATE",
      "CURRENCY", "DATABASE", "DATE", "DATETIME", "DELETE", "DESC", "DISALLOW", "DISTINCT", "DISTINCTROW",
      "DOUBLE", "DROP", "EQV", "EXISTS", "FALSE", "FIRST", "FLOAT", "FOREIGN", "FROM", "FULL", "GROUP", "GUID",
      "HAVING", "IEEEDOUBLE", "IEEESINGLE", "IMP", "IN", "INDEX", "INNER", "INSERT", "INT", "INTEGER", "INTO", "IS",
      "JOIN", "KEY", "LAST", "LEFT", "LEVEL", "LIKE", "LONG", "LONGBINARY", "LONGTEXT", "MAX", "MEMO", "MIN", "MOD",
      "MONEY", "NAME", "NOT", "NULL", "NUMBER", "NUMERIC", "OLEOBJECT", "ON", "OPTION", "OR", "ORDER", "OUTER",
      "OWNERACCESS", "PARAMETERS", "PASSWORD", "PERCENT", "PIVOT", "PRIMARY", "PROCEDURE", "REAL", "REFERENCES",
      "RIGHT", "SELECT", "SET", "SHORT", "SINGLE", "SMALLINT", "SOME", "STDEV", "STDEVP", "SUM", "TABLE", "TEXT",
      "TIME", "TIMESTAMP", "TOP", "TRANSFORM", "TRUE", "UNION", "UNIQUE", "UPDATE", "USER", "VALUE", "VALUES", "VAR",
      "VARCHAR", "VARP", "WHERE", "WITH", "XOR", "YES", "YESNO"};
  for (const char* w : kWords)
    if (EqualNoCase(word, w)) return true;
  return false;
}

bool IsBareWord(const Text& s) {
  if (s.empty() || !IsWordStart(s[0])) return false;
  for (char16_t c : s)
    if (!IsWordChar(c)) return false;
  return !IsReservedWord(s);
}

// "[...]" holding no other "]".
bool IsBracketed(const Text& s) {
  return s.size() >= 2 && s.front() == u'[' && s.back() == u']' && s.find(u']') == s.size() - 1;
}

// Table names, aliases and targets are kept as the rows give them; their
// expressions are text of the query already.
class Rebuild {
public:
  explicit Rebuild(bool& complete) : m_complete(complete) {}

  void Fault() { m_complete = false; }

  // A name as Access writes it: bare when it is a plain word, else in
  // brackets. Jet has no way to write a "]" inside brackets: such a name
  // keeps the text but not a runnable one.
  Text Name(const CString& raw) {
    Text n = Trim(raw);
    if (n.empty()) {
      Fault();
      return u"[]";
    }
    if (IsBracketed(n) || IsBareWord(n)) return n;
    if (n.find(u']') != Text::npos) Fault();
    return u"[" + n + u"]";
  }

  // A column reference or parameter name: kept as written when it is one
  // already (words and bracketed names joined by "." or "!", as
  // [Forms]![Orders]![Customer] or Table1.col1), else one name.
  Text Reference(const CString& raw) {
    Text n = Trim(raw);
    std::size_t i = 0, parts = 0;
    bool reference = !n.empty();
    while (reference && i < n.size()) {
      if (n[i] == u'[') {
        std::size_t close = n.find(u']', i + 1);
        if (close == Text::npos || close == i + 1) reference = false;
        else i = close + 1;
      } else if (IsWordStart(n[i])) {
        while (i < n.size() && IsWordChar(n[i])) ++i;
      } else {
        reference = false;
      }
      ++parts;
      if (reference && i < n.size()) {
        if (n[i] == u'.' || n[i] == u'!') ++i;
        else reference = false;
        if (i == n.size()) reference = false;
      }
    }
    if (reference && parts > 1) return n;
    return Name(raw);
  }

  // Each row's expression, "(a) AND (b)" for several.
  Text Conditions(const std::vector<QueryRow>& rows) {
    std::vector<Text> parts;
    for (const QueryRow& row : rows) {
      if (!IsBlank(row.Name1) || !IsBlank(row.Name2)) Fault();
      Text e = Trim(row.Expression);
      if (e.empty()) Fault();
      else parts.push_back(std::move(e));
    }
    if (parts.size() == 1) return parts.front();
    Text out;
    for (const Text& p : parts) out += (out.empty() ? u"(" : u" AND (") + p + u")";
    return out;
  }

private:
  bool& m_complete;
};

Text Joined(const std::vector<Text>& parts, const char16_t* separator) {
  Text out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

// The key under which join rows name a table: its alias, else its name,
// without brackets, case folded (Access names ignore case).
Text JoinKey(const CString& raw) {
  Text n = Trim(raw);
  if (IsBracketed(n)) n = n.substr(1, n.size() - 2);
  for (char16_t& c : n) c = Fold(c);
  return n;
}

// The type word of a parameter's Flag (the DAO data type).
const char16_t* ParameterType(int flag) {
  switch (flag) {
    case 0: return u"Value";
    case 1: return u"Bit";
    case 2: return u"Byte";
    case 3: return u"Short";
    case 4: return u"Long";
    case 5: return u"Currency";
    case 6: return u"IEEESingle";
    case 7: return u"IEEEDouble";
    case 8: return u"DateTime";
    case 9: return u"Binary";
    case 10: return u"Text";
    case 11: return u"LongBinary";
    case 12: return u"LongText";
    case 15: return u"Guid";
    case 20: return u"Decimal";
    default: return nullptr;
  }
}

enum Kind { kSelect = 1, kMakeTable, kAppend, kUpdate, kDelete, kCrosstab, kDataDefinition, kPassThrough, kUnion };

enum OptionBits { kAllFields = 1, kDistinct = 2, kOwnerAccess = 4, kDistinctRow = 8, kTop = 16, kPercent = 32 };

// A parameter's name as Access writes it. A name joined by "!" (a form's or
// report's control, which MSysQueries keeps as Forms!Sales Dialog!BeginningDate)
// has each part in brackets, [Forms]![Sales Dialog]![BeginningDate], the name
// the expressions that use it write; a part that begins or ends with a blank
// is no part of such a name ("Ready! Go" is one name). Any other name is kept
// as a reference or bracketed whole.
Text ParameterName(const CString& raw, Rebuild& q) {
  const Text n = Trim(raw);
  std::vector<Text> parts(1);
  for (std::size_t i = 0; i < n.size(); ++i) {
    if (n[i] == u'[') {
      const std::size_t close = n.find(u']', i + 1);
      if (close == Text::npos) return q.Reference(raw);
      parts.back() += n.substr(i, close + 1 - i);
      i = close;
    } else if (n[i] == u'!') {
      parts.emplace_back();
    } else {
      parts.back() += n[i];
    }
  }
  if (parts.size() < 2) return q.Reference(raw);
  for (const Text& p : parts)
    if (p.empty() || IsSpace(p.front()) || IsSpace(p.back())) return q.Reference(raw);
  Text out;
  for (const Text& p : parts) {
    if (!out.empty()) out += u'!';
    if (IsBracketed(p)) {
      out += p;
    } else {
      if (p.find(u']') != Text::npos) q.Fault();
      out += u"[" + p + u"]";
    }
  }
  return out;
}

// A crosstab's column heading without its list of fixed headings: the
// expression of PIVOT expression In ("Qtr 1", "Qtr 2"), which is what the
// grouping row of the heading holds.
Text WithoutFixedHeadings(const Text& e) {
  // The last "In" outside strings, names, dates and parentheses, followed by
  // a parenthesis that closes at the end of the text.
  std::size_t in = Text::npos, open = Text::npos;
  int depth = 0;
  for (std::size_t i = 0; i < e.size(); ++i) {
    const char16_t c = e[i];
    // After "In" only its list may follow.
    if (depth == 0 && in != Text::npos && open == Text::npos && !IsSpace(c) && c != u'(') in = Text::npos;
    if (c == u'"' || c == u'\'' || c == u'#' || c == u'[') {
      const char16_t close = c == u'[' ? u']' : c;
      const std::size_t end = e.find(close, i + 1);
      if (end == Text::npos) return e;
      i = end;
    } else if (c == u'(') {
      if (depth == 0 && in != Text::npos && open == Text::npos) open = i;
      ++depth;
    } else if (c == u')') {
      if (--depth < 0) return e;
    } else if (depth == 0 && (c == u'I' || c == u'i') && i + 1 < e.size() && (e[i + 1] == u'N' || e[i + 1] == u'n') &&
               (i == 0 || !IsWordChar(e[i - 1])) && (i + 2 == e.size() || !IsWordChar(e[i + 2]))) {
      in = i;
      open = Text::npos;
      ++i;
    }
  }
  if (in == Text::npos || open == Text::npos || depth != 0 || e.back() != u')') return e;
  // The list's parenthesis is the last one opened at the top level.
  depth = 0;
  for (std::size_t i = open; i < e.size(); ++i) {
    const char16_t c = e[i];
    if (c == u'"' || c == u'\'' || c == u'#' || c == u'[') {
      i = e.find(c == u'[' ? u']' : c, i + 1);
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')' && --depth == 0) {
      if (i + 1 != e.size()) return e;
      break;
    }
  }
  Text head = e.substr(0, in);
  while (!head.empty() && IsSpace(head.back())) head.pop_back();
  return head.empty() ? e : head;
}

// What a statement of every kind is made of, read from the query's rows.
struct Statement {
  int kind = kSelect;
  int bits = 0;           // option bits
  Text target;            // make-table and append: the table written
  Text predicate;         // the words after SELECT, DELETE or UPDATE
  Text parameters;        // "PARAMETERS ...;" and its line end, or ""
  Text orderBy;           // a line "ORDER BY ...", or ""
  Text ownerAccess;       // a line "WITH OWNERACCESS OPTION", or ""
  Text from;              // the table expression
  std::vector<QueryRow> kinds, tables, columns, joins, wheres, groups, havings, orders;
};

// The kind: the last kind row decides; rows that disagree leave the text to
// be read, not run.
void ReadKind(Statement& st, Rebuild& q) {
  st.kind = st.kinds.empty() ? int(kSelect) : st.kinds.back().Flag;
  for (const QueryRow& row : st.kinds)
    if (row.Flag != st.kind) q.Fault();
  if (st.kind < kSelect || st.kind > kUnion) {
    q.Fault();
    st.kind = kSelect;
  }
  for (const QueryRow& row : st.kinds) {
    // Name1: the target table, or the connect string of a pass-through query.
    const bool named = st.kind == kMakeTable || st.kind == kAppend || st.kind == kPassThrough;
    const bool whole = st.kind == kDataDefinition || st.kind == kPassThrough;
    if (named ? Trim(row.Name1) != Trim(st.kinds.back().Name1) : !IsBlank(row.Name1)) q.Fault();
    if (!IsBlank(row.Name2) || (!whole && !IsBlank(row.Expression))) q.Fault();
  }
  if (st.kind == kMakeTable || st.kind == kAppend) st.target = q.Name(st.kinds.back().Name1);
}

// Options: bits of one Flag, TOP's number in Name1.
void ReadOptions(Statement& st, const std::vector<QueryRow>& options, Rebuild& q) {
  Text top;
  for (const QueryRow& row : options) {
    if (row.Flag != options.front().Flag) q.Fault();
    st.bits |= row.Flag;
    if (row.Flag & kTop) top = Trim(row.Name1);
    else if (!IsBlank(row.Name1)) q.Fault();
    if (!IsBlank(row.Name2) || !IsBlank(row.Expression)) q.Fault();
  }
  const int bits = st.bits;
  if (bits & ~0x3F) q.Fault();
  int allowed = 0x3F;
  if (st.kind == kUpdate) allowed = kOwnerAccess | kDistinctRow;
  else if (st.kind == kDelete) allowed = kAllFields | kOwnerAccess | kDistinctRow;
  else if (st.kind == kUnion) allowed = kAllFields | kDistinct | kOwnerAccess;
  else if (st.kind == kCrosstab) allowed = 0x3F & ~kAllFields;
  if (bits & 0x3F & ~allowed) q.Fault();
  if (st.kind != kUnion) {
    if (bits & kDistinct) st.predicate += u"DISTINCT ";
    if (bits & kDistinctRow) {
      if (bits & kDistinct) q.Fault();
      else st.predicate += u"DISTINCTROW ";
    }
    if (bits & kTop) {
      bool number = !top.empty();
      for (char16_t c : top) number = number && c >= u'0' && c <= u'9';
      if (!number) q.Fault();
      st.predicate += u"TOP " + top + u" ";
      if (bits & kPercent) st.predicate += u"PERCENT ";
    } else if (bits & kPercent) {
      q.Fault();
    }
  }
  if (bits & kOwnerAccess) st.ownerAccess = kLine + Text(u"WITH OWNERACCESS OPTION");
}

Text Parameters(const std::vector<QueryRow>& rows, Rebuild& q) {
  std::vector<Text> list;
  for (const QueryRow& row : rows) {
    const char16_t* type = ParameterType(row.Flag);
    if (!type) {
      q.Fault();
      type = u"Value";
    }
    Text item = ParameterName(row.Name1, q) + u" " + type;
    if (row.Flag == 10) {
      // A text parameter holds 255 characters unless its row says fewer.
      CString length;
      length.Format(u" ( %d )", row.LvExtra > 0 && row.LvExtra <= 255 ? row.LvExtra : 255);
      item += length.str();
    }
    if (!IsBlank(row.Name2) || !IsBlank(row.Expression)) q.Fault();
    list.push_back(std::move(item));
  }
  return list.empty() ? Text() : u"PARAMETERS " + Joined(list, u", ") + u";" + kLine;
}

Text OrderByLine(const std::vector<QueryRow>& rows, Rebuild& q) {
  std::vector<Text> keys;
  for (const QueryRow& row : rows) {
    Text key = Trim(row.Expression);
    if (key.empty()) q.Fault();
    const Text direction = Trim(row.Name1);
    if (direction == u"D" || direction == u"d") key += u" DESC";
    else if (!direction.empty() && direction != u"A" && direction != u"a") q.Fault();
    if (!IsBlank(row.Name2)) q.Fault();
    if (!key.empty()) keys.push_back(std::move(key));
  }
  return keys.empty() ? Text() : kLine + Text(u"ORDER BY ") + Joined(keys, u", ");
}

// An output column: "expression AS alias".
Text OutputColumn(const QueryRow& row, Rebuild& q) {
  Text item = Trim(row.Expression);
  if (item.empty()) q.Fault();
  if (!IsBlank(row.Name1)) item += u" AS " + q.Name(row.Name1);
  return item;
}

// FROM (when `from` is not empty), WHERE, GROUP BY, HAVING and ORDER BY,
// each on a line of its own.
Text Clauses(const Statement& st, const Text& from, const std::vector<Text>& groupBy, Rebuild& q) {
  Text out;
  if (!from.empty()) out += kLine + Text(u"FROM ") + from;
  if (!st.wheres.empty()) out += kLine + Text(u"WHERE ") + q.Conditions(st.wheres);
  if (!groupBy.empty()) out += kLine + Text(u"GROUP BY ") + Joined(groupBy, u", ");
  if (!st.havings.empty()) out += kLine + Text(u"HAVING ") + q.Conditions(st.havings);
  return out + st.orderBy;
}

// The select list; "*" (and an incomplete text) for one that selects nothing.
Text SelectList(std::vector<Text> list, Rebuild& q) {
  if (list.empty()) {
    q.Fault();
    list.push_back(u"*");
  }
  return Joined(list, u", ");
}

// Each table row holds one member statement (Name2 is only its inner name);
// DISTINCT makes it UNION, its absence UNION ALL.
Text UnionStatement(const Statement& st, Rebuild& q) {
  std::vector<Text> members;
  for (const QueryRow& row : st.tables) {
    Text member = StatementBody(row.Expression);
    if (member.empty() || !IsBlank(row.Name1)) q.Fault();
    if (!member.empty()) members.push_back(std::move(member));
  }
  if (members.size() < 2) q.Fault();
  if (!st.columns.empty() || !st.joins.empty() || !st.wheres.empty() || !st.groups.empty() || !st.havings.empty())
    q.Fault();
  const Text between = kLine + Text((st.bits & kDistinct) ? u"UNION " : u"UNION ALL ");
  return st.parameters + Joined(members, between.c_str()) + st.orderBy + st.ownerAccess + u";";
}

// The tables, then the assignments (Name2 the column set, Expression its value).
Text UpdateStatement(const Statement& st, Rebuild& q) {
  std::vector<Text> assignments;
  for (const QueryRow& row : st.columns) {
    const Text value = Trim(row.Expression);
    if (IsBlank(row.Name2) || value.empty() || !IsBlank(row.Name1)) q.Fault();
    if (IsBlank(row.Name2) || value.empty()) continue;
    assignments.push_back(q.Reference(row.Name2) + u" = " + value);
  }
  if (assignments.empty() || st.from.empty()) q.Fault();
  if (!st.groups.empty() || !st.havings.empty() || !st.orders.empty()) q.Fault();
  std::vector<Text> groupBy;
  for (const QueryRow& row : st.groups) groupBy.push_back(Trim(row.Expression));
  // The tables stand before SET.
  return st.parameters + u"UPDATE " + st.predicate + st.from + u" SET " + Joined(assignments, u", ") +
         Clauses(st, Text(), groupBy, q) + st.ownerAccess + u";";
}

// TRANSFORM value, SELECT the row headings (Flag 2), PIVOT the column heading
// (Flag 1). GROUP BY holds the row headings only: the heading's own grouping
// row (Flag 1) is PIVOT's, matched without its list of fixed headings.
Text CrosstabStatement(const Statement& st, Rebuild& q) {
  std::vector<Text> list, values, pivots;
  if (st.bits & kAllFields) list.push_back(u"*");
  for (const QueryRow& row : st.columns) {
    if (!IsBlank(row.Name2)) q.Fault();
    if (row.Flag == 0) {
      values.push_back(OutputColumn(row, q));
    } else if (row.Flag == 1) {
      if (!IsBlank(row.Name1)) q.Fault();
      Text pivot = Trim(row.Expression);
      if (pivot.empty()) q.Fault();
      pivots.push_back(std::move(pivot));
    } else {
      if (row.Flag != 2) q.Fault();
      list.push_back(OutputColumn(row, q));
    }
  }
  if (values.size() != 1 || pivots.size() != 1) q.Fault();
  // A set: a damaged query may have thousands of both.
  std::unordered_set<Text> headings(pivots.begin(), pivots.end());
  for (const Text& p : pivots) headings.insert(WithoutFixedHeadings(p));
  std::vector<Text> groupBy;
  for (const QueryRow& row : st.groups) {
    if (!IsBlank(row.Name1) || !IsBlank(row.Name2)) q.Fault();
    Text e = Trim(row.Expression);
    if (e.empty()) {
      q.Fault();
      continue;
    }
    if (row.Flag == 1) {
      if (!headings.count(e)) q.Fault();
      continue;
    }
    if (row.Flag != 2) q.Fault();
    groupBy.push_back(std::move(e));
  }
  const Text selectList = SelectList(std::move(list), q);
  return st.parameters + u"TRANSFORM " + Joined(values, u", ") + kLine + u"SELECT " + st.predicate + selectList +
         Clauses(st, st.from, groupBy, q) + kLine + u"PIVOT " + Joined(pivots, u", ") + st.ownerAccess + u";";
}

// Select, make-table, append and delete: a select list (in an append with
// the target columns in Name2) and the clauses after it.
Text SelectStatement(const Statement& st, Rebuild& q) {
  std::vector<Text> list, targets;
  std::size_t withTarget = 0;
  if (st.bits & kAllFields) list.push_back(u"*");
  for (const QueryRow& row : st.columns) {
    list.push_back(OutputColumn(row, q));
    if (IsBlank(row.Name2)) continue;
    if (st.kind == kAppend) {
      targets.push_back(q.Reference(row.Name2));
      ++withTarget;
    } else {
      q.Fault();
    }
  }
  if (st.kind == kAppend && withTarget != 0 && withTarget != st.columns.size()) q.Fault();
  if (st.kind == kDelete) {
    for (const QueryRow& row : st.columns)
      if (!IsBlank(row.Name1)) q.Fault();
    if (!st.groups.empty() || !st.havings.empty() || !st.orders.empty()) q.Fault();
  }
  std::vector<Text> groupBy;
  for (const QueryRow& row : st.groups) {
    if (!IsBlank(row.Name1) || !IsBlank(row.Name2)) q.Fault();
    Text e = Trim(row.Expression);
    if (e.empty()) q.Fault();
    else groupBy.push_back(std::move(e));
  }
  const Text tail = Clauses(st, st.from, groupBy, q);

  if (st.kind == kDelete) {
    const Text fields = list.empty() ? Text(u"*") : Joined(list, u", ");
    return st.parameters + u"DELETE " + st.predicate + fields + tail + st.ownerAccess + u";";
  }
  const Text selectList = SelectList(list, q);
  if (st.kind == kAppend) {
    Text head = u"INSERT INTO " + st.target;
    if (!targets.empty()) head += u" ( " + Joined(targets, u", ") + u" )";
    // Without a source table the row values are written as Access keeps
    // them: a VALUES list.
    bool aliases = false;
    for (const QueryRow& row : st.columns) aliases = aliases || !IsBlank(row.Name1);
    if (tail.empty() && st.predicate.empty() && !(st.bits & kAllFields) && !aliases && !st.columns.empty())
      return st.parameters + head + kLine + u"VALUES (" + selectList + u")" + st.ownerAccess + u";";
    return st.parameters + head + kLine + u"SELECT " + st.predicate + selectList + tail + st.ownerAccess + u";";
  }
  const Text into = st.kind == kMakeTable ? u" INTO " + st.target : Text();
  return st.parameters + u"SELECT " + st.predicate + selectList + into + tail + st.ownerAccess + u";";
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
    if (row.ObjectId == objectId) m_mapAttributeRows[row.Attribute].push(row);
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
  m_bComplete = true;
  Rebuild q(m_bComplete);

  for (const auto& group : m_mapAttributeRows) {
    const int a = group.first;
    if (!(a == 0 || a == 1 || a == 2 || a == 3 || (a >= 5 && a <= 11) || a == 255)) q.Fault();
  }

  Statement st;
  st.kinds = RowsOf(1);
  ReadKind(st, q);
  if (st.kind == kDataDefinition || st.kind == kPassThrough) {
    // The whole statement is the row's text. A pass-through query runs on
    // the server its connect string (Name1) names, never here.
    const Text whole = Trim(st.kinds.back().Expression);
    if (whole.empty() || st.kind == kPassThrough) q.Fault();
    for (const auto& group : m_mapAttributeRows)
      if (group.first != 0 && group.first != 1 && group.first != 255) q.Fault();
    return CString(whole);
  }

  ReadOptions(st, RowsOf(3), q);
  st.parameters = Parameters(RowsOf(2), q);
  st.tables = RowsOf(5);
  st.columns = RowsOf(6);
  st.joins = RowsOf(7);
  st.wheres = RowsOf(8);
  st.groups = RowsOf(9);
  st.havings = RowsOf(10);
  st.orders = RowsOf(11);
  st.orderBy = OrderByLine(st.orders, q);
  if (st.kind == kUnion) return CString(UnionStatement(st, q));
  st.from = BuildFromClause(st.kind).str();
  if (st.kind == kUpdate) return CString(UpdateStatement(st, q));
  if (st.kind == kCrosstab) return CString(CrosstabStatement(st, q));
  return CString(SelectStatement(st, q));
}

CString QuerySqlBuilder::BuildFromClause(int kind) {
  if (kind == kUnion || kind == kDataDefinition || kind == kPassThrough) return CString();
  Rebuild q(m_bComplete);
  const std::vector<QueryRow> tables = RowsOf(5);
  const std::vector<QueryRow> joins = RowsOf(7);

  // Leaves: the tables and subqueries in row order, then names that only a
  // join row gives. Nodes past the leaves are joins of two earlier nodes.
  struct Join {
    std::size_t left, right;
    const char16_t* word;
    std::vector<Text> conditions;
    std::size_t leftTable, rightTable;  // the tables its row names
  };
  std::vector<Text> leaves;
  std::vector<Join> nodes;
  std::unordered_map<Text, std::size_t> leafOf;
  for (const QueryRow& row : tables) {
    const Text name = Trim(row.Name1);
    const Text subquery = StatementBody(row.Expression);
    Text text;
    if (!subquery.empty()) {
      if (!name.empty()) q.Fault();
      text = u"(" + subquery + u")";
    } else if (!name.empty()) {
      text = q.Name(row.Name1);
    } else {
      q.Fault();
      continue;
    }
    if (!IsBlank(row.Name2)) text += u" AS " + q.Name(row.Name2);
    leafOf.emplace(JoinKey(IsBlank(row.Name2) ? row.Name1 : row.Name2), leaves.size());
    leaves.push_back(std::move(text));
  }
  auto leafFor = [&](const CString& name) -> std::size_t {
    const Text key = JoinKey(name);
    auto it = leafOf.find(key);
    if (it != leafOf.end()) return it->second;
    q.Fault();  // a join of a table the query does not list
    leafOf.emplace(key, leaves.size());
    leaves.push_back(q.Name(name));
    return leaves.size() - 1;
  };
  // Every leaf first, so that the node numbers (after the leaves) stay put.
  struct Link {
    std::size_t left, right;
  };
  std::vector<Link> links;
  for (const QueryRow& row : joins) {
    if (IsBlank(row.Name1) || IsBlank(row.Name2)) {
      q.Fault();
      links.push_back(Link{SIZE_MAX, SIZE_MAX});
      continue;
    }
    const std::size_t l = leafFor(row.Name1);
    links.push_back(Link{l, leafFor(row.Name2)});
  }

  // Union-find over the leaves; top[root] is the node that holds them all,
  // inner[root] whether all of its joins are inner joins.
  std::vector<std::size_t> parent(leaves.size()), size(leaves.size(), 1), top(leaves.size());
  std::vector<bool> inner(leaves.size(), true);
  for (std::size_t i = 0; i < leaves.size(); ++i) parent[i] = top[i] = i;
  // The join of each pair of tables that a row joined (the smaller first).
  std::map<std::pair<std::size_t, std::size_t>, std::size_t> pairJoin;
  auto pairOf = [](std::size_t a, std::size_t b) { return a < b ? std::make_pair(a, b) : std::make_pair(b, a); };
  auto find = [&](std::size_t x) {
    std::size_t root = x;
    while (parent[root] != root) root = parent[root];
    while (parent[x] != root) {
      std::size_t next = parent[x];
      parent[x] = root;
      x = next;
    }
    return root;
  };
  for (std::size_t k = 0; k < joins.size(); ++k) {
    const QueryRow& row = joins[k];
    if (links[k].left == SIZE_MAX) continue;
    const char16_t* word = u"INNER";
    if (row.Flag == 2) word = u"LEFT";
    else if (row.Flag == 3) word = u"RIGHT";
    else if (row.Flag != 1) q.Fault();
    Text condition = Trim(row.Expression);
    if (condition.empty()) q.Fault();
    const std::size_t a = find(links[k].left), b = find(links[k].right);
    if (a != b) {
      // The left table's side stays on the left: LEFT and RIGHT keep their sense.
      nodes.push_back(Join{top[a], top[b], word, {}, links[k].left, links[k].right});
      if (!condition.empty()) nodes.back().conditions.push_back(std::move(condition));
      const std::size_t node = leaves.size() + nodes.size() - 1;
      pairJoin.emplace(pairOf(links[k].left, links[k].right), node - leaves.size());
      const std::size_t root = size[a] < size[b] ? b : a, other = root == a ? b : a;
      inner[root] = inner[a] && inner[b] && row.Flag == 1;
      parent[other] = root;
      size[root] += size[other];
      top[root] = node;
      continue;
    }
    if (top[a] < leaves.size()) {
      q.Fault();  // a table joined to itself
      continue;
    }
    // Both tables are joined already: one more condition of a join. A row
    // of a pair joined before adds to that join when it says the same join
    // (A LEFT JOIN B is B RIGHT JOIN A); among inner joins alone any
    // condition may stand with the join that holds them all. Otherwise the
    // rows say what no one join says (an inner and an outer join of one
    // pair, or a condition on the inner side of an outer join): the text
    // keeps the condition with the join that holds both tables, to be read,
    // not run.
    std::size_t at = top[a] - leaves.size();
    auto same = pairJoin.find(pairOf(links[k].left, links[k].right));
    bool alike = false;
    if (same != pairJoin.end()) {
      at = same->second;
      const Join& j = nodes[at];
      const char16_t* mirrored = word[0] == u'L' ? u"RIGHT" : word[0] == u'R' ? u"LEFT" : word;
      alike = (j.leftTable == links[k].left && Text(j.word) == word) ||
              (j.leftTable == links[k].right && Text(j.word) == mirrored);
    } else {
      alike = inner[a] && row.Flag == 1;
    }
    if (!alike) q.Fault();
    if (!condition.empty()) nodes[at].conditions.push_back(std::move(condition));
  }

  // Every group of joined tables once, where its first table stands; the
  // nesting is written with an explicit stack (a chain of joins is deep).
  Text out;
  std::vector<bool> written(leaves.size(), false);
  struct Step {
    std::size_t node;
    int state;
    bool nested;
  };
  std::vector<Step> stack;
  for (std::size_t leaf = 0; leaf < leaves.size(); ++leaf) {
    const std::size_t root = find(leaf);
    if (written[root]) continue;
    written[root] = true;
    if (!out.empty()) out += u", ";
    stack.push_back(Step{top[root], 0, false});
    while (!stack.empty()) {
      const std::size_t at = stack.size() - 1;
      const Step step = stack[at];
      if (step.node < leaves.size()) {
        out += leaves[step.node];
        stack.pop_back();
        continue;
      }
      const Join& join = nodes[step.node - leaves.size()];
      if (step.state == 0) {
        if (step.nested) out += u'(';
        stack[at].state = 1;
        stack.push_back(Step{join.left, 0, true});
      } else if (step.state == 1) {
        out += u" ";
        out += join.word;
        out += u" JOIN ";
        stack[at].state = 2;
        stack.push_back(Step{join.right, 0, true});
      } else {
        out += u" ON ";
        if (join.conditions.size() == 1) {
          out += join.conditions.front();
        } else {
          for (std::size_t c = 0; c < join.conditions.size(); ++c) {
            if (c) out += u" AND ";
            out += u"(" + join.conditions[c] + u")";
          }
        }
        if (step.nested) out += u')';
        stack.pop_back();
      }
    }
  }
  return CString(std::move(out));
}
