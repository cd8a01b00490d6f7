/*
 * Creates the child controls of each pane and keeps them sized to their parent. Each OnCreate
 * creates its controls from an empty rectangle, configures them, and registers the pane with the
 * frame when m_pFrame is set. Each OnSize then stretches the controls over the client area. The
 * tree pane is the exception: it insets the tree by one pixel and draws a frame around it through
 * an event filter. The content pane stacks the record grid and the SQL text box and starts with
 * only the text box shown.
 */
#include "app/panes.h"

#include <QDockWidget>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableView>

#include "app/main_frame.h"
#include "app/resource.h"
#include "platform/gui/qt_ui.h"

namespace {
// Zero rectangle for creation. The real geometry comes later from OnSize or AdjustTreeLayout.
RECT Empty() { return RECT{0, 0, 0, 0}; }
}  // namespace

// ---- log pane ----

int COutputWnd::OnCreate() {
  m_fontLog.CreateStockDefaultGuiFont();
  // Returning -1 makes the pane's creation fail.
  if (!m_wndLogList.Create(LVS_REPORT | LVS_SINGLESEL | LVS_NOCOLUMNHEADER, Empty(), this, IDC_LOG_LIST)) return -1;
  m_wndLogList.InsertColumn(0, u"rtrt", LVCFMT_LEFT, 1500);
  m_wndLogList.SetFont(&m_fontLog);
  // The result of every action is its newest line: keep it in sight, unless
  // the user scrolled up to read an earlier one.
  m_wndLogList.SetFollowLastItem(TRUE);
  // Skipped when no frame was set, so registration happens only once the list exists.
  if (m_pFrame) m_pFrame->SetOutputWnd(this);
  return 0;
}

void COutputWnd::OnSize(UINT, int cx, int cy) {
  // Before creation there is no widget to move.
  if (m_wndLogList.GetWidget()) {
    m_wndLogList.MoveWindow(0, 0, cx, cy, TRUE);
    m_wndLogList.Invalidate();
  }
}

// ---- tree pane ----

// Draws the one-pixel frame around the tree in the shadow colour.
class TreeFrameFilter : public QObject {
public:
  TreeFrameFilter(QWidget* client, CObjectTreeCtrl* tree) : QObject(client), m_client(client), m_tree(tree) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    // Returning false below lets the paint event carry on to the client.
    if (o == m_client && e->type() == QEvent::Paint && m_tree->GetWidget()) {
      QPainter p(m_client);
      // Tree geometry is in client coordinates. For a 200x100 client the tree sits at (1,1) with
      // size 198x98, so r is (0,0) 199x99, and the frame's lines fall on x 0 and 199 and on y 0
      // and 99, just outside the tree.
      QRect r = m_tree->GetWidget()->geometry().adjusted(-1, -1, 0, 0);
      p.setPen(m_client->palette().color(QPalette::Dark));
      p.drawRect(r);
    }
    return false;
  }

private:
  QWidget* m_client;
  CObjectTreeCtrl* m_tree;
};

int CFileView::OnCreate() {
  // Creation failure fails the pane.
  if (!m_wndTree.Create(0x50001827, Empty(), this, IDC_OBJECT_TREE)) return -1;
  m_imlItemImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 0);
  CBitmap strip;
  strip.Image() = QImage(RES_TREE_IMAGES);
  // Pixels of RGB(255,0,255) in the strip become the transparent mask.
  m_imlItemImages.Add(&strip, RGB(255, 0, 255));
  m_wndTree.SetImageList(&m_imlItemImages, TVSIL_NORMAL);
  // Initialize comes first because it resets the options that the setters below then change.
  m_wndTree.Initialize(TRUE, TRUE);
  m_wndTree.SetCheckPropagation(TRUE);
  m_wndTree.SetItemImages(TRUE);
  m_wndTree.SetChecksReadOnly(FALSE);
  if (m_pFrame) {
    // Label clicks on the tree are sent to the frame.
    m_wndTree.m_hNotifyWnd = m_pFrame->GetSafeHwnd();
    m_pFrame->SetFileView(this);
  }
  // The filter is parented to the client widget, so it is deleted with it.
  GetClientWidget()->installEventFilter(new TreeFrameFilter(GetClientWidget(), &m_wndTree));
  // Focus given to the pane goes to the tree.
  GetClientWidget()->setFocusProxy(m_wndTree.GetWidget());
  Dock()->setFocusProxy(m_wndTree.GetWidget());
  // Places the tree once, since no resize may have happened yet.
  AdjustTreeLayout();
  return 0;
}

