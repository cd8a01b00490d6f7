// Reading the corpus and what the peer reader printed for it (mdbtools-ref).
#pragma once
#include <map>
#include <string>
#include <vector>

#include "scan/query_rows.h"

struct CorpusFile {
  std::string path;      // relative to the corpus: jet3/x.mdb
  std::string stem;      // x
  int versionByte = 0;
  std::string features;  // the MANIFEST's feature list
};

std::string CorpusPath(const std::string& relative);
std::vector<CorpusFile> CorpusFiles();
// Lines of mdbtools-ref/<stem>/tables.txt.
std::vector<std::string> RefTables(const std::string& stem);
// Table name -> row count from csv/INDEX.tsv.
std::map<std::string, int> RefRowCounts(const std::string& stem);
// A CSV file with a header line: rows of fields by header name (quoted fields
// may hold commas, doubled quotes and line feeds).
std::vector<std::map<std::string, std::string>> ReadCsv(const std::string& path);
// The column names of a user table as the peer's export heads them.
std::vector<std::string> RefColumns(const std::string& stem, const std::string& table);
// An index or primary key of a user table as the peer's PostgreSQL schema
// lists it (schema-postgres.sql, its foreign keys left out). The peer writes
// every name there in lower case, and a primary key without its index name.
struct RefIndex {
  std::string table;
  std::string name;                  // "" for a primary key
  std::vector<std::string> columns;  // in index order; empty where the peer could not name them
  std::vector<bool> descending;      // per column: the peer wrote DESC after it
  bool primary = false;
  bool unique = false;
};
std::vector<RefIndex> RefIndexes(const std::string& stem);
// The MSysQueries rows of a file as QueryRows (empty fields as given; the
// Attribute 255 rows left out, as the scan leaves them out).
std::vector<QueryRow> RefQueryRows(const std::string& stem);
// Copies a corpus file into the test's temporary folder under a new name.
std::string CopyToTemp(const std::string& relative, const std::string& name);

// Writes a copy of a corpus file with the data pages of its table owning the
// most data pages appended `copies` times (owners kept, so that table owns
// every copy, and its usage map made to list them, so that their rows are the
// table's own). Returns the path; `tablePage` gets that table's definition page.
std::string MakeRepeatedDataFile(const std::string& relative, const std::string& name, int copies, int* tablePage);
// Overwrites `length` bytes at `offset` of a file with `value`; truncates the
// file to `offset` when length is negative.
void Damage(const std::string& path, long offset, long length, unsigned char value);
