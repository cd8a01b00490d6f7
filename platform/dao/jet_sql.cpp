/*
 * Parses a small set of Jet-style DDL statements (CREATE TABLE, CREATE [UNIQUE] INDEX, ALTER TABLE
 * ADD, DROP TABLE) into JetStatement values. It also runs a light shape check on query text and
 * converts VARIANT values into DaoValue according to a column's JetType. Lexer splits UTF-16 text
 * into tokens, and Parser buffers them all up front and offers consume-only-on-match helpers that
 * the statement parsers chain, each returning 0 or a DaoErr code. Keys declared inline on a column
 * become separate statements in m_vecAfter. ConvertJetValue resets its output, then dispatches by
 * field type to the number, decimal, date, binary and text helpers below it.
 */
#include "platform/dao/jet_sql.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// ---- tokens ----

struct Token {
  // The Parser stops collecting at End or Bad, so its last token is always one of these two. Bad
  // marks a quoted name with no closer, and because it is neither Word, Quoted, Number nor Punct,
  // no helper ever matches it.
  enum Kind { End, Word, Quoted, Number, Punct, Bad } kind = End;
  std::u16string text;  // Word: as written; Quoted: unquoted name; Punct: the character
};

bool IsSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
// Any unit at or above 0x80 counts as a word character, so unquoted names may hold non-ASCII
// letters, including both halves of a surrogate pair.
bool IsWordChar(char16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c >= 0x80;
}

// Holds a reference to the text, so the string must outlive the lexer; Parser only uses one inside
// its constructor.
class Lexer {
public:
  explicit Lexer(const std::u16string& s) : m_s(s) {}
  Token Next() {
    while (m_pos < m_s.size() && IsSpace(m_s[m_pos])) ++m_pos;
    Token t;
    if (m_pos >= m_s.size()) return t;
    char16_t c = m_s[m_pos];
    // Quoted names use [..], ".." or `..`. A doubled closer stands for one literal closer: [a]]b]
    // reads as the name a]b.
    if (c == '[' || c == '"' || c == '`') {
      char16_t close = c == '[' ? u']' : c;
      ++m_pos;
      for (;;) {
        // Input that ends before the closer yields Bad; the partial text gathered so far is not
        // used.
        if (m_pos >= m_s.size()) {
          t.kind = Token::Bad;
          return t;
        }
        char16_t d = m_s[m_pos++];
        if (d == close) {
          if (m_pos < m_s.size() && m_s[m_pos] == close) {  // doubled: one literal closer
            t.text += close;
            ++m_pos;
            continue;
          }
          break;
        }
        t.text += d;
      }
      t.kind = Token::Quoted;
      return t;
    }
    // No decimal point is lexed: "1.5" becomes Number "1", Punct ".", Number "5". Digits followed
    // by word characters form a Word instead.
    if (c >= '0' && c <= '9') {
      while (m_pos < m_s.size() && m_s[m_pos] >= '0' && m_s[m_pos] <= '9') t.text += m_s[m_pos++];
      if (m_pos < m_s.size() && IsWordChar(m_s[m_pos])) {  // 1abc: a word
        while (m_pos < m_s.size() && IsWordChar(m_s[m_pos])) t.text += m_s[m_pos++];
        t.kind = Token::Word;
      } else {
        t.kind = Token::Number;
      }
      return t;
    }
    if (IsWordChar(c)) {
      while (m_pos < m_s.size() && IsWordChar(m_s[m_pos])) t.text += m_s[m_pos++];
      t.kind = Token::Word;
      return t;
    }
    // Every other character, including ';', '(' and a single quote, becomes a one-character Punct.
    t.kind = Token::Punct;
    t.text = c;
    ++m_pos;
    return t;
  }

private:
  const std::u16string& m_s;
  std::size_t m_pos = 0;
};

// Compares a UTF-16 token with an ASCII keyword, folding only ASCII letters to upper case; the
// lengths must match first.
bool EqNoCase(const std::u16string& a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char16_t x = a[i];
    if (x >= 'a' && x <= 'z') x = char16_t(x - 32);
    char y = b[i];
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != char16_t(y)) return false;
  }
  return true;
}

// A cursor over the tokens of one statement.
class Parser {
public:
  // Tokenizes the whole statement at construction. Later matching walks m_toks with m_i and never
  // re-lexes.
  explicit Parser(const std::u16string& s) {
    Lexer lx(s);
    for (;;) {
      Token t = lx.Next();
      m_toks.push_back(t);
      if (t.kind == Token::End || t.kind == Token::Bad) break;
    }
  }
  // Past the end, this returns the terminating End or Bad token, so lookahead never runs off the
  // vector.
  const Token& Peek(std::size_t ahead = 0) const {
    std::size_t i = m_i + ahead;
    return i < m_toks.size() ? m_toks[i] : m_toks.back();
  }
  bool IsKeyword(const char* kw, std::size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == Token::Word && EqNoCase(t.text, kw);
  }
  // Advances only on a match, so a failed test can be followed by another keyword test on the same
  // token.
  bool Keyword(const char* kw) {
    if (!IsKeyword(kw)) return false;
    ++m_i;
    return true;
  }
  bool Punct(char16_t c) {
    const Token& t = Peek();
    // text[0] is always present here, because a Punct token carries exactly one character.
    if (t.kind != Token::Punct || t.text[0] != c) return false;
    ++m_i;
    return true;
  }
  // Accepts keywords as names too, since any Word or Quoted token qualifies. A quoted name can be
  // empty ("[]"); the statement parsers check for that afterwards.
  bool Name(CString* out) {
    const Token& t = Peek();
    if (t.kind != Token::Word && t.kind != Token::Quoted) return false;
    *out = CString(t.text);
    ++m_i;
    return true;
  }
  bool Number(int* out) {
    const Token& t = Peek();
    // More than 9 digits is rejected, so the value read (at most 999999999) always fits an int.
    if (t.kind != Token::Number || t.text.size() > 9) return false;
    *out = _wtoi(t.text.c_str());
    ++m_i;
    return true;
  }
  // The statement ends here: an optional ";" and nothing after it.
  bool AtEnd() {
    // The ';' stays consumed even when the result is false; every caller treats false as a syntax
    // error.
    Punct(';');
    return Peek().kind == Token::End;
  }

private:
  std::vector<Token> m_toks;
  std::size_t m_i = 0;
};

// Maps a type keyword to a JetType with a default size: Text 255, Binary 510, Decimal precision
// 18, and 0 where no size applies.
struct TypeWord {
  const char* word;
  JetType type;
  int size;
};

