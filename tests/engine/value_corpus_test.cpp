// Corpus agreement: every table of every corpus file, formatted for display,
// agrees value by value with what the peer reader mdbtools exported
// (mdbtools-ref/<stem>/csv/<table>.csv, the 4-digit-year / hexadecimal-binary
// variant where there is one), once both sides are normalised: numbers as
// numbers, dates as dates, booleans as 1/0, binary and OLE as hexadecimal,
// text exact. The known differences, where the peer is wrong or the two
// programs show a value differently on purpose, are normalised away below or
// listed in kKnownDifferences with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "page_test_util.h"
#include "tests/support/file_bytes.h"

namespace fs = std::filesystem;

namespace {

using Row = std::vector<std::string>;

struct Table {
  int generation = 4;
  int page = 0;
  std::vector<std::string> columns;
  std::vector<BYTE> types;
  std::vector<Row> rows;  // rows not flagged deleted
};

std::string Utf8(const CString& s) { return s.ToUtf8(); }

// Every table-definition page of the file with its live rows as display texts
// (mode 0), read as mdbdump --rows reads them: the page scan, the data-page walk
// and the row split of the engine. OLE values as the hexadecimal of the bytes
// loaded for the writer (mode 1).
std::vector<Table> ReadTables(const std::string& path) {
  auto e = pagetest::OpenEngine(path);
  pagetest::FakeOwner owner;
  owner.version = BYTE(e->Generation());
  e->m_pFrame = &owner;
  int* list = e->ScanPages();
  std::vector<int> tdefs(list, list + (list ? e->m_nTdefCount : 0));
  e->FreeBuffer(list);
  std::vector<Table> tables;
  for (int tdef : tdefs) {
    if (!e->LoadTableDef(tdef)) continue;
    Table t;
    t.generation = e->Generation();
    t.page = tdef;
    const int n = e->LoadedColumnCount();
    for (int c = 0; c < n; ++c) {
      t.columns.push_back(Utf8(e->GetColumnName(c)));
      t.types.push_back(e->Generation() == 3 ? e->m_vecJet3Columns[std::size_t(c)].m_desc.m_nType
                                             : e->m_vecJet4Columns[std::size_t(c)].m_desc.m_nType);
    }
    for (std::int64_t k = 1; e->SeekDataPage(tdef, k); ++k) {
      const int p = e->m_nCurPage;
      const int rows = e->m_nPageRows;
      for (int r = 0; r < rows; ++r) {
        FieldSlot* slots = e->CrackRowAt(r);
        if (!slots) continue;
        const bool deleted = slots[0].m_bDeleted != 0;
        Row row;
        for (int c = 0; c < n; ++c) row.push_back(Utf8(e->FormatFieldValue(c, slots, p, 0)));
        for (int c = 0; c < n; ++c) e->FreeBuffer(slots[c].m_pData);
        e->FreeBuffer(slots);
        if (deleted) continue;
        // OLE bytes: split the row again and load the values as the writer does.
        for (int c = 0; c < n; ++c) {
          if (t.types[std::size_t(c)] != 11) continue;
          FieldSlot* again = e->CrackRowAt(r);
          if (!again) continue;
          e->FormatFieldValue(c, again, p, 1);
          const FieldSlot& s = again[c];
          if (s.m_pData && s.m_nLength > s.m_nOffset && s.m_nOffset >= 0)
            row[std::size_t(c)] = "OLE:" + Hex(s.m_pData + s.m_nOffset, std::size_t(s.m_nLength - s.m_nOffset));
          else
            row[std::size_t(c)] = "";
          for (int j = 0; j < n; ++j) e->FreeBuffer(again[j].m_pData);
          e->FreeBuffer(again);
        }
        t.rows.push_back(std::move(row));
      }
    }
    tables.push_back(std::move(t));
  }
  return tables;
}

// RFC 4180 as mdb-export writes it: quotes doubled inside quoted fields, line
// breaks kept inside them.
std::vector<Row> ReadCsv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Row> rows;
  Row row;
  std::string cell;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < s.size() && s[i + 1] == '"') {
          cell += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(cell);
      cell.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      row.push_back(cell);
      rows.push_back(row);
      row.clear();
      cell.clear();
      any = false;
    } else {
      cell += c;
      any = true;
    }
  }
  if (any || !cell.empty() || !row.empty()) {
    row.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

bool IsBlank(const std::string& v) { return v.find_first_not_of(' ') == std::string::npos; }

bool ParseNumber(const std::string& v, double& out) {
  if (v.empty()) return false;
  char* end = nullptr;
  out = std::strtod(v.c_str(), &end);
  return end && *end == '\0' && std::isfinite(out);
}

// "MM/DD/YYYY", "MM/DD/YYYY HH:MM:SS" or "HH:MM:SS" as "YYYY-MM-DD HH:MM:SS".
bool ParseDate(const std::string& v, std::string& out) {
  int mo, d, y, h = 0, mi = 0, s = 0;
  char tail;
  if (std::sscanf(v.c_str(), "%2d/%2d/%4d %2d:%2d:%2d%c", &mo, &d, &y, &h, &mi, &s, &tail) == 6 ||
      (std::sscanf(v.c_str(), "%2d/%2d/%4d%c", &mo, &d, &y, &tail) == 3 && v.size() == 10)) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    out = buf;
    return true;
  }
  if (v.size() == 8 && std::sscanf(v.c_str(), "%2d:%2d:%2d%c", &h, &mi, &s, &tail) == 3) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "1899-12-30 %02d:%02d:%02d", h, mi, s);
    out = buf;
    return true;
  }
  return false;
}

