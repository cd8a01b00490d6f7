// Helpers the scan's listings share (defined in scan/table_listing.cpp).
#pragma once
#include <functional>

#include "engine/mdb_parent.h"

class CMainFrame;

// The hint the scan gives when the catalog let it down.
inline const char16_t* const kTryAdvancedMode =
    u"Advanced Mode reads the table definitions without the catalog: select Advanced Mode to try again.";

// A system table's name: its first four characters are "MSys" (case-sensitive).
inline bool IsSystemTableName(const CString& name) { return name.Left(4) == u"MSys"; }

// Gives back a split row: each value buffer still held, then the slot array.
void FreeSplitRow(MdbParent* engine, FieldSlot* row, int columns);

// Walks the data pages of a table: page after page while the stop flag is
// clear; beforePage runs first on each page and ends the walk by returning
// false; onRow gets each row index of the page (stop polled per row when
// pollStopPerRow). The walk ends where the engine finds no further page or a
// page outside the file, and after at most page count + 1 pages.
bool WalkDataPages(CMainFrame* frame, int table, const std::function<bool()>& beforePage,
                   const std::function<void(int)>& onRow, bool pollStopPerRow);
