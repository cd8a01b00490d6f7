// Save: writes the tables a scan found, with their rows, into a new database
// through the data-access layer (platform/dao), then the saved queries, the
// relationships, the primary keys and the indexes.
// Each table gets its live rows; its rows flagged deleted (with "Show Deleted
// Records") go to a table of their own, "<table> (deleted rows)", without
// keys or indexes.
//
// The engine's MdbParent::WriteDatabase calls WriteRecoveredDatabase once
// InstallDatabaseWriter has registered it (the engine library does not link
// the data-access layer). The engine's m_pFrame must be a WriterHost.
//
// REQUIRES: the caller runs it as the one job of the engine (busy flag set),
// on a worker thread when a window is shown, so that Stop can be pressed.
#pragma once
#include <vector>

#include "engine/mdb_parent.h"
#include "output/writer_host.h"

// Registers WriteRecoveredDatabase as the engines' database writer. Call once
// at start-up.
void InstallDatabaseWriter();

// The whole Save of one job. False only when the database cannot be created
// (also after the "R" rename), when the engine has no WriterHost, when a
// table's rows could not be stored, or when the database could not be
// completed and so never got its name (the error is logged and shown).
bool WriteRecoveredDatabase(MdbParent& engine, SaveJob job);

// The parts of a relationship node text: name, table pair and field pair.
// False when the text does not hold three parts.
struct RelationParts {
  CString m_strName;
  bool m_bTables = false;  // both pairs found
  bool m_bFields = false;
  CString m_strFirstTable, m_strSecondTable;  // referencing, referenced
  CString m_strFirstField, m_strSecondField;
};
bool ParseRelationText(const CString& text, RelationParts* parts);

// The query saved in place of one whose SQL the database refuses: the refused
// text, without its apostrophes, kept as a string literal.
CString MakePlaceholderQuery(const CString& refusedSql);

// The default destination of Save for a damaged file: its name with
// "_recovered" and the extension ".sqlite", in the damaged file's folder.
CString DefaultSaveDestination(const CString& damagedPath);

// Exports each table as a CSV or TSV file into the export folder of the
// destination; returns how many were written.
int ExportTables(MdbParent& engine, const std::vector<TableEntry>& tables, bool tsv, const CString& destination);
