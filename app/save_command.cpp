// The Save command and the text export it offers.
//
// Save (UI thread): refused while a job runs or before a scan; takes the
// user's selection from the tree (checked tables, saved queries and
// relationships), asks for the destination with a save dialog (default: the
// damaged file's name with "_recovered" in its folder), and starts the save
// worker with the busy flag set. The file type chosen in the dialog decides the
// job: an SQLite database (the writer of output/) or the checked tables as CSV
// or TSV files in the export folder of the destination.
//
// The worker (SaveThreadProc) runs the writer or the export, then clears the
// busy flag, hides the progress bar and reports the result in the log and in a
// message box. Save's result is what the writer reports (SaveResult): where
// the database went, each table with its rows, the queries, relationships,
// indexes and keys, and each checked item it could not write with the reason;
// it says "saved" only when everything checked was written and read (else
// "saved, except what could not be read", or "some ... could not be saved":
// OutcomeOf). The export's result gives its folder and each table with its
// rows under a headline of the same rule. Stop clears the busy flag at once; the writer still creates the
// indexes and enables the tree before it ends. Everything the worker reads was
// copied into the frame's order before it started; the frame waits for the
// worker (WaitForWorker) before the next job, Open, a tree click or closing.
#include <algorithm>
#include <map>
#include <new>
#include <set>

#include "app/main_frame.h"
#include "app/resource.h"
#include "app/velmora_app.h"
#include "output/database_writer.h"
#include "output/save_outcome.h"
#include "platform/core/file.h"
#include "platform/core/msgbox.h"
#include "platform/gui/dialog.h"
#include "platform/gui/listctrl.h"

namespace {

constexpr UINT MB_INFO = MB_OK | MB_ICONINFORMATION;

const char16_t kSaveFilter[] =
    u"SQLite Database (*.sqlite)|*.sqlite|CSV Files, one per table (*.csv)|*.csv|"
    u"TSV Files, one per table (*.tsv)|*.tsv||";

struct CheckedItem {
  HTREEITEM item;
  const TreeItemInfo* info;
};

// The checked items of one kind directly under a folder, in tree order.
std::vector<CheckedItem> CheckedOfKind(CObjectTreeCtrl* tree, HTREEITEM root, BYTE kind) {
  std::vector<CheckedItem> out;
  if (!tree || !root) return out;
  for (HTREEITEM h = tree->GetChildItem(root); h; h = tree->GetNextSiblingItem(h)) {
    auto* info = reinterpret_cast<const TreeItemInfo*>(tree->GetItemData(h));
    if (info && info->m_nKind == kind && tree->GetCheck(h)) out.push_back({h, info});
  }
  return out;
}

}  // namespace

// ---- the selection ----

std::vector<TableEntry> CMainFrame::CheckedTables() const {
  std::vector<TableEntry> out;
  CObjectTreeCtrl* tree = GetObjectTree();
  for (const CheckedItem& c : CheckedOfKind(tree, m_hTablesRoot, TREEITEM_TABLE)) {
    TableEntry e;
    e.m_nId = c.info->m_nId;
    e.m_strName = tree->GetItemText(c.item);
    out.push_back(e);
  }
  return out;
}

std::vector<QueryDefEntry> CMainFrame::CheckedQueries() const {
  std::vector<QueryDefEntry> out;
  CObjectTreeCtrl* tree = GetObjectTree();
  std::map<int, QueryDefEntry> built;  // by query id: catalog rows may name one query many times
  for (const CheckedItem& c : CheckedOfKind(tree, m_hQueriesRoot, TREEITEM_QUERY)) {
    const TreeItemInfo* info = c.info;
    QueryDefEntry q;
    q.m_strName = info->m_strName;
    // The same text a click on the query shows; a query without rows has
    // none, and the writer keeps its name with the placeholder query.
    auto rows = m_mapQueryRows.find(info->m_nId);
    if (rows != m_mapQueryRows.end()) {
      auto done = built.find(info->m_nId);
      if (done == built.end()) {
        QuerySqlBuilder builder;
        QueryDefEntry text;
        text.m_strSql = builder.Build(rows->second, info->m_nId);
        text.m_bComplete = builder.IsComplete();
        done = built.emplace(info->m_nId, text).first;
      }
      q.m_strSql = done->second.m_strSql;
      q.m_bComplete = done->second.m_bComplete;
    }
    out.push_back(q);
  }
  return out;
}

