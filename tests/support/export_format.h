// The export file of one table as its format describes it (UTF-16LE without a
// byte-order mark, the separator after every value, CR LF after every line,
// "," or tab and line feeds removed from the values), built from an engine's
// own reading of the table.
#pragma once
#include <vector>

#include "engine/mdb_parent.h"
#include "tests/support/file_bytes.h"
#include "tests/tools/dump.h"

// The moved copy of an overflow row is left out: the export writes it at its
// pointer row's place; so is a slot without bytes. The table's file holds the
// rows not flagged deleted; with `deletedFile`, the file of its deleted rows
// (written with "Show Deleted Records") is built instead: the same header and
// the rows flagged deleted. A Null, a value that cannot be read and an empty
// text are empty fields; names and values lose the separator and line
// breaks. *visible, when given,
// gets the cells of the rows the grid lists (every row the split gives that
// is not flagged deleted). A row no split takes apart is no line.
inline std::string ExpectedExport(MdbParent& e, int page, bool tsv,
                                  std::vector<std::vector<CString>>* visible = nullptr, bool deletedFile = false) {
  if (!e.LoadTableDef(page)) return "<not loaded>";
  const CString sep = tsv ? u"\t" : u",";
  const int count = e.LoadedColumnCount();
  CString text;
  auto field = [&](CString v) {
    v.Remove(tsv ? u'\t' : u',');
    v.Remove(u'\n');
    v.Remove(u'\r');
    return v + sep;
  };
  for (int c = 0; c < count; ++c) text += field(e.GetColumnName(c));
  text += u"\r\n";
  mdbdump::WalkRows(e, page, [&](FieldSlot* row, int dataPage, int rowIndex) {
    if (!row || (row[0].m_bDeleted != 0) != deletedFile) return;
    std::vector<CString> cells;
    for (int c = 0; c < count; ++c) {
      const MdbParent::SlotContent content = e.ContentOf(c, row);
      CString v = e.FormatFieldValue(c, row, dataPage, 2);
      cells.push_back(v);
      if (content != MdbParent::SlotContent::kValue || row[c].m_bUnreadable) v.Empty();
      text += field(v);
    }
    text += u"\r\n";
    if (visible && !row[0].m_bDeleted) visible->push_back(cells);
  });
  return Utf16Le(text.str());
}
