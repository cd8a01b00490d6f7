// The engine factory: the file-settings dialog's OK calls it on the UI thread
// with m_file open at position 0 and the previous engine already discarded.
#include "app/main_frame.h"
#include "app/velmora_app.h"
#include "platform/core/msgbox.h"
#include "scan/engine_choice.h"

BOOL CMainFrame::DetectVersionAndCreateEngine(CString path, int versionChoice) {
  m_strDetectNote.Empty();
  const GenerationChoice choice = DetectGeneration(m_file, versionChoice);
  if (choice.generation == 0) {
    MessageBox(u"Auto detect option failed,Please select file version manually to continue the repair process.",
               u"Velmora Brisquel v5.0", MB_OK | MB_ICONINFORMATION);
    return FALSE;
  }
  m_pEngine = CreateEngine(choice.generation);
  theApp.m_nDbVersion = choice.generation;
  if (choice.fromPages) {
    // The header page is damaged, so its key is too; the pages that chose the
    // generation were read as they are stored, so they need no decoding.
    m_strDetectNote = choice.generation == 3
                          ? u"The header page of the file is damaged: its pages show an \"Access 97\" file."
                          : u"The header page of the file is damaged: its pages show an \"Access(2000-2010)\" file.";
  } else {
    ReadDatabaseKey(m_file, m_pEngine);
  }
  return TRUE;
}