std::vector<RelationItemText> CMainFrame::CheckedRelations() const {
  std::vector<RelationItemText> out;
  CObjectTreeCtrl* tree = GetObjectTree();
  for (const CheckedItem& c : CheckedOfKind(tree, m_hRelationshipsRoot, TREEITEM_RELATIONSHIP)) {
    RelationItemText r;
    r.m_strText = tree->GetItemText(c.item);
    r.m_nGrbit = c.info->m_nGrbit;
    out.push_back(r);
  }
  return out;
}

CMainFrame::SaveKind CMainFrame::SaveKindOf(const CString& path) {
  CString name = path.Mid(path.ReverseFind(u'/') + 1);
  int dot = name.ReverseFind(u'.');
  if (dot < 0) return SAVE_DATABASE;
  CString ext = name.Mid(dot + 1);
  if (ext.CompareNoCase(u"csv") == 0) return SAVE_CSV;
  if (ext.CompareNoCase(u"tsv") == 0) return SAVE_TSV;
  return SAVE_DATABASE;
}

// ---- WriterHost ----

void CMainFrame::AppendLogLine(const CString& line) {
  // The log list takes rows from any thread.
  if (CVelmoraListCtrl* log = GetLogList()) log->InsertItem(log->GetItemCount(), line);
}

void CMainFrame::EnableObjectTree(bool enable) {
  if (CObjectTreeCtrl* tree = GetObjectTree()) tree->EnableWindow(enable ? TRUE : FALSE);
}

void CMainFrame::SaveFinished(const SaveResult& result) {
  // Called on the save worker, which reads it after the writer returns.
  m_bSaveCompleted = !result.m_strPath.IsEmpty() && result.m_strNotCompleted.IsEmpty();
  // The name the database got (an "R" name where the chosen one was taken)
  // first: when no memory is left for the rest, the end still names it.
  m_saveResult.m_strPath = result.m_strPath;
  m_saveResult = result;
  m_bSaveResult = true;
}

void CMainFrame::ShowWriterMessage(const CString& text) {
  // OK button, no icon; from the worker the box is shown on the UI thread and
  // only the worker waits.
  MessageBox(text, PRODUCT_TITLE, MB_OK);
}

// ---- the command ----

void CMainFrame::OnSave() {
  if (theApp.IsScanRunning()) {
    MessageBox(u"Please stop the running process to continue the next process.", PRODUCT_TITLE, MB_INFO);
    return;
  }
  // A worker stopped a moment ago may still use the engine.
  if (!WaitForWorker()) return;
  CObjectTreeCtrl* tree = GetObjectTree();
  if (!m_pEngine || !m_pEngine->m_pFrame || !tree || tree->GetCount() == 0 || !m_hTablesRoot) {
    MessageBox(u"Please select file to recover data.", PRODUCT_TITLE, MB_INFO);
    return;
  }
  std::vector<TableEntry> tables = CheckedTables();
  std::vector<QueryDefEntry> queries = CheckedQueries();
  std::vector<RelationItemText> relations = CheckedRelations();
  if (tables.empty() && queries.empty() && relations.empty()) {
    MessageBox(u"Please select the items to save in the tree.", PRODUCT_TITLE, MB_INFO);
    return;
  }

  CFileDialog dlg(FALSE, u"sqlite", DefaultSaveDestination(theApp.m_strFilePath), OFN_HIDEREADONLY, kSaveFilter,
                  this);
  if (dlg.DoModal() != IDOK || dlg.GetPathName().IsEmpty()) {
    MessageBox(u"Please select valid path to save recovered data.", PRODUCT_TITLE, MB_INFO);
    return;
  }
  const CString path = dlg.GetPathName();
  const SaveKind kind = SaveKindOf(path);
  if (kind != SAVE_DATABASE && tables.empty()) {
    MessageBox(u"Please select the tables to export in the tree.", PRODUCT_TITLE, MB_INFO);
    return;
  }

  // The order the worker reads.
  m_nSaveKind = kind;
  m_saveJob = SaveJob();
  m_saveJob.m_strPath = path;
  m_saveJob.m_vecTables = tables;
  m_saveJob.m_nCount = int(tables.size());
  m_vecSaveQueries = queries;
  m_vecSaveRelations = relations;
  m_vecSaveListedTables = m_vecTables;
  m_strSaveCaption = m_strCaption;
  m_saveResult = SaveResult();
  m_bSaveResult = false;
  m_bSaveCompleted = false;

  m_bStopRequested = 0;
  theApp.SetScanRunning(TRUE);
  CString line;
  if (kind == SAVE_DATABASE)
    line.Format(u"Saving recovered data to \" %s \"....", (LPCTSTR)path);
  else
    line.Format(u"Exporting tables as %s files to \" %s \"....", kind == SAVE_CSV ? u"CSV" : u"TSV",
                (LPCTSTR)MdbParent::ExportFolderPath(path));
  m_strLogLine = line;
  SendMessage(WM_APPEND_LOG_LINE, 0, 0);
  m_wndStatusBar.m_wndProgress.ShowWindow(SW_SHOW);
  m_wndStatusBar.m_wndProgress.SetPos(0);
  if (!StartWorker(&CMainFrame::SaveThreadProc)) {
    theApp.SetScanRunning(FALSE);
    m_wndStatusBar.m_wndProgress.ShowWindow(SW_HIDE);
  }
}

