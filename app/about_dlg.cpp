/*
 * Builds and runs the About box. BuildDialog lays out a fixed-size window holding a banner, the
 * product title, three link buttons, the rights notice and OK, with every position given in dialog
 * units and converted to pixels. OnInitDialog then fills in the texts, points each link at its
 * target and gives the title and the notice one shared font. PreTranslateMessage blanks Enter and
 * Esc key-downs. OnWidgetEvent moves the window while the left button is held on its surface,
 * keeping the grab offset from press to move.
 */
#include "app/about_dlg.h"

#include <QDialog>
#include <QLabel>
#include <QMouseEvent>

#include "app/resource.h"
#include "platform/gui/qt_ui.h"

const char16_t* const kAboutWebsite = u"velmora-brisquel.example.org";
const char16_t* const kAboutSupportMail = u"support@velmora-brisquel.example.org";
const char16_t* const kAboutSalesMail = u"sales@velmora-brisquel.example.org";
const char16_t* const kAboutRightsNotice = u"Copyright (C) Velmora Brisquel developers.";

namespace {
// Shorthand for DialogUnitsToPixels. With an origin of 0,0, the returned RECT's right and bottom
// are the pixel width and height.
RECT Du(int x, int y, int cx, int cy) { return DialogUnitsToPixels(x, y, cx, cy); }
}  // namespace

CVelmoraAboutDlg::CVelmoraAboutDlg() : CDialog(IDD_ABOUTBOX, nullptr) {
  // The product title and the rights notice share this one font in OnInitDialog.
  m_fontTitle.CreateFont(15, 0, 0, 0, FW_SEMIBOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, u"Arial");
}

void CVelmoraAboutDlg::BuildDialog(QDialog* d) {
  RECT size = Du(0, 0, 263, 169);
  d->setFixedSize(size.right, size.bottom);
  d->setWindowTitle("");
  m_stcBanner.Create(u"", Du(0, 0, 263, 52), this, 0);
  m_stcBanner.Label()->setPixmap(QPixmap(RES_ABOUT_BANNER));
  m_stcBanner.Label()->setScaledContents(true);
  m_stcProductTitle.Create(u"", Du(27, 60, 217, 12), this, IDC_STC_PRODUCT_TITLE);
  m_stcProductTitle.Label()->setAlignment(Qt::AlignCenter);
  m_lnkWebsite.Create(kAboutWebsite, Du(80, 78, 101, 14), this, IDC_LNK_WEBSITE);
  m_lnkSupportMail.Create(kAboutSupportMail, Du(80, 90, 90, 14), this, IDC_LNK_SUPPORT_MAIL);
  m_lnkSalesMail.Create(kAboutSalesMail, Du(80, 103, 81, 14), this, IDC_LNK_SALES_MAIL);
  m_stcRightsNotice.Create(u"", Du(24, 124, 217, 15), this, IDC_STC_RIGHTS);
  m_stcRightsNotice.Label()->setAlignment(Qt::AlignCenter);
  m_stcRightsNotice.Label()->setWordWrap(true);
  m_btnOK.Create(u"OK", BS_DEFPUSHBUTTON, Du(109, 152, 50, 14), this, IDOK);
}

BOOL CVelmoraAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Each link pairs a scheme prefix with the bare string it shows: https for the website and
  // mailto for the two mail addresses.
  struct Link {
    CLinkButton* link;
    const char16_t* prefix;
    const char16_t* target;
    const char16_t* tooltip;
  } links[] = {{&m_lnkWebsite, u"https://", kAboutWebsite, u"Company website"},
               {&m_lnkSupportMail, u"mailto:", kAboutSupportMail, u"Support email address"},
               {&m_lnkSalesMail, u"mailto:", kAboutSalesMail, u"Sales email address"}};
  for (const Link& l : links) {
    l.link->SetURLPrefix(l.prefix);
    l.link->SetURL(l.target);
    l.link->SizeToContent();
    l.link->SetTooltip(l.tooltip);
    l.link->EnableFocusRect(FALSE);
  }
  m_stcRightsNotice.SetWindowText(kAboutRightsNotice);
  m_stcRightsNotice.SetFont(&m_fontTitle);
  m_stcProductTitle.SetWindowText(PRODUCT_TITLE);
  m_stcProductTitle.SetFont(&m_fontTitle);
  SetWindowText(PRODUCT_TITLE);
  return TRUE;
}

BOOL CVelmoraAboutDlg::PreTranslateMessage(MSG* msg) {
  // Zeroing the key code leaves the message in the queue but with no key the dialog reacts to.
  // Returning FALSE lets normal dispatch go on.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) msg->wParam = 0;
  return FALSE;
}

bool CVelmoraAboutDlg::OnWidgetEvent(QEvent* event) {
  // The dialog's own surface acts as its title bar: it drags the window.
  QWidget* w = GetWidget();
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() != Qt::LeftButton) break;
      m_dragging = true;
      // This is the grab offset in screen coordinates. For example, a press at screen (500,300) on
      // a frame whose corner is at (400,250) stores (100,50). Each later move then puts the frame
      // at the cursor minus (100,50).
      m_dragOffset = m->globalPosition().toPoint() - w->frameGeometry().topLeft();
      return true;
    }
    case QEvent::MouseMove:
      if (m_dragging) {
        w->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      // A release of any button clears the flag and still reaches the base handler.
      m_dragging = false;
      break;
    default:
      break;
  }
  // Events not consumed above reach the base dialog, including right-button presses, releases, and
  // moves made while no drag is on.
  return CDialog::OnWidgetEvent(event);
}
