// libFuzzer target: the Jet SQL of the data-access stand-in (the DDL parser,
// the saved-query check, the recordset source and the check of whether SQLite
// computes what Jet computes for a query's text) over text made from the
// input, read as UTF-16 when the first byte is odd and as Latin-1 otherwise;
// and the same text as a value converted to each field type (the values of a
// damaged file reach the stand-in as text), which must convert as the text
// with blanks around it does.
#include <cstddef>
#include <cstdint>

#include "platform/dao/jet_sql.h"
#include "platform/dao/sqlite_view.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::u16string text;
  if (data[0] & 1) {
    for (std::size_t i = 1; i + 1 < size; i += 2) text += char16_t(data[i] | (data[i + 1] << 8));
  } else {
    for (std::size_t i = 1; i < size; ++i) text += char16_t(data[i]);
  }
  const CString sql(text.c_str(), int(text.size()));
  JetStatement st;
  ParseJetDdl(sql, &st);
  CheckJetQuerySql(sql);
  CString table;
  ParseRecordsetSource(sql, &table);
  // Two tables, T with a column of every kind and U with two, and a view V.
  static const ViewSourceLookup sources = [](const CString& name, std::vector<ViewColumn>* cols) {
    static const JetType kAll[] = {JetType::Boolean, JetType::Long,  JetType::Single, JetType::Double,
                                   JetType::Currency, JetType::DateTime, JetType::Text, JetType::Memo,
                                   JetType::Guid};
    static const char16_t* const kNames[] = {u"b", u"n", u"s", u"d", u"c", u"t", u"x", u"m", u"g"};
    cols->clear();
    if (name.CompareNoCase(u"T") == 0) {
      for (int i = 0; i < 9; ++i) {
        JetColumnDef f;
        f.m_strName = kNames[i];
        f.m_type = kAll[i];
        cols->push_back(ViewColumnOf(f));
        cols->back().m_bPlainValues = i % 2 == 0;  // plain text, dates that are not
      }
    } else if (name.CompareNoCase(u"U") == 0) {
      cols->push_back(ViewColumn{u"n", ViewValue::Int, false, true});
      cols->push_back(ViewColumn{u"x", ViewValue::Text, true, true});
    } else if (name.CompareNoCase(u"V") == 0) {
      cols->push_back(ViewColumn{u"x", ViewValue::Text, false});
      cols->push_back(ViewColumn{u"", ViewValue::Real, false});
    }
    return !cols->empty();
  };
  std::vector<ViewColumn> columns;
  std::string why;
  // An accepted text is a SELECT: it has columns and a text to run; a refused
  // one says why.
  CString viewText;
  const bool accepted = SqliteComputesAsJet(sql, sources, &columns, &why, &viewText);
  if (accepted ? columns.empty() || viewText.IsEmpty() : why.empty())
    __builtin_trap();
  const COleVariant value(sql);
  static const JetType kTypes[] = {JetType::Boolean, JetType::Byte,     JetType::Integer,    JetType::Long,
                                   JetType::Counter, JetType::Currency, JetType::Single,     JetType::Double,
                                   JetType::DateTime, JetType::Binary,  JetType::Text,       JetType::LongBinary,
                                   JetType::Memo,    JetType::Guid,     JetType::Decimal};
  for (JetType type : kTypes) {
    JetColumnDef field;
    field.m_type = type;
    field.m_nSize = type == JetType::Decimal ? 1 + data[0] % 28 : 1 + data[0];
    field.m_nScale = type == JetType::Decimal ? (data[0] >> 3) % (field.m_nSize + 1) : 0;
    DaoValue out;
    const long code = ConvertJetValue(field, value, &out);
    // Blanks around the text take the general way through the conversion: a
    // type that trims must give the same value either way.
    if (type == JetType::Text || type == JetType::Memo || type == JetType::Guid || type == JetType::Binary ||
        type == JetType::LongBinary)
      continue;
    DaoValue padded;
    if (ConvertJetValue(field, COleVariant(u" " + sql + u" "), &padded) != code) __builtin_trap();
    if (code == 0 && (padded.m_kind != out.m_kind || padded.m_nInt != out.m_nInt || padded.m_strText != out.m_strText ||
                      !(padded.m_dReal == out.m_dReal || (padded.m_dReal != padded.m_dReal && out.m_dReal != out.m_dReal))))
      __builtin_trap();
  }
  return 0;
}