// ---- the worker ----

namespace {

struct JobResult {
  bool ok = false;
  CString error;  // an error the writer or the export did not handle
  bool noted = false;  // a table exported with a note (its deleted rows' file failed, say)
};

const char16_t* const kMemoryRanOut = u"the memory ran out";

JobResult RunDatabaseSave(CMainFrame* f, MdbParent* engine) {
  JobResult r;
  try {
    r.ok = engine->WriteDatabase(f->m_saveJob);
  } catch (const std::bad_alloc&) {
    r.error = kMemoryRanOut;
  } catch (CException* e) {
    r.error = e->GetErrorMessage();
    e->Delete();
  } catch (const std::exception& e) {
    r.error = CString(e.what());
  } catch (...) {
    r.error = u"unknown error";
  }
  f->EnableObjectTree(true);  // also when the writer did not get to its closing steps, or they failed
  return r;
}

// The file name (without extension) of a table in this export: the table's
// export file name, or, when an earlier table of the export has that one, the
// name cut further so that "_2", "_3", ... fit within the same byte limit.
// Numbers inside the cut always give a new name, so the search ends after at
// most one number per earlier file; it also ends on Stop (false).
bool UniqueExportName(const CString& table, const std::set<std::u16string>& used, const CMainFrame* f,
                      CString* out) {
  const CString base = MdbParent::ExportFileName(table);
  *out = base;
  for (int n = 2; used.count(out->str()); ++n) {
    if (f->IsStopRequested()) return false;
    CString suffix;
    suffix.Format(u"_%d", n);
    // A name the export would cut again is cut here first, one character at a
    // time (the limit is a few bytes away), never inside a surrogate pair.
    CString cut = base;
    while (!cut.IsEmpty() && MdbParent::ExportFileName(cut + suffix) != cut + suffix) {
      cut = cut.Left(cut.GetLength() - 1);
      if (!cut.IsEmpty() && cut[cut.GetLength() - 1] >= 0xD800 && cut[cut.GetLength() - 1] <= 0xDBFF)
        cut = cut.Left(cut.GetLength() - 1);
    }
    *out = cut + suffix;
  }
  return true;
}

// The export of the checked tables: one file per table; a second table whose
// file name would repeat an earlier one gets a number, so no file of this
// export replaces another. A table's rows flagged deleted go to a file of
// their own, "<file> (deleted rows)", numbered where a table of the export
// has that name or an earlier file took it; *deletedRows counts them.
CString Sentence(const CString& reason);
CString Counted(std::uint64_t n, const char16_t* one, const char16_t* many);

// *exported gets each table whose file is whole: its rows, what could not be
// read of it, and its deleted rows' file.
JobResult RunTextExport(CMainFrame* f, MdbParent* engine, bool tsv, int* written, std::uint64_t* deletedRows,
                        std::vector<SaveResult::Table>* exported) {
  JobResult r;
  const std::vector<TableEntry>& tables = f->m_saveJob.m_vecTables;
  std::set<std::u16string> used;
  // The file names the tables themselves ask for: no file of deleted rows takes one.
  std::set<std::u16string> asked;
  for (const TableEntry& t : tables) asked.insert(MdbParent::ExportFileName(t.m_strName).str());
  *written = 0;
  *deletedRows = 0;
  exported->clear();
  const CString ext = tsv ? u".tsv" : u".csv";
  f->EnableObjectTree(false);
  for (std::size_t i = 0; i < tables.size() && !f->IsStopRequested(); ++i) {
    CString name;
    if (!UniqueExportName(tables[i].m_strName, used, f, &name)) break;  // Stop
    used.insert(name.str());

    f->m_strCaption.Format(u"Exporting table %d of %d: %s", int(i + 1), int(tables.size()),
                           (LPCTSTR)tables[i].m_strName);
    f->SendMessage(WM_SET_CAPTION_TEXT, 0, 0);
    CString line;
    line.Format(u"Exporting Table \" %s \" ", (LPCTSTR)tables[i].m_strName);
    f->AppendLogLine(line);
    // The file its deleted rows go to, if it has any (with "Show Deleted Records").
    CString deletedName;
    for (int n = 1; n <= 1000 && !f->IsStopRequested(); ++n) {
      deletedName = MdbParent::DeletedRowsName(name, n, true);
      if (!used.count(deletedName.str()) && !asked.count(deletedName.str())) break;
    }
    bool ok = false;
    CString why;
    try {
      engine->m_strExportDeletedName = deletedName;
      ok = engine->ExportTable(tables[i].m_nId, name, tsv, f->m_saveJob.m_strPath);
      // Counted before anything that takes memory: the file is there.
      *deletedRows += engine->m_nExportDeletedRows;
      if (ok) {
        SaveResult::Table t;
        t.m_nRows = engine->m_nExportRows;
        t.m_nValuesUnreadable = engine->m_nExportValuesUnreadable;
        t.m_nRowsUnreadable = engine->m_nExportRowsUnreadable;
        t.m_nLongValuesCutShort = engine->m_nExportCutShort;
        for (const MdbParent::UnreadPage& u : engine->UnreadPages(tables[i].m_nId)) t.m_vecUnreadPages.push_back(u.page);
        t.m_nDeletedRows = engine->m_nExportDeletedRows;
        t.m_strName = tables[i].m_strName;
        // Its file is named where that is not the table's own name.
        t.m_strSavedAs = name == tables[i].m_strName ? name : name + ext;
        if (t.m_nDeletedRows > 0) t.m_strDeletedAs = deletedName + ext;
        exported->push_back(std::move(t));
      }
      if (engine->m_nExportDeletedRows > 0) {
        used.insert(deletedName.str());
        line.Format(u"Table \" %s \": %s written apart to \" %s \"", (LPCTSTR)tables[i].m_strName,
                    (LPCTSTR)Counted(engine->m_nExportDeletedRows, u"deleted row", u"deleted rows"),
                    (LPCTSTR)(deletedName + ext));
        f->AppendLogLine(line);
      }
      // Long values written cut short where their pages end: named, then counted.
      for (const CString& named : engine->m_vecExportCutShortLines) f->AppendLogLine(named);
      if (engine->m_nExportCutShort > 0) {
        line.Format(u"Table \" %s \": %s", (LPCTSTR)tables[i].m_strName,
                    (LPCTSTR)Counted(engine->m_nExportCutShort, u"long value cut short where its pages end",
                                     u"long values cut short where their pages end"));
        f->AppendLogLine(line);
      }
      if (!ok) why = engine->m_strExportError;
      else if (engine->m_bExportMemoryRanOut) why = kMemoryRanOut;
    } catch (const std::bad_alloc&) {
      why = kMemoryRanOut;
    } catch (CException* e) {
      why = e->GetErrorMessage();
      e->Delete();
    } catch (...) {
      why = u"unknown error";
    }
    if (ok) {
      // The table's file is whole; its deleted rows' file may have failed, or
      // the memory ran out once the files were written.
      ++*written;
      CString note = engine->m_strExportNote;
      if (!why.IsEmpty()) note += CString(note.IsEmpty() ? u"" : u"; ") + u"its files were written, but then " + why;
      if (!note.IsEmpty()) {
        line.Format(u"Table \" %s \": %s", (LPCTSTR)tables[i].m_strName, (LPCTSTR)Sentence(note));
        f->AppendLogLine(line);
        if (r.error.IsEmpty()) r.error = line;
        r.noted = true;
      }
    } else {
      if (r.error.IsEmpty()) r.error = Sentence(why);
      line.Format(u"Table \" %s \" could not be exported: %s", (LPCTSTR)tables[i].m_strName,
                  (LPCTSTR)Sentence(why));
      f->AppendLogLine(line);
    }
  }
  f->EnableObjectTree(true);
  r.ok = *written == int(tables.size()) && !r.noted;
  return r;
}

// ---- the result of Save ----

// A reason as one sentence: the database's texts end with a full stop, the
// writer's own do not.
CString Sentence(const CString& reason) {
  CString text = reason;
  text.Trim();
  if (text.IsEmpty()) text = u"no reason was given";
  if (text[text.GetLength() - 1] != u'.') text += u'.';
  return text;
}

CString Counted(std::uint64_t n, const char16_t* one, const char16_t* many) {
  CString text;
  text.Format(u"%llu %s", (unsigned long long)n, n == 1 ? one : many);
  return text;
}

// "a", "a and b", "a, b and c".
CString Listed(const std::vector<CString>& parts) {
  CString text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) text += i + 1 == parts.size() ? u" and " : u", ";
    text += parts[i];
  }
  return text;
}