// Our text with what the peer cannot print replaced by its '?': in Access 97
// text the bytes that Windows-1252 leaves undefined (kept as C1 controls), and
// each half of a character outside the Basic Multilingual Plane.
std::string PeerPrintable(const std::string& utf8, int generation) {
  std::u16string u = CString::FromUtf8(utf8).str();
  for (char16_t& c : u) {
    if ((generation == 3 && c >= 0x80 && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF)) c = u'?';
  }
  return CString(u).ToUtf8();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Two hexadecimal digits at s[i]; -1 when they are not.
int HexByte(const std::string& s, std::size_t i) {
  if (i + 1 >= s.size()) return -1;
  const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

std::string StripHyphens(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
  return s;
}

// Whether our display text and the peer's text mean the same value.
bool SameValue(const std::string& ours, const std::string& ref, BYTE type, int generation) {
  const bool oursNull = IsBlank(ours);
  const bool refNull = IsBlank(ref);
  if (oursNull || refNull) return oursNull && refNull;
  if (type == 11) return ours.rfind("OLE:", 0) == 0 && ours.substr(4) == ref;
  if (type == 1) return (ours == "True" && ref == "1") || (ours == "False" && ref == "0");
  if (type == 9) return ours.rfind("0x", 0) == 0 && ours.substr(2) == ref;
  if (type == 15) {
    // The peer drops the fourth hyphen; its hexadecimal variant shows the text.
    std::string r = ref;
    if (r.size() > 2 && r[0] != '{') {
      std::string t;
      for (std::size_t i = 0; i + 1 < r.size(); i += 2) {
        const int b = HexByte(r, i);
        if (b < 0) return false;
        t += char(b);
      }
      r = t;
    }
    return StripHyphens(ours) == StripHyphens(r);
  }
  if (type == 8) {
    std::string a, b;
    // The peer prints every date before 1900 as 01/00/1900 00:00:00.
    if (ref == "01/00/1900 00:00:00") return ParseDate(ours, a);
    return ParseDate(ours, a) && ParseDate(ref, b) && a == b;
  }
  double a, b;
  // Single and Double: the same number (a Single to float precision), not
  // one within a tolerance: six decimals of -0.00035134 are not the value.
  if (type == 6) return ParseNumber(ours, a) && ParseNumber(ref, b) && float(a) == float(b);
  if (type == 7) return ParseNumber(ours, a) && ParseNumber(ref, b) && a == b;
  if (type >= 2 && type <= 5) {
    if (!ParseNumber(ours, a) || !ParseNumber(ref, b)) return false;
    return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b));
  }
  if (type == 16) {
    // Exact digits: compare as decimal texts without trailing zeros.
    auto canon = [](std::string s) {
      if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
      }
      if (s.rfind("-.", 0) == 0) s.insert(1, "0");
      if (s.rfind(".", 0) == 0) s.insert(0, "0");
      if (s == "-0") s = "0";
      return s;
    };
    return canon(ours) == canon(ref);
  }
  return PeerPrintable(ours, generation) == ref;
}

