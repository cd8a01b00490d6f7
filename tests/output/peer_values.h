// Saved Yes/No, Numeric, Single and Double values against what the peer
// reader (mdbtools) exports for the same table: Yes/No 0 or 1 and never Null,
// Numeric digit for digit (as a number or as text), Single and Double the same number (a Single to
// float precision). The peer's texts of other types differ from the program's
// by design (see the corpus README), these do not. Calculated columns are left
// out: the peer does not unwrap their values.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dao/jet_sql.h"
#include "tests/scan/corpus_ref.h"
#include "tests/support/saved_rows.h"

// The peer's CSV file of each table of a corpus file (csv/INDEX.tsv).
inline std::map<std::string, std::string> PeerCsvFiles(const std::string& stem) {
  std::map<std::string, std::string> out;
  std::ifstream in(CorpusPath("mdbtools-ref/" + stem + "/csv/INDEX.tsv"));
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    const std::size_t a = line.find('\t');
    const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    out[line.substr(0, a)] = CorpusPath("mdbtools-ref/" + stem + "/csv/" + line.substr(a + 1, b - a - 1));
  }
  return out;
}

// The column types of a table as the peer's schema.sql declares them
// ("Boolean NOT NULL", "Numeric (18, 6)", ...), by column name.
inline std::map<std::string, std::string> PeerColumnTypes(const std::string& stem, const std::string& table) {
  std::map<std::string, std::string> out;
  std::ifstream in(CorpusPath("mdbtools-ref/" + stem + "/schema.sql"));
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("CREATE TABLE [", 0) == 0) {
      inside = line == "CREATE TABLE [" + table + "]";
      continue;
    }
    if (!inside) continue;
    if (line.rfind(");", 0) == 0) break;
    const std::size_t open = line.find('['), close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::size_t type = line.find_first_not_of('\t', close + 1);
    if (type == std::string::npos) continue;
    out[line.substr(open + 1, close - open - 1)] = line.substr(type);
  }
  return out;
}

struct PeerComparison {
  int yesNo = 0;    // Yes/No values compared
  int numeric = 0;  // Numeric values compared
  int floating = 0;  // Single and Double values compared
};

// Compares the columns that the peer's schema declares Boolean or Numeric of
// saved table `saved` (fields in column order, `headers` the columns' names as
// the window shows them) with the peer's export of table `listed`: a Yes/No
// value stored as 0 or 1, a Numeric one as the same decimal text. Rows the
// writer leaves out (every value empty: no text and every Yes/No No) are left
// out of the peer's rows too.
inline PeerComparison ComparePeerValues(const std::string& stem, const std::string& listed,
                                        const std::vector<CString>& headers, const std::vector<JetColumnDef>& fields,
                                        const std::string& db, const std::string& saved) {
  PeerComparison done;
  const auto files = PeerCsvFiles(stem);
  auto file = files.find(listed);
  if (file == files.end()) return done;
  const auto types = PeerColumnTypes(stem, listed);
  std::set<std::string> calculated;
  for (auto& row : ReadDb(db, "SELECT column_name FROM msaccess_columns WHERE table_name = '" + saved +
                                  "' AND access_type LIKE 'Calculated%'"))
    calculated.insert(row[0]);
  std::vector<std::size_t> columns;
  std::vector<bool> yesNo(headers.size(), false);
  std::vector<int> floating(headers.size(), 0);  // 4: Single, 8: Double
  for (std::size_t c = 0; c < fields.size() && c < headers.size(); ++c) {
    auto t = types.find(headers[c].ToUtf8());
    if (t == types.end() || calculated.count(fields[c].m_strName.ToUtf8())) continue;
    yesNo[c] = t->second.rfind("Boolean", 0) == 0;
    floating[c] = t->second.rfind("Single", 0) == 0 ? 4 : t->second.rfind("Double", 0) == 0 ? 8 : 0;
    if (yesNo[c] || floating[c] || t->second.rfind("Numeric", 0) == 0) columns.push_back(c);
  }
  if (columns.empty()) return done;

  std::vector<std::map<std::string, std::string>> peer;
  for (auto& row : ReadCsv(file->second)) {
    bool empty = true;
    for (std::size_t c = 0; c < headers.size(); ++c) {
      auto v = row.find(headers[c].ToUtf8());
      if (v == row.end()) continue;
      empty = empty && (v->second.empty() || (yesNo[c] && v->second == "0"));
    }
    if (!empty) peer.push_back(row);
  }
  Rows stored = ReadDb(db, "SELECT * FROM " + QuoteId(saved) + " ORDER BY rowid", /*typed=*/true);
  EXPECT_EQ(stored.size(), peer.size()) << listed << ": rows saved and rows the peer reads";
  if (stored.size() != peer.size()) return done;
  for (std::size_t c : columns) {
    const std::string header = headers[c].ToUtf8();
    for (std::size_t r = 0; r < stored.size(); ++r) {
      auto v = peer[r].find(header);
      if (v == peer[r].end() || c >= stored[r].size()) break;
      if (yesNo[c]) {
        EXPECT_EQ(stored[r][c], "i:" + v->second) << listed << " row " << r << " Yes/No column " << header;
        ++done.yesNo;
      } else if (floating[c]) {
        const std::string& s = stored[r][c];
        if (v->second.empty()) {
          EXPECT_EQ(s, "NULL") << listed << " row " << r << " column " << header;
        } else {
          EXPECT_EQ(s.rfind("r:", 0), 0u) << listed << " row " << r << " column " << header << ": " << s;
          const double saved = std::strtod(s.c_str() + 2, nullptr), peer = std::strtod(v->second.c_str(), nullptr);
          if (floating[c] == 4) {
            EXPECT_EQ(float(saved), float(peer)) << listed << " row " << r << " Single column " << header;
          } else {
            EXPECT_EQ(saved, peer) << listed << " row " << r << " Double column " << header << ": " << s;
          }
        }
        ++done.floating;
      } else {
        // The peer's digits, stored as the writer stores a Numeric value (a
        // number where one gives them back, else their text).
        DaoValue peerValue;
        if (!v->second.empty()) {
          EXPECT_EQ(ConvertJetValue(fields[c], COleVariant(CString::FromUtf8(v->second.c_str())), &peerValue), 0);
        }
        EXPECT_EQ(stored[r][c], TypedText(peerValue)) << listed << " row " << r << " Numeric column " << header;
        ++done.numeric;
      }
    }
  }
  return done;
}
