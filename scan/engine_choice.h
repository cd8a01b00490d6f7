// The header test of the engine factory, apart from the frame so that it can be
// tested without a window.
//
// Auto Detect (choice 0) needs the byte at file offset 1024 to be 0 and takes
// the version byte at offset 20: 0 is an Access 97 file (generation 3); 1, 2
// and 3 (Access 2000 to 2010) and 5 and 6 (Access 2016 and 2019, the same page
// format) are Access 2000-2010 files (generation 4). Choice 1 is Access 97 and
// choice 2 Access 2000-2010 without any test.
//
// One flipped byte must not hide a database, so Auto Detect also asks the
// pages themselves, read where each engine would read them (and decoded with
// the header's key, as the engine of that page size decodes them): how many
// table-definition pages read as definitions of that generation, and how many
// data pages name such a definition as their table and hold rows with its
// column count. Only a clear winner counts. Where it disagrees with the
// version byte, or the version byte names no known version, the pages decide.
//
// A header page that no longer names the database (bytes 4 to 19, "Standard
// Jet DB" or "Standard ACE DB") may still hold the rest of a header: its block
// from offset 24 on decodes with the format's fixed key into the bytes every
// header holds there, or the page still starts as a header page. Then its
// version byte and key still count (the key decodes the pages of an encoded
// file); otherwise its version byte and test byte are as damaged as the rest
// (a zeroed page reads as an Access 97 header) and the pages alone decide.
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

// Whether the header block that follows the signature and the version (the
// bytes from offset 24 on, RC4-encoded with the format's fixed key) decodes
// into the bytes every Access header holds at its start; a few of those may be
// damaged. A foreign file does not: it would have to hold that keystream.
// Never throws.
bool HeaderBlockReads(CFile& file);

// What page 0 of a file still holds of an Access header.
struct HeaderFacts {
  bool signature = false;       // HeaderSignatureIntact
  bool blockReads = false;      // HeaderBlockReads
  bool startsAsHeader = false;  // bytes 0 to 3 are those of a header page
  BYTE testByte = 0xFF;         // offset 1024 (0xFF past the end)
  BYTE versionByte = 0xFF;      // offset 20 (0xFF past the end)
  BYTE key[4] = {0, 0, 0, 0};   // the database key as stored at offset 62 (0 past the end)
  // Whether the header's own fields (version byte, test byte, key) still count.
  bool FieldsCount() const { return signature || blockReads || startsAsHeader; }
};
HeaderFacts ReadHeaderFacts(CFile& file);

// What the pages of a file show of its generation.
struct PageEvidence {
  int generation = 0;  // 3 or 4; 0 when the pages do not tell
  // Per generation: its table-definition pages that read with its layout, plus
  // its data pages whose first live row has the column count of the
  // definition the page names; 0 when too few data pages agree so.
  int score3 = 0;
  int score4 = 0;
  // The winner's pages read as they do only after decoding with the key.
  bool decoded = false;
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
// With a database key (4 bytes as stored at offset 62), a page that does not
// start as a data or definition page is decoded as that engine would decode
// it with that key (numbered by its own page size). Every read is bounded by
// the file's length and the sample: at most 4 x kPageSample pages. Never
// throws.
PageEvidence GenerationFromPages(CFile& file, const BYTE* key = nullptr);

// What the factory chooses for a file.
struct GenerationChoice {
  int generation = 0;  // 3, 4, or 0: auto-detection failed
  // Auto Detect: the pages chose, over a header that could not (its page
  // damaged, its version byte naming no known version or the other
  // generation); or, failing, the header page was damaged.
  bool fromPages = false;
  PageEvidence evidence;  // Auto Detect: what the pages showed
  // Auto Detect on a damaged signature: the rest of the header chose (its
  // test byte and version byte), the pages agreeing once decoded with its
  // key, or not telling.
  bool fromHeaderFields = false;
  // Auto Detect: the header's version byte (0xFF past the end).
  BYTE versionByte = 0xFF;
  // Auto Detect, the pages chose although the header still reads as one (its
  // signature or its block) and its version byte names another generation or
  // none: overruled, and the generation it names (0: none known).
  bool headerOverruled = false;
  int headerGeneration = 0;
  // Whether the engine gets the header's key (false where the header page is
  // damaged beyond telling anything).
  bool keyFromHeader = true;
};

// Choice 1 and 2 as given. Auto Detect: an intact signature with its test
// byte off fails as always; otherwise the pages are asked, and decide where
// they tell and the header does not agree (or cannot be read); where they do
// not tell, the header's version byte does, if its fields still count.
GenerationChoice DetectGeneration(CFile& file, int versionChoice);

// What a file holds, before any engine reads it.
enum class FileContent {
  kEmpty,    // 0 bytes
  kNoPages,  // not one Access page: no header (signature or header block), and no page start of either generation
  kPages,    // Access pages, or a file that could not be examined
};

// A page of either generation starts with its type (below 0x10) and a 1. The
// starts looked at are those at multiples of 2048 bytes and those at the
// length's remainder plus such multiples (a file whose first bytes are
// missing), in chunks spread over the whole file, at most kContentChunks of
// kContentChunkBytes. A header whose signature or header block still reads
// counts as Access pages, and so does a key at offset 62 that decodes pages
// near the start into data or definition pages: the pages of an encoded file
// read as noise until they are decoded with its key. Never throws.
constexpr std::uint64_t kContentChunkBytes = 64 * 1024;
constexpr std::uint64_t kContentChunks = 512;
FileContent ExamineFileContent(CFile& file);

// The engine of a generation (3 or 4), or null for any other.
MdbParent* CreateEngine(int generation);

// Reads the 4-byte database key at offset 62 into the engine; bytes past the
// end of the file leave the key's bytes at 0. Never throws.
void ReadDatabaseKey(CFile& file, MdbParent* engine);
