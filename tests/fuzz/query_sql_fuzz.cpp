// libFuzzer target: the SQL rebuilder over MSysQueries rows made from the
// input, then the saved-query check of the stand-in over its text.
//
// Each row takes a few bytes: its Attribute (mostly one the rebuilder knows),
// Flag (small kinds and join types, option bits, or anything), ObjectId (0 or
// 1: rows of another query mixed in), Order, LvExtra, and three short texts
// (Name1, Name2, Expression) over an alphabet of the characters that matter to
// the rebuilder and the quoting (blanks, "d", brackets, quotes, parentheses,
// ";", ".", "!"). Repeated names make the join walk find its tables.
#include <cstddef>
#include <cstdint>

#include "platform/dao/jet_sql.h"
#include "scan/query_rows.h"

namespace {

class Input {
public:
  Input(const std::uint8_t* data, std::size_t size) : m_p(data), m_n(size) {}
  bool More() const { return m_i < m_n; }
  std::uint8_t Byte() { return m_i < m_n ? m_p[m_i++] : 0; }
  CString Text() {
    static const char16_t kAlphabet[] = u"ABab d D[]\"'`();,.!*=#_1\r\n";
    static const char16_t* const kWords[] = {u"T1", u"T2", u"T1.x", u"[T 2].y", u"d", u" ", u"SELECT", u"]]"};
    const std::uint8_t head = Byte();
    if (head < 96) return CString(kWords[head % 8]);
    CString s;
    const int n = head % 12;
    for (int k = 0; k < n; ++k) s += kAlphabet[Byte() % (sizeof(kAlphabet) / sizeof(char16_t) - 1)];
    return s;
  }

private:
  const std::uint8_t* m_p;
  std::size_t m_n;
  std::size_t m_i = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int kAttributes[] = {1, 3, 5, 6, 7, 8, 11, 2, 9, 10, 0, 4, 255};
  constexpr int kKnown = int(sizeof(kAttributes) / sizeof(kAttributes[0]));
  Input in(data, size);
  std::vector<QueryRow> rows;
  while (in.More() && rows.size() < 400) {
    QueryRow row;
    const std::uint8_t a = in.Byte();
    row.Attribute = a < 208 ? kAttributes[a % kKnown] : int(a) - 256;
    const std::uint8_t flag = in.Byte();
    if (flag < 160) row.Flag = flag % 10;
    else if (flag < 240) row.Flag = flag % 64;
    else if (flag < 250) row.Flag = -32768;
    else row.Flag = int(flag) * 1000003;
    row.LvExtra = in.Byte();
    row.ObjectId = in.Byte() & 1;
    row.Order = in.Byte();
    row.Name1 = in.Text();
    row.Name2 = in.Text();
    row.Expression = in.Text();
    rows.push_back(row);
  }
  // Every row adds its texts once and a few words, the statement a few more:
  // the text is linear in the rows.
  std::size_t budget = 256;
  for (const QueryRow& row : rows)
    budget += 48 + std::size_t(row.Name1.GetLength() + row.Name2.GetLength() + row.Expression.GetLength());
  QuerySqlBuilder builder;
  const CString sql = builder.Build(rows, 0);
  if (std::size_t(sql.GetLength()) > budget) __builtin_trap();
  CheckJetQuerySql(sql);
  CString table;
  ParseRecordsetSource(sql, &table);
  // Also as the frame drives it: grouping, then one rebuild after another.
  builder.Group(rows, 1);
  builder.BuildSqlStatement();
  return 0;
}
