// mdbdump: prints what the engines read from one Access file.
//
//   mdbdump FILE [--generation 3|4] [--rows PAGE] [--deleted]
//
// Without --rows: the page scan, then one line per table-definition page:
//   table<TAB>page<TAB>columns<TAB>rows not flagged deleted<TAB>rows flagged
//   deleted<TAB>column names joined by "|" in column-list order
// (a definition that does not load shows 0 columns and no rows).
// With --rows PAGE: the column names of that table, tab-separated, then one
// line per row not flagged deleted (with --deleted also the deleted ones, their
// first cell prefixed with "*"), cells tab-separated, tabs and line ends inside
// a cell replaced by spaces. Output is UTF-8. Exit status: 0 done, 1 the file or
// table could not be read, 2 wrong arguments.
// Without --generation the version byte at offset 20 chooses: 0 gives Access 97,
// 1, 2, 3, 5 and 6 Access 2000 and later.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/tools/dump.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: mdbdump FILE [--generation 3|4] [--rows PAGE] [--deleted]\n");
  return 2;
}

void PrintLine(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  int generation = 0;
  long rowsPage = -1;
  bool deleted = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--generation" && i + 1 < argc) {
      std::string g = argv[++i];
      if (g != "3" && g != "4") return Usage();
      generation = g == "3" ? 3 : 4;
    } else if (a == "--rows" && i + 1 < argc) {
      char* end = nullptr;
      rowsPage = std::strtol(argv[++i], &end, 10);
      if (!end || *end || rowsPage < 0 || rowsPage > 0x7FFFFFFF) return Usage();
    } else if (a == "--deleted") {
      deleted = true;
    } else if (file.empty() && !a.empty() && a[0] != '-') {
      file = a;
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();
  if (generation == 0) generation = mdbdump::GenerationFromFile(file);
  if (generation < 0) {
    std::fprintf(stderr, "mdbdump: %s: unknown file version; use --generation\n", file.c_str());
    return 1;
  }

  mdbdump::QuietOwner owner{BYTE(generation)};
  std::string error;
  auto engine = mdbdump::OpenEngine(file, generation, &owner, &error);
  if (!engine) {
    std::fprintf(stderr, "mdbdump: %s\n", error.c_str());
    return 1;
  }
  MdbParent& e = *engine;
  int* tdefs = e.ScanPages();

  if (rowsPage < 0) {
    for (int i = 0; tdefs && i < e.m_nTdefCount; ++i) PrintLine(mdbdump::SummaryLine(mdbdump::SummarizeTable(e, tdefs[i])));
    e.FreeBuffer(tdefs);
    return 0;
  }

  const int page = int(rowsPage);
  if (!e.LoadTableDef(page)) {
    std::fprintf(stderr, "mdbdump: page %d: no table definition could be read\n", page);
    e.FreeBuffer(tdefs);
    return 1;
  }
  const int columns = e.LoadedColumnCount();
  std::string header;
  for (int c = 0; c < columns; ++c) {
    if (c) header += "\t";
    header += e.GetColumnName(c).ToUtf8();
  }
  PrintLine(header);
  mdbdump::WalkRows(e, page, [&](FieldSlot* slots, int dataPage, int) {
    if (!slots) return;
    const bool isDeleted = slots[0].m_bDeleted != 0;
    if (isDeleted && !deleted) return;
    std::string line = isDeleted ? "*" : "";
    for (int c = 0; c < columns; ++c) {
      if (c) line += "\t";
      line += mdbdump::CellText(e, slots, c, dataPage);
    }
    PrintLine(line);
  });
  e.FreeBuffer(tdefs);
  return 0;
}