// Many synonyms map to one type. INTEGER and INT are Long (four bytes), while SHORT, SMALLINT and
// INTEGER2 are Integer.
const TypeWord kTypeWords[] = {
    {"BIT", JetType::Boolean, 0},          {"YESNO", JetType::Boolean, 0},
    {"LOGICAL", JetType::Boolean, 0},      {"LOGICAL1", JetType::Boolean, 0},
    {"BOOLEAN", JetType::Boolean, 0},      {"BYTE", JetType::Byte, 0},
    {"INTEGER1", JetType::Byte, 0},        {"TINYINT", JetType::Byte, 0},
    {"SHORT", JetType::Integer, 0},        {"SMALLINT", JetType::Integer, 0},
    {"INTEGER2", JetType::Integer, 0},     {"INTEGER", JetType::Long, 0},
    {"INT", JetType::Long, 0},             {"LONG", JetType::Long, 0},
    {"INTEGER4", JetType::Long, 0},        {"COUNTER", JetType::Counter, 0},
    {"AUTOINCREMENT", JetType::Counter, 0}, {"CURRENCY", JetType::Currency, 0},
    {"MONEY", JetType::Currency, 0},       {"SINGLE", JetType::Single, 0},
    {"REAL", JetType::Single, 0},          {"FLOAT4", JetType::Single, 0},
    {"IEEESINGLE", JetType::Single, 0},    {"FLOAT", JetType::Double, 0},
    {"DOUBLE", JetType::Double, 0},        {"FLOAT8", JetType::Double, 0},
    {"IEEEDOUBLE", JetType::Double, 0},    {"NUMBER", JetType::Double, 0},
    {"DATE", JetType::DateTime, 0},        {"DATETIME", JetType::DateTime, 0},
    {"TIME", JetType::DateTime, 0},        {"TIMESTAMP", JetType::DateTime, 0},
    {"BINARY", JetType::Binary, 510},      {"VARBINARY", JetType::Binary, 510},
    {"TEXT", JetType::Text, 255},          {"CHAR", JetType::Text, 255},
    {"VARCHAR", JetType::Text, 255},       {"STRING", JetType::Text, 255},
    {"ALPHANUMERIC", JetType::Text, 255},  {"CHARACTER", JetType::Text, 255},
    {"NCHAR", JetType::Text, 255},         {"NVARCHAR", JetType::Text, 255},
    {"MEMO", JetType::Memo, 0},            {"LONGTEXT", JetType::Memo, 0},
    {"LONGCHAR", JetType::Memo, 0},        {"NOTE", JetType::Memo, 0},
    {"NTEXT", JetType::Memo, 0},           {"OLEOBJECT", JetType::LongBinary, 0},
    {"LONGBINARY", JetType::LongBinary, 0}, {"GENERAL", JetType::LongBinary, 0},
    {"IMAGE", JetType::LongBinary, 0},     {"GUID", JetType::Guid, 0},
    {"UNIQUEIDENTIFIER", JetType::Guid, 0}, {"DECIMAL", JetType::Decimal, 18},
    {"DEC", JetType::Decimal, 18},         {"NUMERIC", JetType::Decimal, 18},
};

// Case-insensitive linear search over kTypeWords; on a miss the outputs are left untouched.
bool LookUpType(const std::u16string& word, JetType* type, int* size) {
  for (const TypeWord& tw : kTypeWords) {
    if (EqNoCase(word, tw.word)) {
      *type = tw.type;
      *size = tw.size;
      return true;
    }
  }
  return false;
}

bool SameName(const CString& a, const CString& b) { return a.CompareNoCase(b) == 0; }

// "(" name [ASC|DESC] {"," name [ASC|DESC]} ")"; `descending` (when given)
// gets whether each field was given DESC.
bool FieldList(Parser& p, std::vector<CString>* fields, std::vector<bool>* descending = nullptr) {
  if (!p.Punct('(')) return false;
  do {
    CString f;
    if (!p.Name(&f)) return false;
    // ASC is tried first, and DESC only when ASC is absent, so "f ASC DESC" leaves DESC unread and
    // the list then fails at the expected ',' or ')'.
    const bool down = !p.Keyword("ASC") && p.Keyword("DESC");
    fields->push_back(f);
    if (descending) descending->push_back(down);
  } while (p.Punct(','));
  return p.Punct(')');
}

// Column definition: name type [(n[,m])] {NOT NULL | NULL | [CONSTRAINT c] PRIMARY KEY | UNIQUE}
bool ColumnDef(Parser& p, const CString& table, JetColumnDef* col, std::vector<JetStatement>* after) {
  if (!p.Name(&col->m_strName)) return false;
  // The type must be an unquoted Word. It is only peeked so the table lookup can run first, then
  // consumed through Name, which accepts any Word.
  const Token& t = p.Peek();
  if (t.kind != Token::Word) return false;
  std::u16string typeWord = t.text;
  if (!LookUpType(typeWord, &col->m_type, &col->m_nSize)) return false;
  CString dummy;  // consumes the type word
  p.Name(&dummy);
  // The two-word form DOUBLE PRECISION is taken only when the type was written DOUBLE, not FLOAT
  // or another synonym.
  if (col->m_type == JetType::Double && EqNoCase(typeWord, "DOUBLE")) p.Keyword("PRECISION");
  // Text takes 1..255 and Binary 1..510. Decimal takes precision 1..28 with scale 0..precision;
  // DECIMAL(10,2) gives size 10 and scale 2, and DECIMAL(5) gives scale 0. A second number is read
  // and dropped for Text and Binary. Any type without a case here fails when parentheses follow.
  if (p.Punct('(')) {
    int n = 0, m = 0;
    if (!p.Number(&n)) return false;
    // Once the ',' is consumed, a number must follow it.
    if (p.Punct(',') && !p.Number(&m)) return false;
    if (!p.Punct(')')) return false;
    if (col->m_type == JetType::Text) {
      if (n < 1 || n > 255) return false;
      col->m_nSize = n;
    } else if (col->m_type == JetType::Binary) {
      if (n < 1 || n > 510) return false;
      col->m_nSize = n;
    } else if (col->m_type == JetType::Decimal) {
      if (n < 1 || n > 28 || m < 0 || m > n) return false;
      col->m_nSize = n;
      col->m_nScale = m;
    } else if (col->m_type == JetType::Counter) {
      // COUNTER(seed, increment): accepted, numbering is not imitated
    } else {
      return false;
    }
  }
  // Attributes may come in any order and repeat. A bare NULL is accepted but does not clear
  // m_bNotNull, so NOT NULL NULL stays not-null.
  for (;;) {
    if (p.Keyword("NOT")) {
      if (!p.Keyword("NULL")) return false;
      col->m_bNotNull = true;
      continue;
    }
    if (p.Keyword("NULL")) continue;
    CString cname;
    // A CONSTRAINT name must be followed by PRIMARY KEY or UNIQUE; otherwise the non-empty cname
    // fails the column at the check below.
    if (p.Keyword("CONSTRAINT") && !p.Name(&cname)) return false;
    const bool primary = p.Keyword("PRIMARY");
    if (primary && !p.Keyword("KEY")) return false;
    // For example, "id LONG CONSTRAINT pk PRIMARY KEY" appends AddPrimaryKey with name "pk" and
    // fields {id}. Without CONSTRAINT the key name stays empty.
    if (primary || p.Keyword("UNIQUE")) {  // a one-field key, added after the table
      JetStatement k;
      k.m_kind = primary ? JetStatement::AddPrimaryKey : JetStatement::AddUnique;
      k.m_strTable = table;
      k.m_strName = cname;
      k.m_vecFields.push_back(col->m_strName);
      after->push_back(k);
      continue;
    }
    if (!cname.IsEmpty()) return false;
    // Stops at the first token that is not an attribute and leaves it for the caller, normally ','
    // or ')'.
    return true;
  }
}

