// The engine factory: chooses the engine from the file header. With "Auto
// Detect" the byte at offset 1024 must be 0 and the version byte at offset 20
// chooses: 0 the Access 97 engine; 1, 2, 3 (Access 2010), 5 and 6 (Access 2016,
// 2019: the same 4096-byte pages) the Access 2000-2010 engine. The database key
// is read from offset 62 for every choice.
#include "app/main_frame.h"
#include "app/resource.h"
#include "app/velmora_app.h"
#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"
#include "platform/core/msgbox.h"

namespace {

// Reads one byte at the position; false on a short file or an error.
bool ReadByteAt(CFile& file, LONGLONG offset, BYTE* out) {
  try {
    file.Seek(offset, CFile::begin);
    return file.Read(out, 1) == 1;
  } catch (CFileException* e) {
    e->Delete();
    return false;
  }
}

}  // namespace

BOOL CMainFrame::DetectVersionAndCreateEngine(CString, int versionChoice) {
  BYTE test = 0xFF, version = 0xFF;
  if (!ReadByteAt(m_file, 1024, &test)) test = 0xFF;
  if (!ReadByteAt(m_file, 20, &version)) version = 0xFF;

  MdbParent* engine = nullptr;
  int generation = 0;
  if (versionChoice == 1) {
    engine = new Mdb3_Info;
    generation = 3;
  } else if (versionChoice == 2) {
    engine = new Mdb_Info;
    generation = 4;
  } else if (test == 0 && version == 0) {
    engine = new Mdb3_Info;
    generation = 3;
  } else if (test == 0 && (version == 1 || version == 2 || version == 3 || version == 5 || version == 6)) {
    engine = new Mdb_Info;
    generation = 4;
  } else {
    MessageBox(u"Auto detect option failed,Please select file version manually to continue the repair process.",
               PRODUCT_TITLE, MB_OK | MB_ICONINFORMATION);
    return FALSE;
  }
  m_pEngine = engine;
  theApp.m_nDbVersion = generation;
  BYTE key[4] = {0, 0, 0, 0};
  try {
    m_file.Seek(62, CFile::begin);
    if (m_file.Read(key, 4) != 4) std::fill(key, key + 4, BYTE(0));
  } catch (CFileException* e) {
    e->Delete();
  }
  std::copy(key, key + 4, m_pEngine->m_dbKey);
  return TRUE;
}
