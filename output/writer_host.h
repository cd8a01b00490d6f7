// What the database writer needs from the window that owns the engine. The
// main frame implements it (besides EngineOwner, which gives the stop flag,
// the file version and the show-deleted option); tests use a stand-in.
//
// The writer runs on a worker thread and calls these from there: an
// implementation brings whatever touches a window (the log list, the tree,
// the message box) to the UI thread itself and returns when it is done.
#pragma once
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
};