// [CONSTRAINT name] PRIMARY KEY (..) | UNIQUE (..) | FOREIGN KEY (..) REFERENCES t [(..)]
bool TableConstraint(Parser& p, const CString& table, JetStatement* k) {
  k->m_strTable = table;
  if (p.Keyword("CONSTRAINT") && !p.Name(&k->m_strName)) return false;
  if (p.Keyword("PRIMARY")) {
    if (!p.Keyword("KEY")) return false;
    k->m_kind = JetStatement::AddPrimaryKey;
    return FieldList(p, &k->m_vecFields, &k->m_vecDescending);
  }
  if (p.Keyword("UNIQUE")) {
    k->m_kind = JetStatement::AddUnique;
    return FieldList(p, &k->m_vecFields, &k->m_vecDescending);
  }
  if (p.Keyword("FOREIGN")) {
    if (!p.Keyword("KEY")) return false;
    k->m_kind = JetStatement::AddForeignKey;
    if (!FieldList(p, &k->m_vecFields)) return false;
    if (!p.Keyword("REFERENCES") || !p.Name(&k->m_strRefTable)) return false;
    // Peeks rather than calling Punct, because FieldList must consume the '(' itself.
    if (p.Peek().kind == Token::Punct && p.Peek().text[0] == '(') {
      if (!FieldList(p, &k->m_vecRefFields)) return false;
      if (k->m_vecRefFields.size() != k->m_vecFields.size()) return false;
    }
    return true;
  }
  return false;
}

// Lookahead only, so nothing is consumed while choosing between a constraint and a column. UNIQUE
// must be followed by '(' and PRIMARY/FOREIGN by KEY, so columns named UNIQUE or PRIMARY still
// parse. A leading CONSTRAINT always starts a constraint.
bool StartsTableConstraint(const Parser& p) {
  return p.IsKeyword("CONSTRAINT") || (p.IsKeyword("PRIMARY") && p.IsKeyword("KEY", 1)) ||
         (p.IsKeyword("FOREIGN") && p.IsKeyword("KEY", 1)) ||
         (p.IsKeyword("UNIQUE") && p.Peek(1).kind == Token::Punct && p.Peek(1).text[0] == '(');
}

// Runs after CREATE TABLE has been read. Columns go to m_vecColumns, and both table-level and
// inline keys go to m_vecAfter in the order written. Syntax errors are reported before any name or
// count error.
long ParseCreateTable(Parser& p, JetStatement* st) {
  st->m_kind = JetStatement::CreateTable;
  if (!p.Name(&st->m_strTable)) return DaoErr::kDdlSyntax;
  if (!p.Punct('(')) return DaoErr::kDdlSyntax;
  // The do-while demands at least one item, so "CREATE TABLE t ()" fails inside ColumnDef.
  do {
    if (StartsTableConstraint(p)) {
      JetStatement k;
      if (!TableConstraint(p, st->m_strTable, &k)) return DaoErr::kDdlSyntax;
      st->m_vecAfter.push_back(k);
      continue;
    }
    JetColumnDef col;
    if (!ColumnDef(p, st->m_strTable, &col, &st->m_vecAfter)) return DaoErr::kDdlSyntax;
    st->m_vecColumns.push_back(col);
  } while (p.Punct(','));
  if (!p.Punct(')') || !p.AtEnd()) return DaoErr::kDdlSyntax;
  // A table made only of constraints has no columns and is rejected.
  if (st->m_vecColumns.empty()) return DaoErr::kDdlSyntax;
  if (st->m_vecColumns.size() > 255) return DaoErr::kTooManyFields;
  // Duplicates are compared case-insensitively, so "Id" and "ID" give kFieldDefinedTwice. The
  // quadratic scan is bounded by the 255-column limit above.
  for (std::size_t i = 0; i < st->m_vecColumns.size(); ++i) {
    if (st->m_vecColumns[i].m_strName.IsEmpty()) return DaoErr::kInvalidName;
    for (std::size_t j = 0; j < i; ++j)
      if (SameName(st->m_vecColumns[i].m_strName, st->m_vecColumns[j].m_strName)) return DaoErr::kFieldDefinedTwice;
  }
  // An empty table name can only come from an empty quoted name such as "[]".
  if (st->m_strTable.IsEmpty()) return DaoErr::kInvalidName;
  return 0;
}

