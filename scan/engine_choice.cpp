#include "scan/engine_choice.h"

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"
#include "platform/core/exceptions.h"

int ChooseGeneration(int versionChoice, BYTE testByte, BYTE versionByte) {
  switch (versionChoice) {
    case 1: return 3;
    case 2: return 4;
    case 0:
      if (testByte != 0) return 0;
      switch (versionByte) {
        case 0: return 3;
        case 1: case 2: case 3: case 5: case 6: return 4;
        default: return 0;
      }
    default: return 0;
  }
}

namespace {

// One byte at an offset, or false when the file cannot give it.
bool ReadByteAt(CFile& file, LONGLONG offset, BYTE& out) {
  try {
    if (file.GetLength() <= ULONGLONG(offset)) return false;
    file.Seek(offset, CFile::begin);
    BYTE b = 0;
    if (file.Read(&b, 1) != 1) return false;
    out = b;
    return true;
  } catch (CException* e) {
    e->Delete();
    return false;
  }
}

}  // namespace

void ReadHeaderBytes(CFile& file, BYTE& testByte, BYTE& versionByte) {
  testByte = 0xFF;
  versionByte = 0xFF;
  ReadByteAt(file, 1024, testByte);
  ReadByteAt(file, 20, versionByte);
}

MdbParent* CreateEngine(int generation) {
  if (generation == 3) return new Mdb3_Info();
  if (generation == 4) return new Mdb_Info();
  return nullptr;
}

void ReadDatabaseKey(CFile& file, MdbParent* engine) {
  if (!engine) return;
  for (int i = 0; i < 4; ++i) {
    BYTE b = 0;
    ReadByteAt(file, 62 + i, b);
    engine->m_dbKey[i] = b;
  }
}
