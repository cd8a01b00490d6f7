// The engine factory: the file-settings dialog's OK calls it on the UI thread
// with m_file open at position 0 and the previous engine already discarded.
#include "app/main_frame.h"
#include "app/velmora_app.h"
#include "platform/core/msgbox.h"
#include "scan/engine_choice.h"

namespace {
const char16_t* const kTitle = u"Velmora Brisquel v5.0";
const char16_t* const kGenerationText[2] = {u"\"Access 97\"", u"\"Access(2000-2010)\""};
}  // namespace

BOOL CMainFrame::DetectVersionAndCreateEngine(CString path, int versionChoice) {
  m_strDetectNote.Empty();
  // Neither Auto Detect nor a version chosen by hand can make anything of
  // such a file: it is named as what it is before anything else is asked.
  const FileContent content = ExamineFileContent(m_file);
  if (content != FileContent::kPages) {
    MessageBox(content == FileContent::kEmpty
                   ? u"The selected file is empty (0 bytes): there is nothing in it to recover."
                   : u"The selected file holds no Access database pages: it is not an Access database, or nothing "
                     u"of one is left in it.",
               kTitle, MB_OK | MB_ICONINFORMATION);
    return FALSE;
  }
  const GenerationChoice choice = DetectGeneration(m_file, versionChoice);
  if (choice.generation == 0) {
    MessageBox(u"Auto detect option failed,Please select file version manually to continue the repair process.",
               kTitle, MB_OK | MB_ICONINFORMATION);
    return FALSE;
  }
  m_pEngine = CreateEngine(choice.generation);
  theApp.m_nDbVersion = choice.generation;
  // The key counts wherever the header still reads as one; a header page
  // damaged beyond that gives none (the pages that chose were read as stored).
  if (choice.keyFromHeader) ReadDatabaseKey(m_file, m_pEngine);
  const char16_t* const shown = kGenerationText[choice.generation == 3 ? 0 : 1];
  if (choice.fromPages && choice.headerOverruled) {
    if (choice.headerGeneration != 0)
      m_strDetectNote.Format(u"The version byte of the file's header names an %s file, but its pages show an %s "
                             u"file: it is read as the pages show.",
                             kGenerationText[choice.headerGeneration == 3 ? 0 : 1], shown);
    else
      m_strDetectNote.Format(u"The version byte of the file's header (0x%02X) names no known version: its pages show an "
                             u"%s file.",
                             unsigned(choice.versionByte), shown);
  } else if (choice.fromPages) {
    m_strDetectNote.Format(u"The header page of the file is damaged: its pages show an %s file.", shown);
  } else if (choice.fromHeaderFields) {
    m_strDetectNote.Format(u"The signature of the file's header page is damaged: its version byte shows an %s file.",
                           shown);
  }
  return TRUE;
}