void CFileView::OnSize(UINT, int, int) { AdjustTreeLayout(); }

void CFileView::AdjustTreeLayout() {
  QWidget* client = GetClientWidget();
  if (!client || !m_wndTree.GetWidget()) return;
  // Leaves a one-pixel border on each side for the frame. std::max keeps the size non-negative
  // when the client is under 2 pixels wide or tall.
  m_wndTree.GetWidget()->setGeometry(1, 1, std::max(0, client->width() - 2), std::max(0, client->height() - 2));
  // Repaints the client so the frame follows the tree's new place.
  client->update();
}

// ---- content pane ----

CVelmoraStatic::CVelmoraStatic() {
  m_fontNormal.CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, u"Arial");
  m_fontBold.CreateFont(16, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, u"Arial");
}

BOOL CVelmoraStatic::CreatePane(const RECT& rect, CWidgetWnd* parent, UINT id) {
  // Returns FALSE when either the static or its own controls fail to be created.
  if (!CStatic::Create(u"", rect, parent, id)) return FALSE;
  return OnCreate() != -1;
}

LRESULT CVelmoraStatic::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only WM_SIZE is handled, with the width from the low word and the height from the high word.
  // Every message returns 0.
  if (msg == WM_SIZE) OnSize(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
  return 0;
}

int CVelmoraStatic::OnCreate() {
  if (!m_wndRecordGrid.Create(LVS_REPORT, Empty(), this, IDC_RECORD_GRID)) return -1;
  m_wndRecordGrid.SetExtendedStyle(m_wndRecordGrid.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  m_wndRecordGrid.InsertColumn(0, u"", LVCFMT_LEFT, 1500);
  m_wndRecordGrid.SetHeaderFont(&m_fontBold);
  m_wndSqlText.Create(0x543008C4, Empty(), this, IDC_SQL_TEXT);
  m_wndSqlText.ShowWindow(SW_SHOW);
  m_wndSqlText.SetFont(&m_fontNormal);
  // The pane starts on the SQL text.
  m_wndRecordGrid.ShowWindow(SW_HIDE);
  return 0;
}

void CVelmoraStatic::OnSize(UINT, int cx, int cy) {
  // Both controls cover the whole pane and lie on top of each other.
  if (m_wndRecordGrid.GetWidget()) m_wndRecordGrid.MoveWindow(0, 0, cx, cy, TRUE);
  if (m_wndSqlText.GetWidget()) m_wndSqlText.MoveWindow(0, 0, cx, cy, TRUE);
}

// ---- view ----

int CVelmoraDrelkinView::OnCreate() {
  m_wndContentPane.CreatePane(Empty(), this, IDC_CONTENT_PANE);
  if (m_pFrame) m_pFrame->SetContentView(this);
  return 0;
}

void CVelmoraDrelkinView::OnSize(UINT, int cx, int cy) {
  if (m_wndContentPane.GetWidget()) m_wndContentPane.MoveWindow(0, 0, cx, cy, TRUE);
}

// ---- save dialog of the log ----

CSaveTextFileDlg::CSaveTextFileDlg() {
  m_szFileTitle[0] = 0;
  m_szFile[0] = 0;
  m_ofn.lStructSize = 88;
  m_ofn.lpstrFile = m_szFile;
  // Buffer lengths match the 2600-character arrays declared for them.
  m_ofn.nMaxFile = 2600;
  m_ofn.lpstrFileTitle = m_szFileTitle;
  m_ofn.nMaxFileTitle = 2600;
}

BOOL CSaveTextFileDlg::ShowSaveDialog(LPCTSTR filter, LPCTSTR defaultExtension, LPCTSTR title) {
  // Cleared on every call so no earlier name is proposed.
  m_szFile[0] = 0;
  m_szFileTitle[0] = 0;
  m_ofn.lpstrFilter = filter;
  m_ofn.lpstrDefExt = defaultExtension;
  m_ofn.lpstrTitle = title;
  // Replaces any earlier flags, so the user is asked before an existing file is overwritten.
  m_ofn.Flags = OFN_OVERWRITEPROMPT;
  return GetSaveFileNameW(&m_ofn);
}