// ", the rows of page 7 could not be read (...)": the pages a table's usage
// map lists that hold none of its rows (the first ten by number).
CString UnreadPagesPhrase(const std::vector<int>& pages) {
  constexpr std::size_t kNamed = 10;
  std::vector<CString> numbers;
  for (std::size_t i = 0; i < pages.size() && i < kNamed; ++i) {
    CString n;
    n.Format(u"%d", pages[i]);
    numbers.push_back(n);
  }
  if (pages.size() > kNamed) numbers.push_back(Counted(pages.size() - kNamed, u"other", u"others"));
  const bool one = pages.size() == 1;
  return CString(one ? u", the rows of page " : u", the rows of pages ") + Listed(numbers) +
         (one ? u" could not be read (its usage map lists the page, but it is blank or holds no rows of this table)"
              : u" could not be read (its usage map lists the pages, but they are blank or hold no rows of this table)");
}

// What Save tells: the box's first line, the lines after it, and the log's
// last line (after the same lines).
struct SaveReport {
  CString m_strHeadline;
  std::vector<CString> m_vecLines;
  CString m_strLogLine;
};

// One table's line in the result of Save or of the export (`exported`: the
// table's file and its empty fields instead of its table and its Nulls).
CString TableLine(const SaveResult::Table& t, bool exported) {
  CString line;
  const CString rows = Counted(t.m_nRows, u"row", u"rows");
  if (t.m_strSavedAs == t.m_strName)
    line.Format(u"Table \" %s \": %s", (LPCTSTR)t.m_strName, (LPCTSTR)rows);
  else
    line.Format(u"Table \" %s \" as \" %s \": %s", (LPCTSTR)t.m_strName, (LPCTSTR)t.m_strSavedAs, (LPCTSTR)rows);
  if (!t.m_strDeletedAs.IsEmpty()) {
    // Rows flagged deleted are kept apart from the live rows, in a table (a
    // file) of their own.
    CString apart;
    apart.Format(u", %s in \" %s \"", (LPCTSTR)Counted(t.m_nDeletedRows, u"deleted row", u"deleted rows"),
                 (LPCTSTR)t.m_strDeletedAs);
    line += apart;
  }
  if (!t.m_strDeletedUnfinished.IsEmpty())
    line += u", its deleted rows could not all be saved: " + Sentence(t.m_strDeletedUnfinished);
  if (t.m_nValuesUnreadable)
    line += u", " + Counted(t.m_nValuesUnreadable, u"value", u"values") + u" could not be read from the file " +
            (exported ? u"(left empty)" : u"(left Null)");
  if (t.m_nRowsUnreadable)
    line += u", " + Counted(t.m_nRowsUnreadable, u"row could not be read", u"rows could not be read");
  if (t.m_nLongValuesCutShort)
    line += u", " + Counted(t.m_nLongValuesCutShort, u"long value cut short where its pages end",
                            u"long values cut short where their pages end");
  if (t.m_nValuesRefused)
    line += u", " + Counted(t.m_nValuesRefused, u"value", u"values") + u" refused: " + Sentence(t.m_strValueError);
  if (!t.m_vecUnreadPages.empty()) line += UnreadPagesPhrase(t.m_vecUnreadPages);
  if (!t.m_strUnfinished.IsEmpty()) line += u", then " + Sentence(t.m_strUnfinished);
  if (line[line.GetLength() - 1] != u'.') line += u'.';
  return line;
}

