// The header test of the engine factory, apart from the frame so that it can be
// tested without a window.
//
// Auto Detect (choice 0) needs the byte at file offset 1024 to be 0 and takes
// the version byte at offset 20: 0 is an Access 97 file (generation 3); 1, 2
// and 3 (Access 2000 to 2010) and 5 and 6 (Access 2016 and 2019, the same page
// format) are Access 2000-2010 files (generation 4). Choice 1 is Access 97 and
// choice 2 Access 2000-2010 without any test.
//
// A header page that no longer names the database (bytes 4 to 19, "Standard
// Jet DB" or "Standard ACE DB") tells nothing: its version byte and test byte
// are as damaged as the rest (a zeroed page reads as an Access 97 header).
// Auto Detect then asks the pages themselves, read where each engine would
// read them: how many table-definition pages read as definitions of that
// generation, and how many data pages name such a definition as their table
// and hold rows with its column count. Only a clear winner is taken. Pages
// that show nothing (those of an RC4-encoded file show nothing before they
// are decoded) leave the choice to the header's other fields, when its page
// still starts as a header page: test byte, version byte and key.
//
// Before any of this, a file that is empty or holds no Access page at all is
// named as such, whatever the choice.
#pragma once
#include <cstdint>

#include "engine/mdb_parent.h"
#include "platform/core/file.h"

// Generation the choice gives for these header bytes (0xFF where the file was
// too short to hold them): 3, 4, or 0 when auto-detection fails.
int ChooseGeneration(int versionChoice, BYTE testByte, BYTE versionByte);

// Reads the two header bytes through `file` (open, at position 0) as the
// factory does; a byte past the end stays 0xFF. Never throws.
void ReadHeaderBytes(CFile& file, BYTE& testByte, BYTE& versionByte);

// Whether bytes 4 to 19 of the file are "Standard Jet DB" or "Standard ACE DB"
// followed by a NUL byte. Never throws.
bool HeaderSignatureIntact(CFile& file);

// What the pages of a file show of its generation.
struct PageEvidence {
  int generation = 0;  // 3 or 4; 0 when the pages do not tell
  // Per generation: its table-definition pages that read with its layout, plus
  // its data pages whose first live row has the column count of the
  // definition the page names; 0 when too few data pages agree so.
  int score3 = 0;
  int score4 = 0;
  std::uint64_t pagesRead = 0;  // page reads of both generations together
};

// Fewest matching pages that count as evidence, and how many times the other
// generation's score the winner must reach.
constexpr int kPageEvidenceMinimum = 3;
constexpr int kPageEvidenceMargin = 4;
// Pages sampled per generation (from page 1 on); a definition page that a
// sampled data page names is read as well, once.
constexpr std::uint64_t kPageSample = 2048;

// Reads the pages of `file` at the offsets each engine would read them (the
// Access 97 engine at page x 2048, the Access 2000-2010 engine at page x 4096
// after the bytes a shortened first page lacks) and scores both generations.
// Every read is bounded by the file's length and the sample. Never throws.
PageEvidence GenerationFromPages(CFile& file);

// What the factory chooses for a file.
struct GenerationChoice {
  int generation = 0;  // 3, 4, or 0: auto-detection failed
  bool fromPages = false;  // Auto Detect on a damaged header page: the pages chose
  PageEvidence evidence;   // when the pages were asked
  // Auto Detect on a damaged signature whose pages did not tell: the header's
  // test byte and version byte chose (its key still stands too).
  bool fromHeaderFields = false;
};

// Choice 1 and 2 as given; Auto Detect from the header when its signature is
// intact (ChooseGeneration), from the pages when it is not, and from the rest
// of the header when the pages do not tell.
GenerationChoice DetectGeneration(CFile& file, int versionChoice);

// What a file holds, before any engine reads it.
enum class FileContent {
  kEmpty,    // 0 bytes
  kNoPages,  // not one Access page: no header signature, and no page start of either generation
  kPages,    // Access pages, or a file that could not be examined
};

// A page of either generation starts with its type (below 0x10) and a 1. The
// starts looked at are those at multiples of 2048 bytes and those at the
// length's remainder plus such multiples (a file whose first bytes are
// missing), in chunks spread over the whole file, at most kContentChunks of
// kContentChunkBytes. Never throws.
constexpr std::uint64_t kContentChunkBytes = 64 * 1024;
constexpr std::uint64_t kContentChunks = 512;
FileContent ExamineFileContent(CFile& file);

// The engine of a generation (3 or 4), or null for any other.
MdbParent* CreateEngine(int generation);

// Reads the 4-byte database key at offset 62 into the engine; bytes past the
// end of the file leave the key's bytes at 0. Never throws.
void ReadDatabaseKey(CFile& file, MdbParent* engine);
