// The Jet SQL the data-access stand-in understands, independent of any storage
// backend: the data-definition statements (CREATE TABLE with the Jet type
// words, CREATE INDEX, ALTER TABLE ... ADD column / PRIMARY KEY / UNIQUE /
// FOREIGN KEY constraint, DROP TABLE), a syntax check of saved-query text, the
// table name of a recordset's "SELECT * FROM name", and the conversion of a
// value to the Jet type of its field.
//
// Identifiers may be bare words or quoted with [..] (a "]]" inside stands for
// one "]"), "..", or `..`. Every function is pure and thread-safe. Results are
// DAO error codes (0: accepted).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/dao/oleauto.h"

// DAO error codes the stand-in reports.
namespace DaoErr {
constexpr long kReserved = 3000;            // unexpected storage failure
constexpr long kTableExists = 3010;         // table already exists
constexpr long kObjectExists = 3012;        // object (query, relationship) already exists
constexpr long kUpdateWithoutAddNew = 3020; // Update without AddNew
constexpr long kDuplicateKey = 3022;        // duplicate values in a unique index or key
constexpr long kResourcesExceeded = 3035;   // system resources exceeded (disk full)
constexpr long kDiskOrNetwork = 3043;       // disk or network error
constexpr long kInvalidPath = 3044;         // not a valid path
constexpr long kCannotOpenFile = 3051;      // file cannot be opened (permissions)
constexpr long kNullInKey = 3058;           // index or primary key cannot contain Null
constexpr long kCannotExecuteSelect = 3065; // Execute of a SELECT
constexpr long kSyntaxMissingOperator = 3075;
constexpr long kNoSuchTable = 3078;         // input table or query not found
constexpr long kInvalidName = 3125;         // not a valid name
constexpr long kInvalidSql = 3129;          // expected DELETE, INSERT, PROCEDURE, SELECT or UPDATE
constexpr long kTextAfterEnd = 3142;        // characters found after the end of the statement
constexpr long kFieldTooSmall = 3163;       // value too long for the field
constexpr long kNoUniqueIndex = 3173;       // referenced field has no unique index
constexpr long kTooManyFields = 3190;
constexpr long kFieldDefinedTwice = 3191;
constexpr long kDatabaseExists = 3204;
constexpr long kItemNotFound = 3265;        // field (or table) not in the collection
constexpr long kPrimaryKeyExists = 3283;
constexpr long kIndexExists = 3284;
constexpr long kDdlSyntax = 3290;           // syntax error in the DDL statement
constexpr long kNotNull = 3314;             // field requires a value
constexpr long kNumericOverflow = 3349;
constexpr long kNoTableOrConstraint = 3371; // cannot find table or constraint
constexpr long kConversion = 3421;          // data type conversion error
constexpr long kNotOpen = 3420;             // object invalid or no longer set
}  // namespace DaoErr

// Field types of the Jet engine.
enum class JetType { Boolean, Byte, Integer, Long, Counter, Currency, Single, Double, DateTime,
                     Binary, Text, LongBinary, Memo, Guid, Decimal };

// The canonical Jet word of a type ("YESNO", "LONG", "TEXT", ...), used in the
// stand-in's record of the columns, and back (false for an unknown word).
const char* JetTypeWord(JetType type);
bool JetTypeFromWord(const CString& word, JetType* type);

struct JetColumnDef {
  CString m_strName;
  JetType m_type = JetType::Text;
  int m_nSize = 0;       // Text and Binary: characters or bytes; Decimal: precision
  int m_nScale = 0;      // Decimal only
  bool m_bNotNull = false;
};

struct JetStatement {
  enum Kind { CreateTable, CreateIndex, AddColumn, AddPrimaryKey, AddUnique, AddForeignKey, DropTable };
  Kind m_kind = CreateTable;
  CString m_strTable;
  CString m_strName;                  // index or constraint name ("" when not given)
  std::vector<JetColumnDef> m_vecColumns;  // CreateTable, AddColumn
  std::vector<CString> m_vecFields;   // index, key or constraint fields
  std::vector<bool> m_vecDescending;  // CreateIndex, AddPrimaryKey, AddUnique: per field, DESC given
  bool m_bUnique = false;             // CreateIndex: UNIQUE
  bool m_bPrimary = false;            // CreateIndex: WITH PRIMARY
  bool m_bDisallowNull = false;       // CreateIndex: WITH DISALLOW NULL
  // Column constraints written inside CREATE TABLE, applied after the table.
  std::vector<JetStatement> m_vecAfter;
  // AddForeignKey
  CString m_strRefTable;
  std::vector<CString> m_vecRefFields;
};

// Parses one DDL statement (an optional ";" may end it). Returns 0, or
// kDdlSyntax when the text is not a statement the stand-in can parse,
// kCannotExecuteSelect for a SELECT, kFieldDefinedTwice / kTooManyFields for
// CREATE TABLE column lists Jet refuses, kInvalidName for an empty name.
long ParseJetDdl(const CString& sql, JetStatement* out);

// Syntax check of a saved query's SQL text: a known leading verb, balanced
// quotes, brackets and parentheses, and one statement (a ";" ends it; the
// PARAMETERS clause has one of its own). Returns 0, kInvalidSql,
// kSyntaxMissingOperator or kTextAfterEnd.
long CheckJetQuerySql(const CString& sql);

// The table of "SELECT * FROM name [;]" or of a bare (possibly quoted) table
// name. False when the text is neither.
bool ParseRecordsetSource(const CString& sql, CString* table);

// A value converted for storage.
struct DaoValue {
  enum Kind { Null, Integer, Real, Text, Blob } m_kind = Null;
  std::int64_t m_nInt = 0;
  double m_dReal = 0;
  std::string m_strText;  // UTF-8
  std::vector<BYTE> m_bytes;
};

// Converts a VARIANT to the type of the field as the Jet engine does: numbers
// to numbers (kConversion for text that is no number, kNumericOverflow out of
// range), Yes/No to 1/0, dates to ISO 8601 text, Currency and Decimal to the
// number that gives back their exact decimal value (a whole number of up to 18
// digits, or up to 15 significant digits), else to that value's exact text,
// Binary and OLE to bytes, Text longer than the field kFieldTooSmall.
long ConvertJetValue(const JetColumnDef& field, const VARIANT& value, DaoValue* out);