// Expects name ON table (fields) [WITH options]. WITH must be followed by at least one option, and
// options may repeat. IGNORE NULL is accepted but not recorded.
long ParseCreateIndex(Parser& p, JetStatement* st, bool unique) {
  st->m_kind = JetStatement::CreateIndex;
  st->m_bUnique = unique;
  if (!p.Name(&st->m_strName) || !p.Keyword("ON") || !p.Name(&st->m_strTable)) return DaoErr::kDdlSyntax;
  if (!FieldList(p, &st->m_vecFields, &st->m_vecDescending)) return DaoErr::kDdlSyntax;
  if (p.Keyword("WITH")) {
    bool any = false;
    for (;;) {
      if (p.Keyword("PRIMARY")) st->m_bPrimary = true;
      else if (p.Keyword("DISALLOW")) {
        if (!p.Keyword("NULL")) return DaoErr::kDdlSyntax;
        st->m_bDisallowNull = true;
      } else if (p.Keyword("IGNORE")) {
        if (!p.Keyword("NULL")) return DaoErr::kDdlSyntax;
      } else {
        break;
      }
      any = true;
    }
    if (!any) return DaoErr::kDdlSyntax;
  }
  if (!p.AtEnd()) return DaoErr::kDdlSyntax;
  if (st->m_strName.IsEmpty() || st->m_strTable.IsEmpty()) return DaoErr::kInvalidName;
  return 0;
}

// For ADD followed by a constraint, the constraint fills st itself, so st's kind becomes
// AddPrimaryKey, AddUnique or AddForeignKey. Otherwise ADD [COLUMN] reads one column, and any
// inline keys go to m_vecAfter.
long ParseAlterTable(Parser& p, JetStatement* st) {
  if (!p.Name(&st->m_strTable) || !p.Keyword("ADD")) return DaoErr::kDdlSyntax;
  if (StartsTableConstraint(p)) {
    if (!TableConstraint(p, st->m_strTable, st)) return DaoErr::kDdlSyntax;
  } else {
    p.Keyword("COLUMN");
    st->m_kind = JetStatement::AddColumn;
    JetColumnDef col;
    if (!ColumnDef(p, st->m_strTable, &col, &st->m_vecAfter)) return DaoErr::kDdlSyntax;
    st->m_vecColumns.push_back(col);
  }
  if (!p.AtEnd()) return DaoErr::kDdlSyntax;
  if (st->m_strTable.IsEmpty()) return DaoErr::kInvalidName;
  return 0;
}

}  // namespace

// Gives one keyword per type, and each keyword maps back to the same type in kTypeWords, so the
// two functions round-trip. A value outside the enum falls back to TEXT.
const char* JetTypeWord(JetType type) {
  switch (type) {
    case JetType::Boolean: return "YESNO";
    case JetType::Byte: return "BYTE";
    case JetType::Integer: return "SHORT";
    case JetType::Long: return "LONG";
    case JetType::Counter: return "COUNTER";
    case JetType::Currency: return "CURRENCY";
    case JetType::Single: return "SINGLE";
    case JetType::Double: return "DOUBLE";
    case JetType::DateTime: return "DATETIME";
    case JetType::Binary: return "BINARY";
    case JetType::Text: return "TEXT";
    case JetType::LongBinary: return "LONGBINARY";
    case JetType::Memo: return "MEMO";
    case JetType::Guid: return "GUID";
    case JetType::Decimal: return "DECIMAL";
  }
  return "TEXT";
}

// The default size from the table is discarded.
bool JetTypeFromWord(const CString& word, JetType* type) {
  int size = 0;
  return LookUpType(word.str(), type, &size);
}

long ParseJetDdl(const CString& sql, JetStatement* out) {
  *out = JetStatement();
  Parser p(sql.str());
  if (p.Keyword("CREATE")) {
    if (p.Keyword("TABLE")) return ParseCreateTable(p, out);
    // UNIQUE is consumed before INDEX is tested, so "CREATE UNIQUE TABLE" ends in kDdlSyntax.
    bool unique = p.Keyword("UNIQUE");
    if (p.Keyword("INDEX")) return ParseCreateIndex(p, out, unique);
    return DaoErr::kDdlSyntax;
  }
  if (p.Keyword("ALTER")) {
    if (!p.Keyword("TABLE")) return DaoErr::kDdlSyntax;
    return ParseAlterTable(p, out);
  }
  if (p.Keyword("DROP")) {
    if (!p.Keyword("TABLE")) return DaoErr::kDdlSyntax;
    out->m_kind = JetStatement::DropTable;
    if (!p.Name(&out->m_strTable) || !p.AtEnd()) return DaoErr::kDdlSyntax;
    return 0;
  }
  // Queries get their own error code instead of a syntax error; IsKeyword is enough because
  // nothing after the verb is read.
  if (p.IsKeyword("SELECT") || p.IsKeyword("TRANSFORM")) return DaoErr::kCannotExecuteSelect;
  return DaoErr::kDdlSyntax;
}

// Does not parse the query. It checks that the first word, after whitespace and '(', is a known
// verb, that quoted regions close, that parentheses balance, that no stray ']' appears, and that
// only whitespace follows the ending ';'.
long CheckJetQuerySql(const CString& sql) {
  static const char* const kVerbs[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "TRANSFORM", "PARAMETERS",
                                       "CREATE", "ALTER", "DROP", "PROCEDURE"};
  const std::u16string& s = sql.str();
  std::size_t i = 0;
  while (i < s.size() && (IsSpace(s[i]) || s[i] == '(')) ++i;
  std::u16string first;
  while (i < s.size() && IsWordChar(s[i])) first += s[i++];
  bool known = false;
  for (const char* v : kVerbs) known = known || EqNoCase(first, v);
  if (!known) return DaoErr::kInvalidSql;
  // Quotes, brackets and parentheses must close; inside a quote or bracket
  // everything else is literal.
  int depth = 0;
  // A PARAMETERS declaration ends with its own ';' before the query, so one semicolon is allowed
  // before a ';' can end the statement.
  int semicolonsAllowed = EqNoCase(first, "PARAMETERS") ? 1 : 0;
  bool ended = false;  // a ";" has ended the statement
  for (i = 0; i < s.size(); ++i) {
    // This test comes before the character is inspected, so "SELECT 1;;" fails on the second ';'
    // with kTextAfterEnd.
    if (ended && !IsSpace(s[i])) return DaoErr::kTextAfterEnd;
    char16_t c = s[i];
    // Text inside ' " [ # ` is skipped. A doubled closer is literal except for ']', so 'it''s' is
    // one region. A # literal may not cross a line break.
    if (c == '\'' || c == '"' || c == '[' || c == '#' || c == '`') {
      char16_t close = c == '[' ? u']' : c;
      std::size_t j = i + 1;
      for (;;) {
        if (j >= s.size()) return DaoErr::kSyntaxMissingOperator;
        if (s[j] == close) {
          if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
            j += 2;
            continue;
          }
          break;
        }
        if (c == '#' && (s[j] == '\n' || s[j] == '\r')) return DaoErr::kSyntaxMissingOperator;
        ++j;
      }
      // i now points at the closer, and the loop's ++i moves past it.
      i = j;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth < 0) return DaoErr::kSyntaxMissingOperator;
    } else if (c == ']') {
      return DaoErr::kSyntaxMissingOperator;
    } else if (c == ';') {
      // For a non-PARAMETERS query, "SELECT 1;" passes, while "SELECT 1; x" returns kTextAfterEnd.
      if (semicolonsAllowed > 0) --semicolonsAllowed;
      else ended = true;
    }
  }
  return depth == 0 ? 0 : DaoErr::kSyntaxMissingOperator;
}