// Differences that remain on purpose, by file stem, table and column.
struct KnownDifference {
  const char* stem;   // "*": every file
  const char* table;  // "*": every table
  const char* column;
  const char* reason;
};
const KnownDifference kKnownDifferences[] = {
    // Calculated columns (Access 2010) keep their value behind a wrapper that
    // the peer does not unwrap: it prints 0, empty or the wrapper's bytes as
    // text. Their values are checked on their own (CalculatedColumnsShowTheirResults).
    {"jackcess-calcFieldTestV2010", "Table1", "LastFirst", "calculated column"},
    {"jackcess-calcFieldTestV2010", "Table1", "LastFirstLen", "calculated column"},
    {"jackcess-calcFieldTestV2010", "Table1", "MonthlySalary", "calculated column"},
    {"jackcess-calcFieldTestV2010", "Table1", "IsRich", "calculated column"},
    {"jackcess-calcFieldTestV2010", "Table1", "AllNames", "calculated column"},
    {"jackcess-calcFieldTestV2010", "Table1", "WeeklySalary", "calculated column"},
    {"jackcess-calcFieldTestV2010", "Table1", "SalaryTest", "calculated column"},
    {"jackcess-calcFieldTestV2010", "Table1", "BoolTest", "calculated column"},
    {"jackcess-calcFieldTestV2010", "Table1", "DecimalTest", "calculated column"},
    {"jackcess-calcFieldTestV2010", "Table1", "FloatTest", "calculated column"},
    {"jackcess-calcFieldTestV2010", "Table1", "BigNumTest", "calculated column"},
    {"ucanaccess-calculatedField", "products", "%markup", "calculated column"},
    {"ucanaccess-alterTable", "Tabella1", "eee", "calculated column"},
    {"jackcess-extDateTestV2019", "Table1", "DateNormalCalc", "calculated column"},
    // Complex columns (attachments, multi-value, version history): the peer
    // prints the complex id, this program its own text "Attachement".
    {"*", "*", "VersionHistory_F5F8918F-0A3F-4DA9-AE71-184EE5012880", "complex column"},
    {"*", "*", "attach-data", "complex column"},
    {"*", "*", "multi-value-data", "complex column"},
    {"jackcess-unsupportedFieldsTestV2007", "Test", "UnknownComplex", "complex column"},
    // Extended date/time (type 20), which the peer exports empty, and the test
    // file's made-up types, which this program keeps as bytes.
    {"jackcess-extDateTestV2019", "Table1", "DateExt", "extended date/time"},
    {"jackcess-unsupportedFieldsTestV2007", "Test", "UnknownVar", "unknown type"},
    {"jackcess-unsupportedFieldsTestV2007", "Test", "UnknownFix", "unknown type"},
};

const KnownDifference* FindKnown(const std::string& stem, const std::string& table, const std::string& column) {
  for (const KnownDifference& k : kKnownDifferences) {
    if ((std::string(k.stem) == "*" || stem == k.stem) && (std::string(k.table) == "*" || table == k.table) &&
        (std::string(k.column) == "*" || column == k.column))
      return &k;
  }
  return nullptr;
}

struct Outcome {
  std::size_t mismatches = 0;  // rows left unpaired after matching
  std::vector<std::string> report;
};

// Matches the rows as multisets (the two readers may walk pages in another
// order); a row pairs with a reference row when every column agrees or is a
// known difference.
Outcome Compare(const std::string& stem, const std::string& name, const Table& t, const std::vector<int>& index,
                const Row& header, const std::vector<Row>& ref) {
  Outcome o;
  std::vector<bool> used(ref.size(), false);
  auto agrees = [&](const Row& ours, const Row& theirs, std::vector<std::string>* why) {
    bool ok = theirs.size() == header.size();
    for (std::size_t c = 0; ok && c < header.size(); ++c) {
      const std::size_t k = std::size_t(index[c]);
      if (SameValue(ours[k], theirs[c], t.types[k], t.generation)) continue;
      if (FindKnown(stem, name, header[c])) continue;
      if (why) why->push_back(header[c] + ": ours=\"" + ours[k].substr(0, 60) + "\" ref=\"" + theirs[c].substr(0, 60) + "\"");
      ok = false;
      if (!why) return false;
    }
    return ok;
  };
  std::vector<const Row*> left;
  std::size_t pos = 0;
  for (const Row& ours : t.rows) {
    // Most rows come in the same order: try the row at the same place first.
    bool found = pos < ref.size() && !used[pos] && agrees(ours, ref[pos], nullptr);
    if (found) used[pos] = true;
    ++pos;
    for (std::size_t i = 0; i < ref.size() && !found; ++i) {
      if (!used[i] && agrees(ours, ref[i], nullptr)) used[i] = found = true;
    }
    if (!found) left.push_back(&ours);
  }
  std::size_t j = 0;
  for (const Row* ours : left) {
    while (j < ref.size() && used[j]) ++j;
    std::vector<std::string> why;
    if (j < ref.size()) {
      agrees(*ours, ref[j], &why);
      used[j] = true;
    } else {
      why.push_back("row only in ours");
    }
    for (const std::string& w : why) o.report.push_back(w);
    ++o.mismatches;
  }
  for (; j < ref.size(); ++j) {
    if (!used[j]) {
      o.report.push_back("row only in the reference");
      ++o.mismatches;
    }
  }
  return o;
}

