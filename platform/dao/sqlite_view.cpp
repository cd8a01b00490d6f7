#include "platform/dao/sqlite_view.h"

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace {

// ---- tokens ----

bool IsBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }
// Characters that are blanks to a reader of text but part of a bare name to
// SQLite (which takes every non-ASCII character into a name).
bool LooksBlank(char16_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}
bool NameStart(char16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0x80 && !LooksBlank(c));
}
bool NameChar(char16_t c) { return NameStart(c) || IsDigit(c) || c == '$'; }

char16_t AsciiLower(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }

// Names as SQLite compares them: ASCII letters without regard to case.
bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}
bool SameName(const CString& a, const CString& b) { return SameName(a.str(), b.str()); }
// The key of a name as SQLite compares it.
std::u16string Key(const std::u16string& name) {
  std::u16string k = name;
  for (char16_t& c : k) c = AsciiLower(c);
  return k;
}
// A name folded as CompareNoCase folds it: equal for all names SQLite takes
// as one, and for some it does not (a check that refuses on it is on the
// safe side).
std::u16string Folded(const CString& name) {
  CString f = name;
  return f.MakeLower().str();
}

bool IsWord(const std::u16string& a, const char* w) {
  std::size_t n = std::strlen(w);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (AsciiLower(a[i]) != AsciiLower(char16_t(w[i]))) return false;
  return true;
}

struct Tok {
  enum Kind { End, Word, Quoted, Str, Num, Op } kind = End;
  std::u16string text;  // Word: as written; Quoted: the name; Str: the value; Num: as written; Op: the operator
  bool real = false;    // Num: with a point or an exponent
  bool zero = false;    // Num: its value is 0
  // Num: no exponent, at most 4 decimals and 15 digits: exact as a Currency
  // and as a Decimal, and as a double SQLite compares like either.
  bool exactMoney = false;
  std::size_t begin = 0, end = 0;  // where it stands in the text
};