// What the tables came to: "2 tables with 10 rows" and the deleted rows kept
// apart in `apartIn` ("table", "file") of their own; sums the rows.
std::vector<CString> TablesHeld(const std::vector<SaveResult::Table>& tables, const char16_t* apartIn,
                                const char16_t* apartInMany) {
  std::uint64_t rows = 0, deletedRows = 0;
  std::size_t deletedTables = 0;
  for (const SaveResult::Table& t : tables) {
    rows += t.m_nRows;
    if (t.m_strDeletedAs.IsEmpty()) continue;
    deletedRows += t.m_nDeletedRows;
    ++deletedTables;
  }
  std::vector<CString> held{Counted(tables.size(), u"table", u"tables") + u" with " + Counted(rows, u"row", u"rows")};
  if (deletedTables)
    held.push_back(Counted(deletedRows, u"deleted row", u"deleted rows") + u" kept apart in " +
                   Counted(deletedTables, apartIn, apartInMany) + u" of their own");
  return held;
}

SaveReport DescribeSave(const SaveResult& r, const CString& requested, bool stopped) {
  SaveReport out;
  if (r.m_strPath.IsEmpty()) {
    out.m_strHeadline = u"Recovered data could not be saved.";
    out.m_vecLines.push_back(u"The database could not be created: " + Sentence(r.m_strError));
    out.m_strLogLine.Format(u"Recovered data could not be saved to \" %s \".", (LPCTSTR)requested);
    return out;
  }
  const CString& path = r.m_strPath;
  if (!r.m_strNotCompleted.IsEmpty()) {
    // The database never got its name: nothing of it is there to list.
    out.m_strHeadline = u"Recovered data could not be saved.";
    CString line;
    line.Format(u"The new database could not be completed, so nothing was saved to \" %s \": %s", (LPCTSTR)path,
                (LPCTSTR)Sentence(r.m_strNotCompleted));
    out.m_vecLines.push_back(line);
    out.m_strLogLine.Format(u"Recovered data could not be saved to \" %s \".", (LPCTSTR)path);
    return out;
  }
  for (const SaveResult::Table& t : r.m_vecTables) out.m_vecLines.push_back(TableLine(t, false));
  for (const SaveResult::Refused& q : r.m_vecPlaceholders) {
    CString line;
    line.Format(u"Query \" %s \" was saved as a placeholder: %s", (LPCTSTR)q.m_strName,
                (LPCTSTR)Sentence(q.m_strReason));
    out.m_vecLines.push_back(line);
  }
  for (const SaveResult::Refused& x : r.m_vecRefused) {
    CString line;
    if (x.m_strTable.IsEmpty())
      line.Format(u"%s \" %s \" could not be saved: %s", (LPCTSTR)x.m_strKind, (LPCTSTR)x.m_strName,
                  (LPCTSTR)Sentence(x.m_strReason));
    else
      line.Format(u"%s \" %s \" of table \" %s \" could not be saved: %s", (LPCTSTR)x.m_strKind,
                  (LPCTSTR)x.m_strName, (LPCTSTR)x.m_strTable, (LPCTSTR)Sentence(x.m_strReason));
    out.m_vecLines.push_back(line);
  }
  const int queries = r.m_nQueries + int(r.m_vecPlaceholders.size());
  std::vector<CString> held = TablesHeld(r.m_vecTables, u"table", u"tables");
  if (queries) held.push_back(Counted(std::uint64_t(queries), u"query", u"queries"));
  if (r.m_nRelationships) held.push_back(Counted(std::uint64_t(r.m_nRelationships), u"relationship", u"relationships"));
  if (r.m_nIndexes) held.push_back(Counted(std::uint64_t(r.m_nIndexes), u"index", u"indexes"));
  if (r.m_nPrimaryKeys) held.push_back(Counted(std::uint64_t(r.m_nPrimaryKeys), u"primary key", u"primary keys"));
  CString summary;
  summary.Format(u"\" %s \" holds %s.", (LPCTSTR)path, (LPCTSTR)Listed(held));
  out.m_vecLines.insert(out.m_vecLines.begin(), summary);

  const bool nothing = r.m_vecTables.empty() && queries == 0 && r.m_nRelationships == 0;
  if (stopped || r.m_bStopped) {
    out.m_strHeadline = u"Saving process has been stopped.";
    out.m_strLogLine.Format(u"Saving process has been stopped. \" %s \" holds the data saved until then.",
                            (LPCTSTR)path);
    return out;
  }
  if (nothing) {
    // The database was made, but holds nothing of what was checked.
    out.m_strHeadline = u"Recovered data could not be saved.";
    out.m_strLogLine.Format(u"Recovered data could not be saved to \" %s \".", (LPCTSTR)path);
    return out;
  }
  // Every item named as not saved makes the Save partial, also one that
  // needs a table the user left out: a headline of success never stands over
  // lines that say something could not be saved, or could not be read.
  const SaveOutcome outcome = OutcomeOf(r);
  out.m_strHeadline = SaveHeadline(outcome);
  switch (outcome) {
    case SaveOutcome::kWhole:
      out.m_strLogLine.Format(u"Recovered data has been saved to \" %s \".", (LPCTSTR)path);
      break;
    case SaveOutcome::kWholeButUnread:
      out.m_strLogLine.Format(u"Recovered data has been saved to \" %s \", except what could not be read from the "
                              u"damaged file.",
                              (LPCTSTR)path);
      break;
    case SaveOutcome::kPartly:
      out.m_strLogLine.Format(u"Some of the recovered data could not be saved to \" %s \".", (LPCTSTR)path);
      break;
  }
  return out;
}