std::string PercentDecode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && HexByte(s, i + 1) >= 0) {
      out += char(HexByte(s, i + 1));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

TEST(ValueCorpus, EveryTableAgreesWithThePeer) {
  const fs::path corpus(CORPUS_DIR);
  if (!fs::exists(corpus / "mdbtools-ref")) GTEST_SKIP() << "no corpus at " << CORPUS_DIR;
  std::vector<fs::path> files;
  for (const char* dir : {"jet3", "jet4"})
    for (const auto& f : fs::directory_iterator(corpus / dir)) files.push_back(f.path());
  std::sort(files.begin(), files.end());
  int tablesCompared = 0;
  for (const fs::path& file : files) {
    const std::string stem = file.stem().string();
    const fs::path ref = corpus / "mdbtools-ref" / stem / "csv";
    if (!fs::exists(ref / "INDEX.tsv")) continue;
    const std::vector<Table> tables = ReadTables(file.string());
    std::ifstream index(ref / "INDEX.tsv");
    std::string line;
    while (std::getline(index, line)) {
      std::vector<std::string> f;
      std::stringstream ss(line);
      std::string cell;
      while (std::getline(ss, cell, '\t')) f.push_back(cell);
      if (f.size() < 2 || f[0] == "table") continue;
      const std::string name = f[0];
      fs::path csv = ref / f[1];
      fs::path y4 = ref / (f[1].substr(0, f[1].size() - 4) + ".y4hex.csv");
      if (fs::exists(y4)) csv = y4;
      if (!fs::exists(csv)) continue;
      std::vector<Row> data = ReadCsv(csv.string());
      if (data.empty()) continue;
      const Row header = data.front();
      data.erase(data.begin());
      // The table: a definition with the same column names (in any order), or,
      // where names were not readable as the peer shows them, the same count;
      // of those the one that agrees best.
      const Table* best = nullptr;
      std::vector<int> bestIndex;
      Outcome bestOutcome;
      for (const Table& t : tables) {
        if (t.columns.size() != header.size()) continue;
        std::vector<int> idx;
        for (const std::string& h : header) {
          auto it = std::find(t.columns.begin(), t.columns.end(), h);
          idx.push_back(it == t.columns.end() ? -1 : int(it - t.columns.begin()));
        }
        if (std::find(idx.begin(), idx.end(), -1) != idx.end()) {
          for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = int(i);  // by position
        }
        Outcome o = Compare(stem, name, t, idx, header, data);
        if (!best || o.mismatches < bestOutcome.mismatches) {
          best = &t;
          bestIndex = idx;
          bestOutcome = o;
        }
        if (o.mismatches == 0) break;
      }
      ++tablesCompared;
      if (!best) {
        ADD_FAILURE() << stem << " / " << PercentDecode(name) << ": no table definition with " << header.size()
                      << " columns";
        continue;
      }
      if (bestOutcome.mismatches != 0) {
        std::string msg;
        for (std::size_t i = 0; i < bestOutcome.report.size() && i < 8; ++i) msg += "\n    " + bestOutcome.report[i];
        ADD_FAILURE() << stem << " / " << PercentDecode(name) << " (definition page " << best->page << "): "
                      << bestOutcome.mismatches << " rows differ" << msg;
      }
    }
  }
  EXPECT_GT(tablesCompared, 150);
}
