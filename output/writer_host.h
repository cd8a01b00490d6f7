// What the database writer needs from the window that owns the engine. The
// main frame implements it (besides EngineOwner, which gives the stop flag,
// the file version and the show-deleted option); tests use a stand-in.
//
// The writer runs on a worker thread and calls these from there: an
// implementation brings whatever touches a window (the log list, the tree,
// the message box) to the UI thread itself and returns when it is done.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/engine_owner.h"
#include "engine/mdb_records.h"

// A relationship item of the tree: the text of its node (as the relationship
// listing builds it: "RELATION : " name " ||TABLES : " a "->" b " ||FIELDS : "
// x "->" y " \n") and the relationship's attribute bits.
struct RelationItemText {
  CString m_strText;
  long m_nGrbit = 0;
};

// What one Save wrote, and each item it was asked for that it could not
// write, with the reason (the database's or the system's own error text). The
// writer fills it as it goes and hands it to its host at its end
// (WriterHost::SaveFinished); the Save command reports it.
struct SaveResult {
  struct Table {
    CString m_strName;     // as listed
    CString m_strSavedAs;  // its name in the new database
    std::uint64_t m_nRows = 0;           // rows stored
    std::uint64_t m_nValuesRefused = 0;  // values the database refused (left out of their rows)
    CString m_strValueError;             // the first of them: its field and table, and why
    // Values its rows (live and deleted) give whose bytes could not be read
    // from the file: saved as Null.
    std::uint64_t m_nValuesUnreadable = 0;
    // Rows its pages hold whose bytes no split can take apart: in no table
    // of the new database (a row the split gives is stored, a row of Nulls
    // too).
    std::uint64_t m_nRowsUnreadable = 0;
    // Memo and OLE values its rows give whose chain of pages broke after its
    // first row: saved as the part read, and named in the log.
    std::uint64_t m_nLongValuesCutShort = 0;
    CString m_strUnfinished;             // why its rows ended early; empty when all were copied
    // Pages its usage map lists that hold none of its rows (wiped, or another
    // page in their place): their rows could not be read.
    std::vector<int> m_vecUnreadPages;
    // Its rows flagged deleted (written with "Show Deleted Records") go to a
    // table of their own, never among its live rows: that table's name (empty
    // when the table has none or it could not be made), the rows stored there
    // and why they could not all be stored.
    CString m_strDeletedAs;
    std::uint64_t m_nDeletedRows = 0;
    CString m_strDeletedUnfinished;
  };
  struct Refused {
    CString m_strKind;  // "Table", "Query", "Relationship", "Index", "Primary key"
    CString m_strName;
    CString m_strReason;
    CString m_strTable;  // an index's or a key's table
    // Not written because a table it needs was not part of this Save (the
    // user did not check it, or it is not listed): no fault of the Save.
    bool m_bTableLeftOut = false;
  };
  CString m_strPath;   // the database made (or, see m_strNotCompleted, begun); empty when none could be made
  CString m_strError;  // why it could not be made
  // Why what was written could not all reach the file (a full disk, a failed
  // sync); empty when it did. The database is then not under m_strPath at
  // all (it gets its name only when complete), and the figures below are
  // empty: every figure is what the finished file holds.
  CString m_strNotCompleted;
  std::vector<Table> m_vecTables;
  int m_nQueries = 0;                   // saved with their own SQL text
  std::vector<Refused> m_vecPlaceholders;  // saved as the placeholder query, with why their SQL was refused
  int m_nRelationships = 0;
  int m_nIndexes = 0;
  int m_nPrimaryKeys = 0;
  std::vector<Refused> m_vecRefused;  // not written
  bool m_bStopped = false;            // Stop ended the Save early
};

// Whether the damaged file gave the table whole: every value and row of it
// could be read, no long value was cut short where its pages end, and every
// page its usage map lists held its rows. What a Save or an export could not read is a loss of the
// file, not of the Save: its headline says "except what could not be read".
inline bool ReadWhole(const SaveResult::Table& t) {
  return t.m_nValuesUnreadable == 0 && t.m_nRowsUnreadable == 0 && t.m_nLongValuesCutShort == 0 &&
         t.m_vecUnreadPages.empty();
}

// Whether all that was read of the table was written: no value refused, no
// rows left unfinished.
inline bool WrittenWhole(const SaveResult::Table& t) {
  return t.m_nValuesRefused == 0 && t.m_strUnfinished.IsEmpty() && t.m_strDeletedUnfinished.IsEmpty();
}

class WriterHost : public EngineOwner {
public:
  // The saved queries to write, in order (name and rebuilt SQL text).
  virtual std::vector<QueryDefEntry> GetSaveQueries() const = 0;
  // The relationship items of the tree, in order.
  virtual std::vector<RelationItemText> GetRelationItems() const = 0;
  // Every table listed in the tree (not only the ones being written).
  virtual std::vector<TableEntry> GetListedTables() const = 0;
  // Adds one line at the end of the log list.
  virtual void AppendLogLine(const CString& line) = 0;
  // Disables the object tree while the writer works, enables it again after.
  virtual void EnableObjectTree(bool enable) = 0;
  // A modal message box with the product title as caption, OK button, no icon.
  virtual void ShowWriterMessage(const CString& text) = 0;
  // What the Save wrote and what it could not; called once at the writer's end
  // (also when the database could not be made).
  virtual void SaveFinished(const SaveResult& result) { (void)result; }
};