// What the export tells: its headline (the box's first line), then the
// folder and each table exported with its rows, as Save's result gives them.
SaveReport DescribeExport(const JobResult& r, const std::vector<SaveResult::Table>& exported, int written, int count,
                          std::uint64_t deletedRows, const CString& folder, bool stopped) {
  SaveReport out;
  const CString tables = Counted(std::uint64_t(count), u"table", u"tables");
  // Written whole (every table, no note), the export's headline follows
  // Save's rule: what the damaged file could not give is said.
  SaveResult whole;
  whole.m_vecTables = exported;
  const SaveOutcome outcome = r.ok ? OutcomeOf(whole) : SaveOutcome::kPartly;
  if (stopped) {
    out.m_strLogLine.Format(u"Export has been stopped: %d of %s exported to \" %s \".", written, (LPCTSTR)tables,
                            (LPCTSTR)folder);
    out.m_strHeadline = u"Export has been stopped.";
  } else if (outcome != SaveOutcome::kPartly) {
    out.m_strLogLine.Format(u"%s been exported to \" %s \"",
                            (LPCTSTR)Counted(std::uint64_t(written), u"table has", u"tables have"), (LPCTSTR)folder);
    out.m_strHeadline = u"Tables have been exported.";
    if (outcome == SaveOutcome::kWholeButUnread) {
      out.m_strLogLine += u", except what could not be read from the damaged file";
      out.m_strHeadline = u"Tables have been exported, except what could not be read from the damaged file.";
    }
    out.m_strLogLine += u".";
  } else {
    out.m_strLogLine.Format(u"%d of %s exported to \" %s \".", written, (LPCTSTR)tables, (LPCTSTR)folder);
    if (!r.error.IsEmpty()) out.m_strLogLine += u" " + r.error;
    out.m_strHeadline = written == count ? u"Tables have been exported, with problems that the log names."
                        : written        ? u"Some tables could not be exported."
                                         : u"Tables could not be exported.";
    if (!r.error.IsEmpty()) out.m_vecLines.push_back(r.error);
  }
  if (deletedRows > 0) {
    std::uint64_t files = 0;
    for (const SaveResult::Table& t : exported) files += t.m_strDeletedAs.IsEmpty() ? 0 : 1;
    out.m_strLogLine += u" " + Counted(deletedRows, u"deleted row", u"deleted rows") + u" went to " +
                        Counted(std::max<std::uint64_t>(files, 1), u"file", u"files") +
                        u" of their own (\"<table> (deleted rows)\").";
  }
  if (written == 0) return out;
  CString summary;
  summary.Format(u"Exported to \" %s \": %s.", (LPCTSTR)folder,
                 (LPCTSTR)Listed(TablesHeld(exported, u"file", u"files")));
  out.m_vecLines.push_back(summary);
  for (const SaveResult::Table& t : exported) out.m_vecLines.push_back(TableLine(t, true));
  return out;
}