// Accepts "SELECT * FROM name" or a bare name, each with an optional ';'. `table` may hold a name
// even when false is returned.
bool ParseRecordsetSource(const CString& sql, CString* table) {
  Parser p(sql.str());
  if (p.Keyword("SELECT")) {
    if (!p.Punct('*') || !p.Keyword("FROM")) return false;
  }
  if (!p.Name(table)) return false;
  return p.AtEnd() && !table->IsEmpty();
}

// ---- value conversion ----

namespace {

CString Trimmed(const CString& s) {
  CString t = s;
  t.Trim();
  return t;
}

// A plain decimal number: [+-] digits [. digits] or [+-] . digits, optional
// exponent. Returns false for anything else.
bool ParseDouble(const CString& text, double* out) {
  const std::u16string& w = text.str();
  std::size_t b = 0, e = w.size();
  while (b < e && IsSpace(w[b])) ++b;
  while (e > b && IsSpace(w[e - 1])) --e;
  if (b == e) return false;
  // Every character allowed is ASCII, so the UTF-16 units are the bytes.
  char small[64];
  std::string big;
  char* s = small;
  // Text longer than 63 characters uses the heap buffer. The >= leaves room for the terminator
  // written below.
  if (e - b >= sizeof small) {
    big.resize(e - b + 1);
    s = &big[0];
  }
  for (std::size_t i = b; i < e; ++i) {
    const char16_t c = w[i];
    // Only digits, '.', signs and e/E pass, so words such as "inf" or "nan", which from_chars
    // would accept, are rejected here.
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    s[i - b] = char(c);
  }
  s[e - b] = 0;
  // from_chars reads the C forms whatever the process locale says (strtod
  // would stop at the point under a locale that writes "1,5"); it takes no
  // plus sign, which the text may carry before the digits.
  const char* first = s;
  const char* last = s + (e - b);
  // One '+' is skipped only when a digit or point follows, so "+2.5" reads as 2.5, while "++1",
  // "+-1" and a lone "+" keep the '+' and fail.
  if (*first == '+' && first + 1 < last && first[1] != '-' && first[1] != '+') ++first;
  double v = 0;
  const std::from_chars_result res = std::from_chars(first, last, v, std::chars_format::general);
  // All the text must be consumed: "1e" stops after "1" and is rejected.
  if (res.ptr != last) return false;
  // from_chars leaves v unchanged on out-of-range, so the result is set here. "-1e-400" gives
  // -0.0, and "1e400" fails.
  if (res.ec == std::errc::result_out_of_range) {
    // Too small for a double is zero, as strtod reads it; too large is none.
    const char* exp = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
    if (exp == last || exp + 1 == last || exp[1] != '-') return false;
    v = *first == '-' ? -0.0 : 0.0;
  } else if (res.ec != std::errc() || !std::isfinite(v)) {
    return false;
  }
  *out = v;
  return true;
}

// Exact decimal text: sign, integer digits (no leading zeros, at least "0"),
// and the fraction digits. With scale >= 0 the fraction is rounded half away
// from zero to that many digits and padded to it.
bool CanonicalDecimal(const std::u16string& text, int scale, std::string* out, int* intDigits) {
  // Read in place: every character the form allows is ASCII.
  std::size_t i = 0, end = text.size();
  while (i < end && IsSpace(text[i])) ++i;
  while (end > i && IsSpace(text[end - 1])) --end;
  bool neg = false;
  // A sign without digits ("-" or "+.") fails at the check below.
  if (i < end && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  std::string ip, fp;
  while (i < end && text[i] >= '0' && text[i] <= '9') ip += char(text[i++]);
  if (i < end && text[i] == '.') {
    ++i;
    while (i < end && text[i] >= '0' && text[i] <= '9') fp += char(text[i++]);
  }
  // An exponent such as "1e5" fails here; ConvertJetValue then falls back to ParseDouble.
  if (i != end || (ip.empty() && fp.empty())) return false;
  // Example: "2.345" at scale 2 keeps "34", sees '5' and rounds up to "2.35". "9.995" carries
  // through "999" to "1000", giving ip "10" and fp "00", so the text is "10.00".
  if (scale >= 0) {
    if (int(fp.size()) > scale) {
      bool up = fp[std::size_t(scale)] >= '5';
      fp.resize(std::size_t(scale));
      if (up) {
        std::string all = ip + fp;
        // With scale 0, fp is empty and `all` is just the integer digits, so the substr calls
        // split at the end.
        int k = int(all.size()) - 1;
        while (k >= 0 && all[std::size_t(k)] == '9') all[std::size_t(k--)] = '0';
        if (k >= 0) all[std::size_t(k)]++;
        else all.insert(all.begin(), '1');
        ip = all.substr(0, all.size() - fp.size());
        fp = all.substr(all.size() - fp.size());
      }
    }
    while (int(fp.size()) < scale) fp += '0';
  }
  std::size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? "0" : ip.substr(nz);
  // A rounded or written zero such as "-0.00" loses its sign. intDigits is 0 for any value below
  // 1, such as "0.5".
  bool zero = ip == "0" && fp.find_first_not_of('0') == std::string::npos;
  out->assign(neg && !zero ? "-" : "");
  *out += ip;
  if (!fp.empty()) {
    *out += '.';
    *out += fp;
  }
  *intDigits = ip == "0" ? 0 : int(ip.size());
  return true;
}

// Exact decimal text, as CanonicalDecimal gives it, stored as the SQLite value
// that gives it back: a whole number of up to 18 digits as an integer, a
// number of up to 15 significant digits as a double (which holds it, and
// which SQLite writes back with 15 digits); one of more digits stays text.
void StoreDecimal(DaoValue* out) {
  const std::string& dec = out->m_strText;
  const std::size_t sign = !dec.empty() && dec[0] == '-' ? 1 : 0;
  // With no '.', point equals the length, so every character after the sign is a whole digit.
  const std::size_t point = std::min(dec.find('.'), dec.size());
  const std::size_t wholeDigits = point - sign;
  std::size_t end = dec.size();
  while (end > point + 1 && dec[end - 1] == '0') --end;
  const std::size_t fractionDigits = end > point + 1 ? end - point - 1 : 0;
  if (fractionDigits == 0 && wholeDigits <= 18) {
    std::int64_t v = 0;
    // Eighteen digits always fit an int64; from_chars reads the leading '-' itself.
    if (std::from_chars(dec.data(), dec.data() + point, v).ec == std::errc()) {
      out->m_kind = DaoValue::Integer;
      out->m_nInt = v;
      return;
    }
  }
  // Below 1 the fraction's leading zeros are no significant digits.
  std::size_t digits = wholeDigits + fractionDigits;
  // For "0.00123" the significant digits are "123", so digits is 3 and the value becomes a Real.
  if (dec.compare(sign, point - sign, "0") == 0) {
    std::size_t first = point + 1;
    while (first < end && dec[first] == '0') ++first;
    digits = end - first;
  }
  double v = 0;
  if (digits <= 15 && std::from_chars(dec.data(), dec.data() + dec.size(), v).ec == std::errc()) {
    out->m_kind = DaoValue::Real;
    out->m_dReal = v;
    return;
  }
  // Too many digits for a double, for example 16 in "1234567890123.456": m_strText already holds
  // the canonical text and is kept as it is.
  out->m_kind = DaoValue::Text;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// Years 100..9999 only; 29 February is valid only in a Gregorian leap year, so 1900-02-29 fails.
bool ValidDate(int y, int m, int d) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  return d <= days[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
}

// Reads up to maxDigits digits at s[*i].
bool Digits(std::string_view s, std::size_t* i, int minDigits, int maxDigits, int* v) {
  int n = 0, val = 0;
  while (*i < s.size() && s[*i] >= '0' && s[*i] <= '9' && n < maxDigits) {
    val = val * 10 + (s[*i] - '0');
    ++*i;
    ++n;
  }
  if (n < minDigits) return false;
  *v = val;
  return true;
}

// Reads H or HH, then ":MM", then an optional ":SS", then an optional AM/PM after spaces. With
// AM/PM the hour must be 1..12: "12:30 AM" gives 0:30 and "1:05 PM" gives 13:05.
bool ParseTime(std::string_view s, std::size_t* i, int* h, int* mi, int* se) {
  if (!Digits(s, i, 1, 2, h) || *i >= s.size() || s[*i] != ':') return false;
  ++*i;
  if (!Digits(s, i, 2, 2, mi)) return false;
  *se = 0;
  if (*i < s.size() && s[*i] == ':') {
    ++*i;
    if (!Digits(s, i, 2, 2, se)) return false;
  }
  // An optional AM/PM.
  std::size_t j = *i;
  while (j < s.size() && s[j] == ' ') ++j;
  // When the next word is not AM/PM, *i stays before the spaces, so trailing text makes ParseDate
  // fail its end check.
  if (j + 2 <= s.size()) {
    std::string ap(s.substr(j, 2));
    for (char& c : ap) c = char(std::toupper((unsigned char)c));
    if (ap == "AM" || ap == "PM") {
      if (*h < 1 || *h > 12) return false;
      if (ap == "AM" && *h == 12) *h = 0;
      if (ap == "PM" && *h != 12) *h += 12;
      *i = j + 2;
    }
  }
  return *h <= 23 && *mi <= 59 && *se <= 59;
}

// The date forms the engines write (MM/DD/YYYY, MM/DD/YYYY HH:MM:SS, HH:MM:SS)
// and ISO 8601 (YYYY-MM-DD[ HH:MM:SS] or with a T) as ISO 8601 text. A time of
// its own is a time on Jet's day zero, 1899-12-30.
bool ParseDate(const CString& text, std::string* iso) {
  // Every character the forms allow is ASCII: another one never parses.
  const std::u16string& w = text.str();
  std::size_t b = 0, e = w.size();
  while (b < e && IsSpace(w[b])) ++b;
  while (e > b && IsSpace(w[e - 1])) --e;
  char small[64];
  std::string big;
  char* buf = small;
  // Uses > rather than >= because a string_view needs no terminator.
  if (e - b > sizeof small) {
    big.resize(e - b);
    buf = &big[0];
  }
  for (std::size_t k = b; k < e; ++k) {
    if (w[k] >= 0x80) return false;
    buf[k - b] = char(w[k]);
  }
  const std::string_view s(buf, e - b);
  std::size_t i = 0;
  // The defaults are the day-zero date, so a time given alone is dated 1899-12-30.
  int y = 1899, m = 12, d = 30, h = 0, mi = 0, se = 0;
  bool hasDate = false, hasTime = false;
  std::size_t colon = s.find(':');
  std::size_t slash = s.find('/');
  std::size_t dash = s.find('-');
  // The form is chosen by whichever separator comes before the first colon: '/' means M/D/YYYY and
  // '-' means YYYY-M-D. A dash that appears only after a colon starts no date.
  if (slash != std::string::npos && (colon == std::string::npos || slash < colon)) {
    if (!Digits(s, &i, 1, 2, &m) || i >= s.size() || s[i++] != '/') return false;
    if (!Digits(s, &i, 1, 2, &d) || i >= s.size() || s[i++] != '/') return false;
    if (!Digits(s, &i, 4, 4, &y)) return false;
    hasDate = true;
  } else if (dash != std::string::npos && (colon == std::string::npos || dash < colon)) {
    if (!Digits(s, &i, 4, 4, &y) || i >= s.size() || s[i++] != '-') return false;
    if (!Digits(s, &i, 1, 2, &m) || i >= s.size() || s[i++] != '-') return false;
    if (!Digits(s, &i, 1, 2, &d)) return false;
    hasDate = true;
  }
  // Any run of spaces and 'T's separates the date from the time.
  if (hasDate && i < s.size()) {
    if (s[i] != ' ' && s[i] != 'T') return false;
    while (i < s.size() && (s[i] == ' ' || s[i] == 'T')) ++i;
  }
  if (i < s.size()) {
    if (!ParseTime(s, &i, &h, &mi, &se)) return false;
    hasTime = true;
  }
  // Everything must be consumed, and at least a date or a time must be present.
  if (i != s.size() || (!hasDate && !hasTime)) return false;
  if (!ValidDate(y, m, d)) return false;
  char out[40];
  // After the check above, this is true exactly when a time was read; a date alone prints as
  // YYYY-MM-DD.
  if (hasTime || !hasDate)
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, mi, se);
  else
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
  iso->assign(out);
  return true;
}

// A true VT_BOOL maps to -1. Text goes through ParseDouble, and a null BSTR or any unlisted type
// fails.
bool VariantNumber(const VARIANT& v, double* out) {
  switch (v.vt) {
    case VT_I2: *out = v.iVal; return true;
    case VT_I4: *out = v.lVal; return true;
    case VT_I8: *out = double(v.llVal); return true;
    case VT_R4: *out = v.fltVal; return true;
    case VT_R8: *out = v.dblVal; return true;
    case VT_UI1: *out = v.bVal; return true;
    case VT_BOOL: *out = v.boolVal ? -1 : 0; return true;
    case VT_BSTR: return v.bstrVal && ParseDouble(*v.bstrVal, out);
    default: return false;
  }
}

// %.17g gives enough digits to read a double back exactly, so VT_R8 0.1 prints as
// 0.10000000000000001. Unlisted types give an empty string.
CString VariantText(const VARIANT& v) {
  CString s;
  switch (v.vt) {
    case VT_BSTR: return v.bstrVal ? *v.bstrVal : CString();
    case VT_I2: s.Format(u"%d", int(v.iVal)); break;
    case VT_I4: s.Format(u"%ld", long(v.lVal)); break;
    case VT_I8: s.Format(u"%lld", (long long)v.llVal); break;
    case VT_UI1: s.Format(u"%d", int(v.bVal)); break;
    case VT_BOOL: s = v.boolVal ? u"True" : u"False"; break;
    case VT_R4: s.Format(u"%.7g", double(v.fltVal)); break;
    case VT_R8: s.Format(u"%.17g", v.dblVal); break;
    default: break;
  }
  return s;
}

int HexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Bytes of a binary value: an array as it is; "0x" + hex digits as the bytes
// they spell (the form the engines show binary values in); other text as its
// UTF-16LE code units, as Jet stores a string put into a binary field.
bool VariantBytes(const VARIANT& v, std::vector<BYTE>* out) {
  if (v.vt == (VT_ARRAY | VT_UI1)) {
    // A null parray leaves out unchanged, which ConvertJetValue has already cleared.
    if (v.parray) *out = v.parray->data;
    return true;
  }
  if (v.vt != VT_BSTR || !v.bstrVal) return false;
  const std::u16string& s = v.bstrVal->str();
  // Needs an even length: "0x" gives no bytes, and "0x1" falls through to the UTF-16 path. If any
  // pair is not hex, the whole text, including "0x", is stored as UTF-16.
  if (s.size() >= 2 && s.size() % 2 == 0 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    std::vector<BYTE> bytes;
    bool ok = true;
    for (std::size_t i = 2; i + 1 < s.size() && ok; i += 2) {
      int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
      ok = hi >= 0 && lo >= 0;
      bytes.push_back(BYTE(hi * 16 + lo));
    }
    if (ok) {
      *out = std::move(bytes);
      return true;
    }
  }
  out->clear();
  // Low byte first: "A" becomes 0x41 0x00.
  for (char16_t c : s) {
    out->push_back(BYTE(c & 0xFF));
    out->push_back(BYTE(c >> 8));
  }
  return true;
}

// -?[0-9]{1,15}: the form the engines write whole numbers in. Such a number
// is exact as a double, so it converts as the general path would convert it
// (no blanks to trim, nothing for strtod or the rounding to change).
bool PlainInteger(const VARIANT& v, std::int64_t* out) {
  if (v.vt != VT_BSTR || !v.bstrVal) return false;
  const std::u16string& s = v.bstrVal->str();
  const std::size_t n = s.size();
  std::size_t i = n > 0 && s[0] == '-' ? 1 : 0;
  // Empty text and a lone "-" both fail because no digit remains. Fifteen digits at most keeps the
  // value exact as a double.
  if (n - i < 1 || n - i > 15) return false;
  std::int64_t x = 0;
  for (; i < n; ++i) {
    const char16_t c = s[i];
    if (c < '0' || c > '9') return false;
    x = x * 10 + (c - '0');
  }
  *out = s[0] == '-' ? -x : x;
  return true;
}

// Plain integer text skips the double path and keeps its exact value. Everything else is rounded
// by nearbyint: "2.5" gives 2 and "3.5" gives 4. Results outside lo..hi give kNumericOverflow; for
// a Byte field "256" overflows, while "-0.4" rounds to 0.
long IntegerValue(const VARIANT& v, double lo, double hi, DaoValue* out) {
  std::int64_t plain;
  if (PlainInteger(v, &plain)) {
    if (double(plain) < lo || double(plain) > hi) return DaoErr::kNumericOverflow;
    out->m_kind = DaoValue::Integer;
    out->m_nInt = plain;
    return 0;
  }
  double d;
  if (!VariantNumber(v, &d)) return DaoErr::kConversion;
  d = std::nearbyint(d);  // Jet rounds to the nearest, halves to even
  if (d < lo || d > hi) return DaoErr::kNumericOverflow;
  out->m_kind = DaoValue::Integer;
  out->m_nInt = std::int64_t(d);
  return 0;
}

// UTF-8 of UTF-16 text, as CString::ToUtf8 gives it (a lone surrogate becomes
// U+FFFD), into `out` without a string of its own.
void AssignUtf8(const std::u16string& w, std::string* out) {
  out->clear();
  // The UTF-16 length is a lower bound on the UTF-8 length, since each unit yields at least one
  // byte.
  out->reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t c = w[i];
    if (c < 0x80) {
      out->push_back(char(c));
      continue;
    }
    // A high unit followed by a low one forms one code point: 0xD800 then 0xDC00 gives 0x10000,
    // written as four bytes.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x800) {
      out->push_back(char(0xC0 | (c >> 6)));
      out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out->push_back(char(0xE0 | (c >> 12)));
      out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(char(0x80 | (c & 0x3F)));
    } else {
      out->push_back(char(0xF0 | (c >> 18)));
      out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(char(0x80 | (c & 0x3F)));
    }
  }
}

}  // namespace

