// The Save command until the database writer lands (it replaces this file):
// refuses as the other commands do and otherwise writes nothing.
#include "app/main_frame.h"
#include "app/resource.h"
#include "app/velmora_app.h"
#include "platform/core/msgbox.h"

void CMainFrame::OnSave() {
  if (theApp.IsScanRunning()) {
    MessageBox(u"Please stop the running process to continue the next process.", PRODUCT_TITLE,
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  CObjectTreeCtrl* tree = GetObjectTree();
  if (!m_pEngine || !tree || tree->GetCount() == 0) {
    MessageBox(u"Please select file to recover data.", PRODUCT_TITLE, MB_OK | MB_ICONINFORMATION);
    return;
  }
}