// The box: the headline, then the lines (a long list is cut; the log has all).
CString SaveBoxText(const SaveReport& report) {
  constexpr std::size_t kBoxLines = 20;
  CString text = report.m_strHeadline;
  for (std::size_t i = 0; i < report.m_vecLines.size() && i < kBoxLines; ++i) text += u"\n" + report.m_vecLines[i];
  if (report.m_vecLines.size() > kBoxLines) {
    CString more;
    more.Format(u"\n... and %d more lines in the log.", int(report.m_vecLines.size() - kBoxLines));
    text += more;
  }
  return text;
}

}  // namespace

UINT CMainFrame::SaveThreadProc(LPVOID param) {
  auto* f = static_cast<CMainFrame*>(param);
  MdbParent* engine = f->m_pEngine;
  const CString path = f->m_saveJob.m_strPath;
  CString line, box;
  if (!engine) {
    theApp.SetScanRunning(FALSE);
    f->m_wndStatusBar.m_wndProgress.ShowWindow(SW_HIDE);
    return 0;
  }
  // The scan gave the engine its owner and notify window; a save after a scan
  // that could not open the file has neither, and OnSave refuses it.
  if (!engine->m_hNotifyWnd) engine->m_hNotifyWnd = f->GetSafeHwnd();

  if (f->m_nSaveKind == SAVE_DATABASE) {
    JobResult r = RunDatabaseSave(f, engine);
    const bool stopped = f->IsStopRequested();
    SaveReport report;
    if (f->m_bSaveCompleted && !f->m_bSaveResult) {
      // The database is complete, but no memory was left for its result.
      const CString& made = f->m_saveResult.m_strPath.IsEmpty() ? path : f->m_saveResult.m_strPath;
      report.m_strHeadline = u"Recovered data has been saved, but the memory ran out.";
      report.m_vecLines.push_back(u"The database was completed; Save could not list what it holds.");
      report.m_strLogLine.Format(u"Recovered data has been saved to \" %s \".", (LPCTSTR)made);
    } else if (!r.error.IsEmpty() || !f->m_bSaveResult) {
      // The writer ended without its result (an error it did not handle).
      report.m_strHeadline = u"Recovered data could not be saved.";
      report.m_vecLines.push_back(u"Saving stopped with an error: " +
                                  Sentence(r.error.IsEmpty() ? CString(u"the writer gave no result") : r.error));
      report.m_strLogLine.Format(u"Recovered data could not be saved to \" %s \".", (LPCTSTR)path);
    } else {
      report = DescribeSave(f->m_saveResult, path, stopped);
    }
    for (const CString& detail : report.m_vecLines) f->AppendLogLine(detail);
    line = report.m_strLogLine;
    box = SaveBoxText(report);
  } else {
    int written = 0;
    std::uint64_t deletedRows = 0;
    std::vector<SaveResult::Table> exported;
    const bool tsv = f->m_nSaveKind == SAVE_TSV;
    JobResult r = RunTextExport(f, engine, tsv, &written, &deletedRows, &exported);
    const bool stopped = f->IsStopRequested();
    const SaveReport report =
        DescribeExport(r, exported, written, int(f->m_saveJob.m_vecTables.size()), deletedRows,
                       MdbParent::ExportFolderPath(path), stopped);
    for (const CString& detail : report.m_vecLines)
      if (detail != r.error) f->AppendLogLine(detail);  // the log has that line already
    line = report.m_strLogLine;
    box = SaveBoxText(report);
    f->m_strCaption = f->m_strSaveCaption;
    f->SendMessage(WM_SET_CAPTION_TEXT, 0, 0);
  }

  theApp.SetScanRunning(FALSE);
  f->m_wndStatusBar.m_wndProgress.ShowWindow(SW_HIDE);
  f->m_strLogLine = line;
  f->SendMessage(WM_APPEND_LOG_LINE, 0, 0);
  f->MessageBox(box, PRODUCT_TITLE, MB_INFO);
  return 1;
}
