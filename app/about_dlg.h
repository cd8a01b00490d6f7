// The About box: banner, product title, three links and the rights notice.
// Dragged from anywhere on its background; Enter and Esc do not close it.
// UI thread only.
#pragma once
#include "platform/gui/dialog.h"

class CVelmoraAboutDlg : public CDialog {
public:
  CVelmoraAboutDlg();
  BOOL PreTranslateMessage(MSG* msg) override;

  CFont m_fontTitle;
  CLinkButton m_lnkWebsite;
  CLinkButton m_lnkSupportMail;
  CLinkButton m_lnkSalesMail;
  CStatic m_stcRightsNotice;
  CStatic m_stcProductTitle;
  CStatic m_stcBanner;
  CButton m_btnOK;

protected:
  void BuildDialog(QDialog* dialog) override;
  BOOL OnInitDialog() override;
  bool OnWidgetEvent(QEvent* event) override;

private:
  QPoint m_dragOffset;
  bool m_dragging = false;
};

extern const char16_t* const kAboutWebsite;
extern const char16_t* const kAboutSupportMail;
extern const char16_t* const kAboutSalesMail;
extern const char16_t* const kAboutRightsNotice;