// Printable ASCII: characters NOCASE compares as Jet does.
bool PlainText(const std::u16string& s) {
  for (char16_t c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

bool Tokenize(const std::u16string& s, std::vector<Tok>* out, std::string* why) {
  // Control characters end SQLite's reading of the text (NUL) or are read
  // otherwise by the two; a lone surrogate does not survive the way to UTF-8.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if ((c < 0x20 && !IsBlank(c)) || c == 0x7F) return *why = "a control character", false;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) return *why = "a lone surrogate", false;
  }
  const std::size_t n = s.size();
  std::size_t i = 0;
  for (;;) {
    while (i < n && IsBlank(s[i])) ++i;
    if (i >= n) break;
    Tok t;
    t.begin = i;
    const char16_t c = s[i];
    if (c == '[') {
      std::size_t j = i + 1;
      while (j < n && s[j] != ']') ++j;
      if (j >= n) return *why = "an unclosed [", false;
      t.kind = Tok::Quoted;
      t.text = s.substr(i + 1, j - i - 1);
      i = j + 1;
      // "]]": one name to Jet's reader, a name and a stray "]" to SQLite.
      if (i < n && s[i] == ']') return *why = "a ] in a name", false;
      if (t.text.empty()) return *why = "an empty name", false;
    } else if (c == '`' || c == '"' || c == '\'') {
      std::size_t j = i + 1;
      for (;;) {
        if (j >= n) return *why = "an unclosed quote", false;
        if (s[j] == c) {
          if (j + 1 < n && s[j + 1] == c) {
            t.text += c;
            j += 2;
            continue;
          }
          break;
        }
        t.text += s[j++];
      }
      i = j + 1;
      t.kind = c == '`' ? Tok::Quoted : Tok::Str;
      if (t.kind == Tok::Quoted && t.text.empty()) return *why = "an empty name", false;
    } else if (IsDigit(c)) {
      std::size_t j = i, digits = 0, decimals = 0;
      bool nonzero = false;
      for (; j < n && IsDigit(s[j]); ++j) {
        nonzero = nonzero || s[j] != '0';
        digits += nonzero ? 1 : 0;
      }
      if (j < n && s[j] == '.') {
        t.real = true;
        ++j;
        for (; j < n && IsDigit(s[j]); ++j, ++decimals) {
          nonzero = nonzero || s[j] != '0';
          digits += nonzero ? 1 : 0;
        }
      }
      t.exactMoney = decimals <= 4 && digits <= 15;
      if (j < n && (s[j] == 'e' || s[j] == 'E')) {
        t.exactMoney = false;
        t.real = true;
        ++j;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        const std::size_t digits = j;
        while (j < n && IsDigit(s[j])) ++j;
        if (j == digits) return *why = "a number without its exponent", false;
      }
      // 0x1F is a number to SQLite, a number and a name to Jet.
      if (j < n && (NameChar(s[j]) || s[j] == '.')) return *why = "a number run into a name", false;
      t.kind = Tok::Num;
      t.text = s.substr(i, j - i);
      t.zero = !nonzero;
      i = j;
    } else if (NameStart(c)) {
      std::size_t j = i;
      while (j < n && NameChar(s[j])) ++j;
      t.kind = Tok::Word;
      t.text = s.substr(i, j - i);
      i = j;
    } else {
      t.kind = Tok::Op;
      const char16_t d = i + 1 < n ? s[i + 1] : 0;
      if ((c == '<' && (d == '=' || d == '>')) || (c == '>' && d == '=')) {
        t.text = {c, d};
        i += 2;
      } else if (std::strchr("(),.;*+-=<>", int(c)) && c != 0) {
        // "--" begins a comment to SQLite; ".5" is not read alike.
        if (c == '-' && d == '-') return *why = "--", false;
        if (c == '.' && IsDigit(d)) return *why = "a number that begins with a point", false;
        t.text = c;
        ++i;
      } else {
        // & / \ ^ Mod-like symbols, #dates#, ! and ? (Jet's references and
        // parameters), || and the rest: read otherwise by one of the two.
        *why = "the character ";
        *why += c < 0x80 ? std::string(1, char(c)) : std::string("beyond ASCII");
        return false;
      }
    }
    t.end = i;
    out->push_back(std::move(t));
  }
  out->push_back(Tok());
  return true;
}

// The text with every string written as an SQL string: '...', quotes doubled.
std::u16string SqlStrings(const std::u16string& s, const std::vector<Tok>& toks) {
  std::u16string out;
  std::size_t at = 0;
  for (const Tok& t : toks) {
    if (t.kind != Tok::Str) continue;
    out.append(s, at, t.begin - at);
    out += u'\'';
    for (char16_t c : t.text) {
      if (c == u'\'') out += u'\'';
      out += c;
    }
    out += u'\'';
    at = t.end;
  }
  out.append(s, at, std::u16string::npos);
  return out;
}

// ---- the query ----

bool Numeric(ViewValue v) { return v == ViewValue::Int || v == ViewValue::Real; }
bool IsText(ViewValue v) { return v == ViewValue::Text || v == ViewValue::Memo; }

struct Expr {
  ViewValue v = ViewValue::Other;
  bool noCase = false;     // a column reference carrying the case-insensitive collation
  bool plain = true;       // its values compare alike (ViewColumn::m_bPlainValues)
  bool column = false;     // a column reference (in parentheses or not)
  bool paren = false;      // written in parentheses
  int src = -1, col = -1;  // the column, when `column`
  bool literal = false;
  bool zero = false;       // the number 0
  bool exactMoney = false;  // a number written so (Tok::exactMoney)
};

// Currency and Decimal values compared with each other, with whole numbers
// or with numbers written with few digits: as numbers where every value that
// takes part is stored as one (plain). Jet compares a Double with them as a
// Currency (rounded to 4 decimals) or a Decimal, SQLite as doubles: a Double
// column, a sum of Doubles or a number of more digits could compare
// otherwise.
bool MoneyBeside(const Expr& e) {
  return e.v == ViewValue::Money || (e.v == ViewValue::Int && !e.literal) || (Numeric(e.v) && e.exactMoney);
}
bool MoneyAndNumber(const Expr& a, const Expr& b) {
  return (a.v == ViewValue::Money && MoneyBeside(b)) || (b.v == ViewValue::Money && MoneyBeside(a));
}

// Values whose comparison depends on what they hold: text beyond printable
// ASCII, times of day on or before 30 December 1899, and Currency and Decimal
// values of more digits than a number holds (kept as text).
bool NeedsPlain(ViewValue v) {
  return v == ViewValue::Text || v == ViewValue::Memo || v == ViewValue::Date || v == ViewValue::Money;
}

// Equality (=, <>, In) computed alike: values of one kind; text only where
// the collation of a column makes SQLite compare without regard to case;
// text and dates only of plain values.
bool EqualAlike(const Expr& a, const Expr& b) {
  if ((NeedsPlain(a.v) && !a.plain) || (NeedsPlain(b.v) && !b.plain)) return false;
  if (a.v == ViewValue::Null || b.v == ViewValue::Null) return true;
  if ((Numeric(a.v) && Numeric(b.v)) || MoneyAndNumber(a, b)) return true;
  if (a.v == ViewValue::Single || b.v == ViewValue::Single)
    return (a.v == ViewValue::Single || a.v == ViewValue::Int) && (b.v == ViewValue::Single || b.v == ViewValue::Int);
  // Yes is -1 to Jet and 1 here: equal to another truth value or to 0 alike.
  if (a.v == ViewValue::YesNo || b.v == ViewValue::YesNo)
    return (a.v == ViewValue::YesNo || (a.literal && a.zero)) && (b.v == ViewValue::YesNo || (b.literal && b.zero));
  // SQLite takes the collation of the left side, or of the right one when
  // the left is no column (a column of an earlier view may have the default).
  if (IsText(a.v) && IsText(b.v)) return a.noCase || (!a.column && b.noCase);
  return a.v == ViewValue::Date && b.v == ViewValue::Date;
}

// Order (<, >, <=, >=) computed alike. Text is not: Jet's sort order places
// symbols and letters beyond ASCII elsewhere than any collation of SQLite.
bool OrderAlike(const Expr& a, const Expr& b) {
  if ((NeedsPlain(a.v) && !a.plain) || (NeedsPlain(b.v) && !b.plain)) return false;
  if (a.v == ViewValue::Null || b.v == ViewValue::Null) return true;
  if ((Numeric(a.v) && Numeric(b.v)) || MoneyAndNumber(a, b)) return true;
  if (a.v == ViewValue::Single || b.v == ViewValue::Single)
    return (a.v == ViewValue::Single || a.v == ViewValue::Int) && (b.v == ViewValue::Single || b.v == ViewValue::Int);
  return a.v == ViewValue::Date && b.v == ViewValue::Date;
}

// DISTINCT, GROUP BY and UNION tell values apart alike.
bool GroupsAlike(ViewValue v, bool noCase, bool plain) {
  if (NeedsPlain(v) && !plain) return false;
  switch (v) {
    case ViewValue::Null:
    case ViewValue::Int:
    case ViewValue::Real:
    case ViewValue::Single:
    case ViewValue::YesNo:
    case ViewValue::Money:
    case ViewValue::Date: return true;
    case ViewValue::Text: return noCase;
    default: return false;  // Memo (cut to 255 by Jet), Other
  }
}

// ORDER BY sorts alike (text: see the header).
bool SortsAlike(ViewValue v, bool noCase, bool plain) {
  if (NeedsPlain(v) && !plain) return false;
  switch (v) {
    case ViewValue::Int:
    case ViewValue::Real:
    case ViewValue::Single:
    case ViewValue::Money:
    case ViewValue::Date: return true;
    case ViewValue::Text: return noCase;
    default: return false;  // Yes sorts first in Jet (-1), last here (1)
  }
}

struct Source {
  CString ref;   // the name the query uses: its alias, else the table's name
  CString name;  // the table's or view's name
  std::vector<ViewColumn> cols;
};

struct Part {
  std::vector<Source> sources;
  std::vector<ViewColumn> out;
  std::vector<Expr> outExpr;     // of each result column (a star's columns as references)
  std::vector<CString> aliases;  // the names given with AS
  bool distinct = false;
  bool grouped = false;  // GROUP BY, HAVING or an aggregate
  bool star = false;
  std::set<std::pair<int, int>> groupCols;
  std::vector<std::pair<int, int>> looseRefs;  // columns read outside aggregates in the list, HAVING, ORDER BY
  // The sources by the name the query uses, and their columns by name (Key).
  std::map<std::u16string, std::vector<int>> sourceIndex;
  std::map<std::u16string, std::vector<std::pair<int, int>>> columnIndex;
  std::set<std::u16string> folded;  // every column name of the sources, Folded
};

constexpr int kMaxDepth = 200;
// SQLite makes no view of more result columns (SQLITE_MAX_COLUMN); a text
// from a damaged file that asks for more (a list of stars) is not read on.
constexpr std::size_t kMaxResultColumns = 2000;
// The columns of all tables and views a statement reads, each held with its
// names while the statement is checked: far above what a query of Jet reads
// (at most 255 fields a table), a bound on the memory a damaged text takes.
constexpr std::size_t kMaxColumnsRead = std::size_t(1) << 18;

class Checker {
public:
  Checker(std::vector<Tok> toks, const ViewSourceLookup& lookup) : m_t(std::move(toks)), m_lookup(lookup) {}

  bool Run(std::vector<ViewColumn>* columns) {
    bool dedupe = false;
    if (!SelectCore()) return false;
    while (Kw("UNION")) {
      ++m_i;
      if (!Accept("ALL")) dedupe = true;
      if (!SelectCore()) return false;
    }
    if (Kw("ORDER") && Kw("BY", 1)) {
      m_i += 2;
      if (m_parts.size() == 1 ? !OrderBy() : !CompoundOrderBy()) return false;
    }
    AcceptOp(";");
    if (P().kind != Tok::End) return Fail("text after the statement");
    for (Part& p : m_parts)
      if (!Grouping(p)) return false;
    return Union(dedupe, columns);
  }

  std::string m_why;

private:
  // ---- cursor ----
  const Tok& P(std::size_t k = 0) const {
    const std::size_t at = m_i + k;
    return at < m_t.size() ? m_t[at] : m_t.back();
  }
  bool Kw(const char* w, std::size_t k = 0) const { return P(k).kind == Tok::Word && IsWord(P(k).text, w); }
  bool Accept(const char* w) {
    if (!Kw(w)) return false;
    ++m_i;
    return true;
  }
  bool IsOp(const char* op, std::size_t k = 0) const {
    const Tok& t = P(k);
    if (t.kind != Tok::Op || t.text.size() != std::strlen(op)) return false;
    for (std::size_t i = 0; i < t.text.size(); ++i)
      if (t.text[i] != char16_t(op[i])) return false;
    return true;
  }
  bool AcceptOp(const char* op) {
    if (!IsOp(op)) return false;
    ++m_i;
    return true;
  }
  bool Fail(const char* why) {
    if (m_why.empty()) m_why = why;
    return false;
  }
  bool Fail(const std::string& why) { return Fail(why.c_str()); }
  // Why values are not alike: the values held, or their kind.
  static std::string Otherwise(const char* what, ViewValue v, bool plain) {
    std::string why = what;
    if (NeedsPlain(v) && !plain)
      return why + (IsText(v)                  ? " holding text beyond printable ASCII"
                    : v == ViewValue::Money ? " holding more digits than a number keeps"
                                            : " holding times of day before 31 December 1899");
    return why + " otherwise by SQLite";
  }
  Part& Cur() { return m_parts[m_cur]; }

  // A name where the query names a table, a column or an alias. A bare word
  // SQLite knows as a keyword, or one Jet reads as an operator or a
  // constant, may not be read as a name alike.
  bool NameOk(const Tok& t) const {
    if (t.kind == Tok::Quoted) return true;
    if (t.kind != Tok::Word) return false;
    static const char* const kJetWords[] = {"MOD",   "XOR", "EQV", "IMP", "ALIKE", "TOP", "DISTINCTROW", "PERCENT",
                                            "TRUE", "FALSE", "YES", "NO",  "ON",    "OFF", "PIVOT", "TRANSFORM"};
    for (const char* w : kJetWords)
      if (IsWord(t.text, w)) return false;
    const std::string u = CString(t.text).ToUtf8();
    return sqlite3_keyword_check(u.c_str(), int(u.size())) == 0;
  }
  bool Name(CString* out) {
    if (!NameOk(P())) return false;
    *out = CString(P().text);
    ++m_i;
    return true;
  }

  // ---- a SELECT without ORDER BY ----
  bool SelectCore() {
    if (!Accept("SELECT")) return Fail("a part that is no SELECT");
    m_parts.emplace_back();
    m_cur = m_parts.size() - 1;
    if (Accept("DISTINCT")) Cur().distinct = true;
    else Accept("ALL");
    // The list ends at FROM (or where the part ends without one); the FROM
    // clause is read first, for the names the list uses.
    const std::size_t listStart = m_i;
    std::size_t k = m_i;
    int depth = 0;
    for (; k < m_t.size(); ++k) {
      const Tok& t = m_t[k];
      if (t.kind == Tok::End) break;
      if (t.kind == Tok::Op && t.text == u"(") ++depth;
      if (t.kind == Tok::Op && t.text == u")" && --depth < 0) break;
      if (t.kind == Tok::Op && t.text == u";") break;
      if (depth == 0 && t.kind == Tok::Word &&
          (IsWord(t.text, "FROM") || IsWord(t.text, "WHERE") || IsWord(t.text, "GROUP") ||
           IsWord(t.text, "HAVING") || IsWord(t.text, "ORDER") || IsWord(t.text, "UNION")))
        break;
    }
    const std::size_t listEnd = k;
    m_i = listEnd;
    std::vector<std::pair<std::size_t, std::size_t>> conditions;
    if (Accept("FROM")) {
      do {
        if (!JoinItem(&conditions, 0)) return false;
      } while (AcceptOp(","));
    }
    const std::size_t afterFrom = m_i;
    for (const auto& c : conditions) {
      m_i = c.first;
      if (!Condition(false) || m_i != c.second) return Fail("a join condition");
    }
    m_i = listStart;
    m_listEnd = listEnd;
    if (!List() || m_i != listEnd) return Fail("the list of the SELECT");
    if (!Aliases()) return false;
    m_i = afterFrom;
    if (Accept("WHERE") && !Condition(false)) return false;
    if (Kw("GROUP") && Kw("BY", 1)) {
      m_i += 2;
      Cur().grouped = true;
      do {
        Expr e;
        if (!Expression(&e)) return false;
        if (!e.column) return Fail("GROUP BY of an expression");
        if (!GroupsAlike(e.v, e.noCase, e.plain)) return Fail(Otherwise("GROUP BY of values grouped", e.v, e.plain));
        Cur().groupCols.emplace(e.src, e.col);
      } while (AcceptOp(","));
    }
    if (Accept("HAVING")) {
      if (!Cur().grouped) return Fail("HAVING without GROUP BY or an aggregate");
      m_track = true;
      const bool ok = Condition(true);
      m_track = false;
      if (!ok) return false;
    }
    return true;
  }

  // table [[AS] alias] | ( join ) , then joins: INNER|LEFT [OUTER]|RIGHT [OUTER] JOIN item ON condition.
  // The conditions are read once every table is known.
  bool JoinItem(std::vector<std::pair<std::size_t, std::size_t>>* conditions, int depth) {
    if (depth > kMaxDepth) return Fail("joins nested too deep");
    if (!JoinPrimary(conditions, depth)) return false;
    for (;;) {
      if (Kw("INNER") && Kw("JOIN", 1)) {
        m_i += 2;
      } else if (Kw("LEFT") || Kw("RIGHT")) {
        ++m_i;
        Accept("OUTER");
        if (!Accept("JOIN")) return Fail("LEFT or RIGHT without JOIN");
      } else {
        return true;
      }
      if (!JoinPrimary(conditions, depth) || !Accept("ON")) return Fail("a join without ON");
      const std::size_t start = m_i;
      int level = 0;
      for (; m_i < m_t.size(); ++m_i) {
        const Tok& t = P();
        if (t.kind == Tok::End) break;
        if (t.kind == Tok::Op && t.text == u"(") ++level;
        if (t.kind == Tok::Op && t.text == u")" && --level < 0) break;
        if (level > 0) continue;
        if ((t.kind == Tok::Op && (t.text == u"," || t.text == u";")) ||
            (t.kind == Tok::Word &&
             (IsWord(t.text, "INNER") || IsWord(t.text, "LEFT") || IsWord(t.text, "RIGHT") ||
              IsWord(t.text, "JOIN") || IsWord(t.text, "WHERE") || IsWord(t.text, "GROUP") ||
              IsWord(t.text, "HAVING") || IsWord(t.text, "ORDER") || IsWord(t.text, "UNION"))))
          break;
      }
      if (m_i == start) return Fail("an empty join condition");
      conditions->emplace_back(start, m_i);
    }
  }

  bool JoinPrimary(std::vector<std::pair<std::size_t, std::size_t>>* conditions, int depth) {
    if (AcceptOp("(")) {
      if (Kw("SELECT")) return Fail("a subquery");
      if (!JoinItem(conditions, depth + 1)) return false;
      return AcceptOp(")") || Fail("an unclosed (");
    }
    Source s;
    if (!Name(&s.name)) return Fail("a FROM without a table's name");
    if (!m_lookup(s.name, &s.cols)) return Fail("a table or query the new database does not hold");
    m_columnsRead += s.cols.size();
    if (m_columnsRead > kMaxColumnsRead) return Fail("a query reading more columns than a view is made of");
    s.ref = s.name;
    if (Accept("AS")) {
      if (!Name(&s.ref)) return Fail("AS without a name");
    } else if (NameOk(P())) {
      Name(&s.ref);
    }
    Part& p = Cur();
    std::vector<int>& same = p.sourceIndex[Key(s.ref.str())];
    if (!same.empty()) return Fail("a table named twice");
    const int at = int(p.sources.size());
    same.push_back(at);
    for (std::size_t c = 0; c < s.cols.size(); ++c) {
      if (s.cols[c].m_strName.IsEmpty()) continue;  // a column a later query cannot name
      p.columnIndex[Key(s.cols[c].m_strName.str())].emplace_back(at, int(c));
      p.folded.insert(Folded(s.cols[c].m_strName));
    }
    p.sources.push_back(std::move(s));
    return true;
  }

  // ---- the list ----
  bool List() {
    Part& p = Cur();
    do {
      if (IsOp("*")) {
        ++m_i;
        if (p.sources.empty()) return Fail("* without a table");
        for (std::size_t s = 0; s < p.sources.size(); ++s)
          if (!AddStar(int(s))) return false;
        continue;
      }
      if ((P().kind == Tok::Word || P().kind == Tok::Quoted) && IsOp(".", 1) && IsOp("*", 2)) {
        if (!NameOk(P())) return Fail("a table's name SQLite reads otherwise");
        const int s = FindSource(CString(P().text));
        if (s < 0) return false;
        m_i += 3;
        if (!AddStar(s)) return false;
        continue;
      }
      Expr e;
      m_track = true;
      m_aggAllowed = true;
      const bool ok = Expression(&e);
      m_track = false;
      m_aggAllowed = false;
      if (!ok) return false;
      if (p.out.size() >= kMaxResultColumns) return Fail("more columns than SQLite makes a view of");
      ViewColumn c;
      c.m_value = e.v;
      c.m_bNoCase = e.noCase;
      c.m_bPlainValues = e.plain;
      if (Accept("AS")) {
        if (!Name(&c.m_strName)) return Fail("AS without a name");
        p.aliases.push_back(c.m_strName);
      } else if (m_i != m_listEnd && !IsOp(",")) {
        return Fail("a name after an expression without AS");
      } else if (e.column && !e.paren) {
        c.m_strName = p.sources[std::size_t(e.src)].cols[std::size_t(e.col)].m_strName;
      }
      p.out.push_back(c);
      p.outExpr.push_back(e);
    } while (AcceptOp(","));
    return true;
  }

  bool AddStar(int s) {
    Part& p = Cur();
    p.star = true;
    const std::vector<ViewColumn>& cols = p.sources[std::size_t(s)].cols;
    if (cols.size() > kMaxResultColumns - p.out.size()) return Fail("more columns than SQLite makes a view of");
    for (std::size_t c = 0; c < cols.size(); ++c) {
      Expr e;
      e.v = cols[c].m_value;
      e.noCase = cols[c].m_bNoCase;
      e.plain = cols[c].m_bPlainValues;
      e.column = true;
      e.src = s;
      e.col = int(c);
      p.out.push_back(cols[c]);
      p.outExpr.push_back(e);
    }
    return true;
  }

  // An alias that is also a column's name is read as the column by Jet and
  // as the alias by SQLite's ORDER BY; two alike are one name to SQLite.
  bool Aliases() {
    Part& p = Cur();
    std::set<std::u16string> seen;
    for (const CString& a : p.aliases)
      if (!seen.insert(Folded(a)).second) return Fail("two columns with one name");
    for (std::size_t k = 0; k < p.out.size(); ++k) {
      const Expr& e = p.outExpr[k];
      const CString& name = p.out[k].m_strName;
      if (name.IsEmpty() ||
          (e.column && !e.paren && SameName(p.sources[std::size_t(e.src)].cols[std::size_t(e.col)].m_strName, name)))
        continue;
      if (p.folded.count(Folded(name))) return Fail("an alias that is also a column's name");
    }
    return true;
  }

  int FindSource(const CString& ref) {
    const Part& p = Cur();
    auto it = p.sourceIndex.find(Key(ref.str()));
    if (it == p.sourceIndex.end() || it->second.size() != 1) return Fail("a table that is not in FROM"), -1;
    return it->second[0];
  }

  // ---- clauses after the list ----
  bool Condition(bool aggregates) {
    Expr e;
    m_aggAllowed = aggregates;
    const bool ok = Expression(&e);
    m_aggAllowed = false;
    if (!ok) return false;
    if (e.v != ViewValue::YesNo && e.v != ViewValue::Int && e.v != ViewValue::Null)
      return Fail("a condition that is no truth value");
    return true;
  }

  bool OrderBy() {
    Part& p = Cur();
    std::set<std::pair<int, int>> listed;
    do {
      Expr e;
      m_track = true;
      m_aggAllowed = true;
      const bool ok = Expression(&e);
      m_track = false;
      m_aggAllowed = false;
      if (!ok) return false;
      // SQLite reads a number as a column's position, Jet as a value.
      if (e.literal) return Fail("ORDER BY of a constant");
      if (!SortsAlike(e.v, e.noCase, e.plain)) return Fail(Otherwise("ORDER BY of values sorted", e.v, e.plain));
      if (p.distinct) {
        if (listed.empty())
          for (const Expr& o : p.outExpr)
            if (o.column) listed.emplace(o.src, o.col);
        if (!e.column || !listed.count({e.src, e.col}))
          return Fail("DISTINCT with ORDER BY of a column it does not list");
      }
      if (!Accept("ASC")) Accept("DESC");
    } while (AcceptOp(","));
    return true;
  }

  // ORDER BY of a UNION: names of the first part's columns, which every part
  // has in the same place (SQLite looks for them in each part).
  bool CompoundOrderBy() {
    std::vector<std::map<std::u16string, std::vector<int>>> outNames;  // of each part
    do {
      if (P().kind != Tok::Word && P().kind != Tok::Quoted) return Fail("ORDER BY of a UNION by other than a name");
      if (!NameOk(P())) return Fail("a name SQLite reads otherwise");
      const std::u16string name = Folded(CString(P().text));
      ++m_i;
      if (outNames.empty()) {
        outNames.resize(m_parts.size());
        for (std::size_t k = 0; k < m_parts.size(); ++k)
          for (std::size_t c = 0; c < m_parts[k].out.size(); ++c)
            if (!m_parts[k].out[c].m_strName.IsEmpty())
              outNames[k][Folded(m_parts[k].out[c].m_strName)].push_back(int(c));
      }
      int at = -1;
      for (std::size_t k = 0; k < outNames.size(); ++k) {
        auto it = outNames[k].find(name);
        if (it == outNames[k].end()) continue;
        if (k == 0 && it->second.size() == 1) at = it->second[0];
        if (it->second.size() != 1 || it->second[0] != at)
          return Fail("ORDER BY of a name the parts of a UNION give different columns");
      }
      if (at < 0) return Fail("ORDER BY of a UNION by a name its first part does not give");
      m_unionOrder.push_back(at);
      if (!Accept("ASC")) Accept("DESC");
    } while (AcceptOp(","));
    return true;
  }

  // An aggregate query reads, outside its aggregates, only the columns it
  // groups by: SQLite would give any row's value where Jet refuses.
  bool Grouping(const Part& p) {
    if (!p.grouped) return true;
    if (p.star) return Fail("* in an aggregate query");
    for (const auto& r : p.looseRefs)
      if (!p.groupCols.count(r)) return Fail("a column neither grouped nor aggregated");
    return true;
  }

  bool Union(bool dedupe, std::vector<ViewColumn>* columns) {
    const Part& first = m_parts[0];
    for (const Part& p : m_parts) {
      if (p.out.size() != first.out.size()) return Fail("parts of a UNION with different column counts");
      if (p.distinct)
        for (const ViewColumn& c : p.out)
          if (!GroupsAlike(c.m_value, c.m_bNoCase, c.m_bPlainValues))
            return Fail(Otherwise("DISTINCT of values told apart", c.m_value, c.m_bPlainValues));
    }
    columns->clear();
    for (std::size_t c = 0; c < first.out.size(); ++c) {
      ViewColumn col = first.out[c];
      for (std::size_t k = 1; k < m_parts.size(); ++k) {
        const ViewColumn& o = m_parts[k].out[c];
        col.m_bPlainValues = col.m_bPlainValues && o.m_bPlainValues;
        if (o.m_value == ViewValue::Null) {
        } else if (col.m_value == ViewValue::Null) {
          col.m_value = o.m_value;
        } else if (Numeric(col.m_value) && Numeric(o.m_value)) {
          if (o.m_value == ViewValue::Real) col.m_value = ViewValue::Real;
        } else if (col.m_value != o.m_value) {
          return Fail("a UNION of values of different kinds");
        }
      }
      // SQLite tells the rows of a UNION apart, sorts them and compares the
      // view's column by the collation of the first part that has one; a
      // column of an earlier view may have SQLite's default there. Only a
      // first part that reads a case-insensitive column is sure to give it.
      col.m_bNoCase = first.out[c].m_bNoCase && col.m_value == ViewValue::Text;
      if (dedupe && !GroupsAlike(col.m_value, col.m_bNoCase, col.m_bPlainValues))
        return Fail(Otherwise("UNION of values told apart", col.m_value, col.m_bPlainValues));
      columns->push_back(col);
    }
    for (int at : m_unionOrder) {
      const ViewColumn& c = (*columns)[std::size_t(at)];
      if (!SortsAlike(c.m_value, c.m_bNoCase, c.m_bPlainValues))
        return Fail(Otherwise("ORDER BY of values sorted", c.m_value, c.m_bPlainValues));
    }
    // A view's column keeps a name only where Jet gives it the same.
    std::map<std::u16string, int> uses;
    for (const ViewColumn& c : *columns)
      if (!c.m_strName.IsEmpty()) ++uses[Folded(c.m_strName)];
    for (ViewColumn& c : *columns)
      if (!c.m_strName.IsEmpty() && uses[Folded(c.m_strName)] > 1) c.m_strName.Empty();
    return true;
  }

  // ---- expressions ----
  bool Expression(Expr* e) {
    if (++m_depth > kMaxDepth) return Fail("an expression nested too deep");
    const bool ok = Or(e);
    --m_depth;
    return ok;
  }

  static bool Truth(const Expr& e) { return e.v == ViewValue::YesNo || e.v == ViewValue::Null; }
  static Expr Value(ViewValue v) {
    Expr e;
    e.v = v;
    return e;
  }

  // And and Or are bitwise in Jet: alike only on truth values.
  bool Or(Expr* e) {
    if (!And(e)) return false;
    while (Accept("OR")) {
      Expr r;
      if (!And(&r)) return false;
      if (!Truth(*e) || !Truth(r)) return Fail("Or of values that are no truth values");
      *e = Value(ViewValue::YesNo);
    }
    return true;
  }

  bool And(Expr* e) {
    if (!Not(e)) return false;
    while (Accept("AND")) {
      Expr r;
      if (!Not(&r)) return false;
      if (!Truth(*e) || !Truth(r)) return Fail("And of values that are no truth values");
      *e = Value(ViewValue::YesNo);
    }
    return true;
  }

  bool Not(Expr* e) {
    if (Accept("NOT")) {
      if (++m_depth > kMaxDepth) return Fail("an expression nested too deep");
      const bool ok = Not(e);
      --m_depth;
      if (!ok) return false;
      if (!Truth(*e)) return Fail("Not of a value that is no truth value");
      *e = Value(ViewValue::YesNo);
      return true;
    }
    return Comparison(e);
  }

  bool IsComparisonNext() const {
    return IsOp("=") || IsOp("<>") || IsOp("<") || IsOp(">") || IsOp("<=") || IsOp(">=") || Kw("IS") ||
           Kw("IN") || Kw("LIKE") || Kw("ALIKE") || Kw("BETWEEN") || Kw("NOT");
  }

  // One comparison: Jet reads a = b < c as (a = b) < c, SQLite as a = (b < c).
  bool Comparison(Expr* e) {
    if (!Additive(e)) return false;
    if (!IsComparisonNext()) return true;
    const Expr l = *e;
    if (IsOp("=") || IsOp("<>") || IsOp("<") || IsOp(">") || IsOp("<=") || IsOp(">=")) {
      const bool equality = IsOp("=") || IsOp("<>");
      ++m_i;
      Expr r;
      if (!Additive(&r)) return false;
      if (equality ? !EqualAlike(l, r) : !OrderAlike(l, r)) {
        if ((NeedsPlain(l.v) && !l.plain) || (NeedsPlain(r.v) && !r.plain))
          return Fail(Otherwise("a comparison of values compared", NeedsPlain(l.v) && !l.plain ? l.v : r.v, false));
        if (IsText(l.v) && IsText(r.v))
          return Fail(equality ? "text compared with regard to case" : "text compared by its order");
        return Fail("a comparison of values compared otherwise by SQLite");
      }
    } else if (Accept("IS")) {
      Accept("NOT");
      if (!Accept("NULL")) return Fail("Is of other than Null");
    } else {
      Accept("NOT");
      if (Kw("LIKE") || Kw("ALIKE")) return Fail("Like (Jet's wildcards are not SQLite's)");
      if (Kw("BETWEEN")) return Fail("Between");
      if (!Accept("IN") || !AcceptOp("(")) return Fail("Not in a comparison");
      if (Kw("SELECT")) return Fail("a subquery");
      // SQLite compares an In list by the collation of its left side.
      if (IsText(l.v) && !l.noCase) return Fail("text compared with regard to case");
      do {
        Expr r;
        if (!Expression(&r)) return false;
        if (!EqualAlike(l, r)) {
          if ((NeedsPlain(l.v) && !l.plain) || (NeedsPlain(r.v) && !r.plain))
            return Fail(Otherwise("In of values compared", NeedsPlain(l.v) && !l.plain ? l.v : r.v, false));
          return Fail("In of values compared otherwise by SQLite");
        }
      } while (AcceptOp(","));
      if (!AcceptOp(")")) return Fail("an unclosed In list");
    }
    *e = Value(ViewValue::YesNo);
    if (IsComparisonNext()) return Fail("comparisons in a row");
    return true;
  }

  static bool Arithmetic(const Expr& a, const Expr& b, Expr* out) {
    const bool an = Numeric(a.v) || a.v == ViewValue::Null, bn = Numeric(b.v) || b.v == ViewValue::Null;
    if (!an || !bn) return false;
    ViewValue v = ViewValue::Int;
    if (a.v == ViewValue::Real || b.v == ViewValue::Real) v = ViewValue::Real;
    if (a.v == ViewValue::Null || b.v == ViewValue::Null) v = ViewValue::Null;
    *out = Value(v);
    return true;
  }

  // + and - of numbers (+ joins text in Jet, and dates are text here).
  bool Additive(Expr* e) {
    if (!Multiplicative(e)) return false;
    while (IsOp("+") || IsOp("-")) {
      ++m_i;
      Expr r;
      if (!Multiplicative(&r)) return false;
      if (!Arithmetic(*e, r, e)) return Fail("+ or - of values other than whole numbers and Doubles");
    }
    return true;
  }

  bool Multiplicative(Expr* e) {
    if (!Unary(e)) return false;
    while (AcceptOp("*")) {
      Expr r;
      if (!Unary(&r)) return false;
      if (!Arithmetic(*e, r, e)) return Fail("* of values other than whole numbers and Doubles");
    }
    return true;
  }

  bool Unary(Expr* e) {
    if (IsOp("+")) return Fail("a unary +");
    if (!AcceptOp("-")) return Primary(e);
    if (++m_depth > kMaxDepth) return Fail("an expression nested too deep");
    const bool ok = Unary(e);
    --m_depth;
    if (!ok) return false;
    if (!Numeric(e->v) && e->v != ViewValue::Null) return Fail("- of a value other than a number");
    const bool literal = e->literal, zero = e->zero, exactMoney = e->exactMoney;
    *e = Value(e->v);
    e->literal = literal;
    e->zero = zero;
    e->exactMoney = exactMoney;
    return true;
  }

  bool Primary(Expr* e) {
    const Tok& t = P();
    if (t.kind == Tok::Num) {
      *e = Value(t.real ? ViewValue::Real : ViewValue::Int);
      e->literal = true;
      e->zero = t.zero;
      e->exactMoney = t.exactMoney;
      ++m_i;
      return true;
    }
    if (t.kind == Tok::Str) {
      *e = Value(ViewValue::Text);
      e->literal = true;
      e->plain = PlainText(t.text);
      ++m_i;
      return true;
    }
    if (IsOp("(")) {
      if (Kw("SELECT", 1)) return Fail("a subquery");
      ++m_i;
      if (!Expression(e)) return false;
      if (!AcceptOp(")")) return Fail("an unclosed (");
      e->paren = true;
      return true;
    }
    if (t.kind == Tok::Word && IsWord(t.text, "NULL")) {
      *e = Value(ViewValue::Null);
      e->literal = true;
      ++m_i;
      return true;
    }
    if (t.kind == Tok::Word && (IsWord(t.text, "TRUE") || IsWord(t.text, "FALSE"))) {
      // SQLite reads them as a column of that name where there is one.
      if (Cur().columnIndex.count(Key(t.text))) return Fail("True or False as a column's name");
      *e = Value(ViewValue::YesNo);
      e->literal = true;
      ++m_i;
      return true;
    }
    if (t.kind == Tok::Word && IsOp("(", 1)) return Function(e);
    return ColumnRef(e);
  }

  bool Function(Expr* e) {
    const std::u16string name = P().text;
    m_i += 2;
    const bool count = IsWord(name, "COUNT"), sum = IsWord(name, "SUM"), avg = IsWord(name, "AVG");
    const bool min = IsWord(name, "MIN"), max = IsWord(name, "MAX");
    if (count || sum || avg || min || max) {
      if (!m_aggAllowed) return Fail("an aggregate where Jet allows none");
      if (m_inAgg) return Fail("an aggregate inside an aggregate");
      Cur().grouped = true;
      if (count && AcceptOp("*")) {
        *e = Value(ViewValue::Int);
        return AcceptOp(")") || Fail("Count(*) unclosed");
      }
      if (Kw("DISTINCT") || Kw("ALL")) return Fail("DISTINCT inside an aggregate");
      Expr arg;
      m_inAgg = true;
      const bool ok = Expression(&arg);
      m_inAgg = false;
      if (!ok) return false;
      if (!AcceptOp(")")) return Fail("an aggregate of more than one value");
      if (count) {
        *e = Value(ViewValue::Int);
      } else if (sum || avg) {
        // A sum of Doubles rounds otherwise in SQLite (compensated summation);
        // Yes/No sums -1 in Jet; Currency and Decimal sum exactly in Jet, as
        // doubles here.
        if (arg.v != ViewValue::Int && arg.v != ViewValue::Null)
          return Fail("Sum or Avg of values other than whole numbers");
        *e = Value(sum ? arg.v : ViewValue::Real);
      } else {
        if (!Numeric(arg.v) && arg.v != ViewValue::Single && arg.v != ViewValue::Money && arg.v != ViewValue::Date &&
            arg.v != ViewValue::Null)
          return Fail("Min or Max of values ordered otherwise by SQLite");
        if (NeedsPlain(arg.v) && !arg.plain) return Fail(Otherwise("Min or Max of values ordered", arg.v, false));
        *e = Value(arg.v);
        e->plain = arg.plain;
      }
      return true;
    }
    const bool abs = IsWord(name, "ABS");
    const bool trim = IsWord(name, "TRIM") || IsWord(name, "LTRIM") || IsWord(name, "RTRIM");
    if (!abs && !trim) return Fail("the function " + CString(name).ToUtf8());
    Expr arg;
    if (!Expression(&arg)) return false;
    if (!AcceptOp(")")) return Fail("a function of more than one value");
    if (abs) {
      if (!Numeric(arg.v) && arg.v != ViewValue::Null) return Fail("Abs of a value other than a number");
      *e = Value(arg.v);
    } else {
      // Both take away blanks only; the result has no collation in SQLite.
      if (!IsText(arg.v) && arg.v != ViewValue::Null) return Fail("Trim of a value other than text");
      *e = Value(arg.v == ViewValue::Memo ? ViewValue::Memo : ViewValue::Text);
      e->plain = arg.plain;
    }
    return true;
  }

  bool ColumnRef(Expr* e) {
    if (!NameOk(P()))
      return Fail(P().kind == Tok::Word ? "a word SQLite or Jet reads as no name" : "a misplaced symbol");
    const CString first(P().text);
    ++m_i;
    Part& p = Cur();
    int src = -1, col = -1;
    if (AcceptOp(".")) {
      if (!NameOk(P())) return Fail("a column's name SQLite reads otherwise");
      const std::u16string second = P().text;
      ++m_i;
      src = FindSource(first);
      if (src < 0) return false;
      auto it = p.columnIndex.find(Key(second));
      if (it != p.columnIndex.end())
        for (const auto& sc : it->second) {
          if (sc.first != src) continue;
          if (col >= 0) return Fail("a column name given twice");
          col = sc.second;
        }
      if (col < 0) return Fail("a column its table does not have");
    } else {
      auto it = p.columnIndex.find(Key(first.str()));
      // Jet asks for a parameter; SQLite may find an alias.
      if (it == p.columnIndex.end()) return Fail("a name that is no column of the tables read");
      if (it->second.size() != 1) return Fail("a column name of more than one table");
      src = it->second[0].first;
      col = it->second[0].second;
    }
    const ViewColumn& c = p.sources[std::size_t(src)].cols[std::size_t(col)];
    *e = Value(c.m_value);
    e->noCase = c.m_bNoCase && IsText(c.m_value);
    e->plain = c.m_bPlainValues;
    e->column = true;
    e->src = src;
    e->col = col;
    if (m_track && !m_inAgg) p.looseRefs.emplace_back(src, col);
    return true;
  }

  std::vector<Tok> m_t;
  std::size_t m_i = 0;
  const ViewSourceLookup& m_lookup;
  std::vector<Part> m_parts;
  std::size_t m_cur = 0;
  std::size_t m_listEnd = 0;  // where the list of the part being read ends
  std::vector<int> m_unionOrder;
  std::size_t m_columnsRead = 0;  // of every source of every part
  bool m_track = false;       // note the columns read outside aggregates
  bool m_aggAllowed = false;
  bool m_inAgg = false;
  int m_depth = 0;
};

}  // namespace

