// The engine factory: the file-settings dialog's OK calls it on the UI thread
// with m_file open at position 0 and the previous engine already discarded.
#include "app/main_frame.h"
#include "app/velmora_app.h"
#include "platform/core/msgbox.h"
#include "scan/engine_choice.h"

BOOL CMainFrame::DetectVersionAndCreateEngine(CString path, int versionChoice) {
  BYTE testByte = 0xFF, versionByte = 0xFF;
  ReadHeaderBytes(m_file, testByte, versionByte);
  const int generation = ChooseGeneration(versionChoice, testByte, versionByte);
  if (generation == 0) {
    MessageBox(u"Auto detect option failed,Please select file version manually to continue the repair process.",
               u"Velmora Brisquel v5.0", MB_OK | MB_ICONINFORMATION);
    return FALSE;
  }
  m_pEngine = CreateEngine(generation);
  theApp.m_nDbVersion = generation;
  ReadDatabaseKey(m_file, m_pEngine);
  return TRUE;
}
