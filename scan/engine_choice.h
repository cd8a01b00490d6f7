// The header test of the engine factory, apart from the frame so that it can be
// tested without a window.
//
// Auto Detect (choice 0) needs the byte at file offset 1024 to be 0 and takes
// the version byte at offset 20: 0 is an Access 97 file (generation 3); 1, 2
// and 3 (Access 2000 to 2010) and 5 and 6 (Access 2016 and 2019, the same page
// format) are Access 2000-2010 files (generation 4). Choice 1 is Access 97 and
// choice 2 Access 2000-2010 without any test.
#pragma once
#include "engine/mdb_parent.h"
#include "platform/core/file.h"

// Generation the choice gives for these header bytes (0xFF where the file was
// too short to hold them): 3, 4, or 0 when auto-detection fails.
int ChooseGeneration(int versionChoice, BYTE testByte, BYTE versionByte);

// Reads the two header bytes through `file` (open, at position 0) as the
// factory does; a byte past the end stays 0xFF. Never throws.
void ReadHeaderBytes(CFile& file, BYTE& testByte, BYTE& versionByte);

// The engine of a generation (3 or 4), or null for any other.
MdbParent* CreateEngine(int generation);

// Reads the 4-byte database key at offset 62 into the engine; bytes past the
// end of the file leave the key's bytes at 0. Never throws.
void ReadDatabaseKey(CFile& file, MdbParent* engine);