ViewColumn ViewColumnOf(const JetColumnDef& field) {
  ViewColumn c;
  c.m_strName = field.m_strName;
  switch (field.m_type) {
    case JetType::Boolean: c.m_value = ViewValue::YesNo; break;
    case JetType::Byte:
    case JetType::Integer:
    case JetType::Long:
    case JetType::Counter: c.m_value = ViewValue::Int; break;
    case JetType::Single: c.m_value = ViewValue::Single; break;
    case JetType::Double: c.m_value = ViewValue::Real; break;
    case JetType::Currency:
    case JetType::Decimal: c.m_value = ViewValue::Money; break;
    case JetType::DateTime: c.m_value = ViewValue::Date; break;
    case JetType::Text: c.m_value = ViewValue::Text; c.m_bNoCase = true; break;
    case JetType::Memo: c.m_value = ViewValue::Memo; c.m_bNoCase = true; break;
    case JetType::Binary:
    case JetType::LongBinary:
    case JetType::Guid: c.m_value = ViewValue::Other; break;
  }
  c.m_bPlainValues = !NeedsPlain(c.m_value);
  return c;
}

namespace {

std::string QuotedName(const CString& name) {
  std::string q = "\"";
  for (char c : name.ToUtf8()) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

// The condition that the stored value `q` (an SQL name) of this kind is not
// plain; "" for kinds whose values all are.
std::string NotPlainCondition(ViewValue kind, const std::string& q) {
  switch (kind) {
    case ViewValue::Text:
    case ViewValue::Memo:
      // GLOB reads UTF-8 characters: any one outside ' ' .. '~'. It (as
      // NOCASE) stops at a NUL, which length() does too: a text holding one
      // has more bytes than characters, as has any beyond ASCII.
      return q + " IS NOT NULL AND (typeof(" + q + ") <> 'text' OR " + q + " GLOB '*[^ -~]*' OR length(CAST(" + q +
             " AS BLOB)) <> length(" + q + "))";
    case ViewValue::Date:
      // The store's forms are YYYY-MM-DD and YYYY-MM-DD HH:MM:SS (a time of
      // day, never midnight). A time on or before 1899-12-30 is one of Jet's
      // negative numbers, whose times of day run backwards (and -0.5 and
      // 0.5 share their text).
      return q + " IS NOT NULL AND (typeof(" + q + ") <> 'text' OR length(" + q + ") NOT IN (10, 19) OR (length(" +
             q + ") = 19 AND (" + q + " < '1899-12-31' OR substr(" + q + ", 12) = '00:00:00')))";
    case ViewValue::Money:
      // Kept as exact text where a number would lose digits.
      return q + " IS NOT NULL AND typeof(" + q + ") NOT IN ('integer', 'real')";
    default: return std::string();
  }
}

}  // namespace

bool PlainValueCheck::Mark(sqlite3* db, const CString& table, std::vector<ViewColumn>* columns) {
  auto known = m_known.find(table.str());
  if (known == m_known.end() || known->second.size() != columns->size()) {
    std::vector<bool> plain(columns->size(), true);
    std::string sql;
    std::vector<std::size_t> asked;
    for (std::size_t i = 0; i < columns->size(); ++i) {
      const ViewColumn& c = (*columns)[i];
      const std::string notPlain = NotPlainCondition(c.m_value, QuotedName(c.m_strName));
      if (notPlain.empty()) continue;
      sql += std::string(asked.empty() ? "SELECT " : ", ") + "max(" + notPlain + ")";
      asked.push_back(i);
    }
    if (!asked.empty()) {
      sql += " FROM " + QuotedName(table);
      sqlite3_stmt* st = nullptr;
      const bool ok = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) == SQLITE_OK && st &&
                      sqlite3_step(st) == SQLITE_ROW;
      for (std::size_t k = 0; ok && k < asked.size(); ++k) plain[asked[k]] = sqlite3_column_int64(st, int(k)) == 0;
      sqlite3_finalize(st);
      if (!ok) return false;
    }
    known = m_known.insert_or_assign(table.str(), std::move(plain)).first;
  }
  for (std::size_t i = 0; i < columns->size(); ++i) (*columns)[i].m_bPlainValues = known->second[i];
  return true;
}

bool SqliteComputesAsJet(const CString& sql, const ViewSourceLookup& sources, std::vector<ViewColumn>* columns,
                         std::string* why, CString* sqliteText) {
  std::string local;
  std::string& reason = why ? *why : local;
  reason.clear();
  columns->clear();
  // Jet runs statements of about 64,000 characters at most; a longer text
  // (from a damaged file) is not read further.
  if (sql.GetLength() > 65536) {
    reason = "a text longer than Jet runs";
    return false;
  }
  std::vector<Tok> toks;
  if (!Tokenize(sql.str(), &toks, &reason)) return false;
  if (sqliteText) *sqliteText = CString(SqlStrings(sql.str(), toks));
  Checker c(std::move(toks), sources);
  if (c.Run(columns)) return true;
  if (sqliteText) sqliteText->Empty();
  reason = c.m_why.empty() ? "an unread part" : c.m_why;
  columns->clear();
  return false;
}
