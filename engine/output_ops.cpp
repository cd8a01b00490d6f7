// The engine operations of the output side: table DDL text, text export and the database writer entry.
#include "engine/mdb_parent.h"

// Not built yet: each returns its failure value.
void MdbParent::OpenOutputFile(CString, CFile*, int, int) {}
bool MdbParent::WriteHeaderRow(CString, CFile*) { return false; }
CString MdbParent::GetSqlTypeName(BYTE) { return CString(); }
CString MdbParent::BuildCreateTableSql(CString) { return CString(); }
bool MdbParent::BeginTextExport(bool, CString, CString) { return false; }
void MdbParent::WriteCsvValue(CString, bool) {}
void MdbParent::WriteTsvValue(bool, CString) {}
CString MdbParent::MakeRenamedPath(CString path) { return path; }
bool MdbParent::WriteDatabase(SaveJob) { return false; }
bool MdbParent::ExportTable(int, CString, bool, CString) { return false; }
