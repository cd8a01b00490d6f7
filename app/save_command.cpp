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
// message box. Stop clears the busy flag at once; the writer still creates the
// indexes and enables the tree before it ends. Everything the worker reads was
// copied into the frame's order before it started; the frame waits for the
// worker (WaitForWorker) before the next job, Open, a tree click or closing.
#include <map>
#include <set>

#include "app/main_frame.h"
#include "app/resource.h"
#include "app/velmora_app.h"
#include "output/database_writer.h"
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
};

JobResult RunDatabaseSave(CMainFrame* f, MdbParent* engine) {
  JobResult r;
  try {
    r.ok = engine->WriteDatabase(f->m_saveJob);
  } catch (CException* e) {
    r.error = e->GetErrorMessage();
    e->Delete();
  } catch (const std::exception& e) {
    r.error = CString(e.what());
  } catch (...) {
    r.error = u"unknown error";
  }
  if (!r.error.IsEmpty()) f->EnableObjectTree(true);  // the writer did not get to its closing steps
  return r;
}

// The export of the checked tables: one file per table; a second table whose
// file name would repeat an earlier one gets a number, so no file of this
// export replaces another.
JobResult RunTextExport(CMainFrame* f, MdbParent* engine, bool tsv, int* written) {
  JobResult r;
  const std::vector<TableEntry>& tables = f->m_saveJob.m_vecTables;
  std::set<std::u16string> used;
  *written = 0;
  f->EnableObjectTree(false);
  for (std::size_t i = 0; i < tables.size() && !f->IsStopRequested(); ++i) {
    CString name = tables[i].m_strName;
    for (int n = 2; used.count(MdbParent::ExportFileName(name).str()); ++n)
      name.Format(u"%s_%d", (LPCTSTR)tables[i].m_strName, n);
    used.insert(MdbParent::ExportFileName(name).str());

    f->m_strCaption.Format(u"Exporting table %d of %d: %s", int(i + 1), int(tables.size()),
                           (LPCTSTR)tables[i].m_strName);
    f->SendMessage(WM_SET_CAPTION_TEXT, 0, 0);
    CString line;
    line.Format(u"Exporting Table \" %s \" ", (LPCTSTR)tables[i].m_strName);
    f->AppendLogLine(line);
    bool ok = false;
    try {
      ok = engine->ExportTable(tables[i].m_nId, name, tsv, f->m_saveJob.m_strPath);
    } catch (CException* e) {
      r.error = e->GetErrorMessage();
      e->Delete();
    } catch (...) {
      r.error = u"unknown error";
    }
    if (ok) {
      ++*written;
    } else {
      line.Format(u"Table \" %s \" could not be exported.", (LPCTSTR)tables[i].m_strName);
      f->AppendLogLine(line);
    }
  }
  f->EnableObjectTree(true);
  r.ok = *written == int(tables.size());
  return r;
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
    // The writer renames an existing destination ("R" before the file name).
    const bool existed = PathFileExists(path);
    JobResult r = RunDatabaseSave(f, engine);
    const bool stopped = f->IsStopRequested();
    const CString made = existed ? engine->MakeRenamedPath(path) : path;
    if (!r.error.IsEmpty()) {
      line.Format(u"Saving recovered data failed: %s", (LPCTSTR)r.error);
      box = line;
    } else if (!r.ok) {
      line.Format(u"Recovered data could not be saved to \" %s \".", (LPCTSTR)path);
      box = u"Recovered data could not be saved.";
    } else if (stopped) {
      line.Format(u"Saving process has been stopped. \" %s \" holds the data saved until then.", (LPCTSTR)made);
      box = u"Saving process has been stopped.";
    } else {
      line.Format(u"Recovered data has been saved to \" %s \".", (LPCTSTR)made);
      box = u"Recovered data has been saved.";
    }
  } else {
    int written = 0;
    const bool tsv = f->m_nSaveKind == SAVE_TSV;
    JobResult r = RunTextExport(f, engine, tsv, &written);
    const bool stopped = f->IsStopRequested();
    const CString folder = MdbParent::ExportFolderPath(path);
    const int count = int(f->m_saveJob.m_vecTables.size());
    if (stopped) {
      line.Format(u"Export has been stopped: %d of %d tables exported to \" %s \".", written, count, (LPCTSTR)folder);
      box = u"Export has been stopped.";
    } else if (r.ok) {
      line.Format(u"%d tables have been exported to \" %s \".", written, (LPCTSTR)folder);
      box = u"Tables have been exported.";
    } else {
      line.Format(u"%d of %d tables exported to \" %s \".", written, count, (LPCTSTR)folder);
      if (!r.error.IsEmpty()) line += u" " + r.error;
      box = written ? u"Some tables could not be exported." : u"Tables could not be exported.";
    }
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