// Returns 0 or a DaoErr code. Text, decimals and dates land in m_strText, numbers in m_nInt or
// m_dReal, and binary in m_bytes.
long ConvertJetValue(const JetColumnDef& field, const VARIANT& value, DaoValue* out) {
  // The value is reset in place: a caller that converts row after row into
  // the same DaoValue keeps its buffers.
  out->m_kind = DaoValue::Null;
  out->m_nInt = 0;
  out->m_dReal = 0;
  out->m_strText.clear();
  out->m_bytes.clear();
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
    // A Yes/No field is never Null in Jet: Null stores No.
    if (field.m_type == JetType::Boolean) {
      out->m_kind = DaoValue::Integer;
      return 0;
    }
    // For other types, Null is allowed unless the field is NOT NULL, and the kind stays Null.
    return field.m_bNotNull ? DaoErr::kNotNull : 0;
  }
  // Byte arrays are accepted only by Binary and LongBinary fields.
  if (value.vt == (VT_ARRAY | VT_UI1) && field.m_type != JetType::Binary && field.m_type != JetType::LongBinary)
    return DaoErr::kConversion;
  switch (field.m_type) {
    case JetType::Boolean: {
      std::int64_t plain;
      // Any nonzero whole number is stored as 1, so "-1" becomes 1.
      if (PlainInteger(value, &plain)) {  // "-1" and "0", as the writer passes them
        out->m_kind = DaoValue::Integer;
        out->m_nInt = plain != 0 ? 1 : 0;
        return 0;
      }
      if (value.vt == VT_BSTR && value.bstrVal) {
        // True/Yes/On and False/No/Off match case-insensitively after trimming; other text is read
        // as a number, where nonzero means 1.
        CString t = Trimmed(*value.bstrVal);
        static const char16_t* const yes[] = {u"True", u"Yes", u"On"};
        static const char16_t* const no[] = {u"False", u"No", u"Off"};
        for (auto w : yes)
          if (t.CompareNoCase(w) == 0) { out->m_kind = DaoValue::Integer; out->m_nInt = 1; return 0; }
        for (auto w : no)
          if (t.CompareNoCase(w) == 0) { out->m_kind = DaoValue::Integer; out->m_nInt = 0; return 0; }
      }
      double d;
      if (!VariantNumber(value, &d)) return DaoErr::kConversion;
      out->m_kind = DaoValue::Integer;
      out->m_nInt = d != 0 ? 1 : 0;
      return 0;
    }
    case JetType::Byte: return IntegerValue(value, 0, 255, out);
    case JetType::Integer: return IntegerValue(value, -32768, 32767, out);
    case JetType::Long:
    case JetType::Counter: return IntegerValue(value, -2147483648.0, 2147483647.0, out);
    case JetType::Single:
    case JetType::Double: {
      double d;
      if (!VariantNumber(value, &d)) return DaoErr::kConversion;
      if (field.m_type == JetType::Single) {
        // Magnitudes above the largest float overflow. Smaller values are rounded through float,
        // so 0.1 is stored as the float nearest 0.1.
        if (std::fabs(d) > 3.402823466e38) return DaoErr::kNumericOverflow;
        d = double(float(d));
      }
      out->m_kind = DaoValue::Real;
      out->m_dReal = d;
      return 0;
    }
    case JetType::Currency:
    case JetType::Decimal: {
      // copy exists so that `text` can refer either to the BSTR's own string or to formatted text.
      // A null BSTR gives empty text, which fails both parses with kConversion.
      const CString copy = value.vt == VT_BSTR ? CString() : VariantText(value);
      const CString& text = value.vt == VT_BSTR ? (value.bstrVal ? *value.bstrVal : copy) : copy;
      std::string& dec = out->m_strText;
      int intDigits = 0;
      int scale = field.m_type == JetType::Currency ? 4 : field.m_nScale;
      // Exponent text takes the fallback: for DECIMAL(10,2), "1.5e3" is read as 1500, printed as
      // "1500.00" and made canonical again.
      if (!CanonicalDecimal(text.str(), scale, &dec, &intDigits)) {
        double d;
        if (!ParseDouble(text, &d)) return DaoErr::kConversion;  // exponent forms
        CString plain;
        plain.Format(u"%.*f", scale, d);
        if (!CanonicalDecimal(plain.str(), scale, &dec, &intDigits)) return DaoErr::kConversion;
      }
      if (field.m_type == JetType::Currency) {
        // Currency holds -922337203685477.5808 .. 922337203685477.5807.
        if (intDigits > 15) return DaoErr::kNumericOverflow;
        // With scale 4, both texts have 15 integer digits, a point and 4 fraction digits, so the
        // string comparison orders them numerically.
        if (intDigits == 15) {
          std::string mag = dec[0] == '-' ? dec.substr(1) : dec;
          std::string limit = dec[0] == '-' ? "922337203685477.5808" : "922337203685477.5807";
          if (mag > limit) return DaoErr::kNumericOverflow;
        }
      } else if (intDigits > field.m_nSize - field.m_nScale) {
        return DaoErr::kNumericOverflow;
      }
      StoreDecimal(out);
      return 0;
    }
    case JetType::DateTime: {
      // Only text is accepted; a numeric VARIANT fails with kConversion.
      if (value.vt != VT_BSTR || !value.bstrVal) return DaoErr::kConversion;
      if (!ParseDate(*value.bstrVal, &out->m_strText)) return DaoErr::kConversion;
      out->m_kind = DaoValue::Text;
      return 0;
    }
    case JetType::Binary:
    case JetType::LongBinary: {
      if (!VariantBytes(value, &out->m_bytes)) return DaoErr::kConversion;
      // Binary is limited to m_nSize bytes; LongBinary has no limit here.
      if (field.m_type == JetType::Binary && int(out->m_bytes.size()) > field.m_nSize) return DaoErr::kFieldTooSmall;
      out->m_kind = DaoValue::Blob;
      return 0;
    }
    case JetType::Text:
    case JetType::Memo:
    case JetType::Guid: {
      const CString copy = value.vt == VT_BSTR ? CString() : VariantText(value);
      const CString& text = value.vt == VT_BSTR ? (value.bstrVal ? *value.bstrVal : copy) : copy;
      // The length check counts CString units against m_nSize and applies only to Text with a
      // nonzero size. Memo and Guid text is stored as given.
      if (field.m_type == JetType::Text && field.m_nSize > 0 && text.GetLength() > field.m_nSize)
        return DaoErr::kFieldTooSmall;
      AssignUtf8(text.str(), &out->m_strText);
      out->m_kind = DaoValue::Text;
      return 0;
    }
  }
  // Reached only for a type value outside the switch.
  return DaoErr::kConversion;
}
