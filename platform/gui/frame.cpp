/*
 * Builds the Qt side of the main window. CFrameWnd wraps a QMainWindow whose central widget holds
 * a vertical layout: the caption bar sits at its top and the view fills the rest. The ribbon is
 * the window's menu widget; its tool buttons send WM_COMMAND with their id to the frame's handle,
 * and a 100 ms timer asks OnUpdateCommand whether each one is enabled. Docking panes wrap a
 * QDockWidget whose client's resize events become OnSize, and the splash window removes its key
 * colour, fades, and deletes itself. LoadFrame must run before the caption bar, view and ribbon
 * buttons are created, because they attach to widgets and handles it makes.
 */
#include "platform/gui/frame.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/gui/qt_ui.h"

namespace {

// The first frame that LoadFrame finishes with, or whatever AfxSetMainWnd stores; the destructor
// of that frame sets it back to nullptr.
CWidgetWnd* g_mainWnd = nullptr;

// The frame's window: closing asks the frame through WM_CLOSE.
class FrameWidget : public QMainWindow {
public:
  explicit FrameWidget(HWND frame) : m_frame(frame) {}
  bool m_allowClose = false;

protected:
  // The first close is ignored and turned into WM_CLOSE for the frame. Only OnClose sets
  // m_allowClose and calls close() again, which comes back here and is accepted, so a frame whose
  // OnClose does not reach the base version keeps its window open.
  void closeEvent(QCloseEvent* e) override {
    if (m_allowClose) {
      e->accept();
      return;
    }
    e->ignore();
    ::SendMessage(m_frame, WM_CLOSE, 0, 0);
  }

private:
  HWND m_frame;
};

// Picks a single area, testing left, right and top in that order; bottom, and no bit at all, give
// the bottom area. For example, CBRS_ALIGN_ANY (0xF000) has the left bit set, so it maps to the
// left area.
Qt::DockWidgetArea AreaOf(DWORD side) {
  if (side & CBRS_ALIGN_LEFT) return Qt::LeftDockWidgetArea;
  if (side & CBRS_ALIGN_RIGHT) return Qt::RightDockWidgetArea;
  if (side & CBRS_ALIGN_TOP) return Qt::TopDockWidgetArea;
  return Qt::BottomDockWidgetArea;
}

// Unlike AreaOf this is a union of every side bit that is set; 0 gives an empty set of areas.
Qt::DockWidgetAreas AreasOf(DWORD sides) {
  Qt::DockWidgetAreas a;
  if (sides & CBRS_ALIGN_LEFT) a |= Qt::LeftDockWidgetArea;
  if (sides & CBRS_ALIGN_RIGHT) a |= Qt::RightDockWidgetArea;
  if (sides & CBRS_ALIGN_TOP) a |= Qt::TopDockWidgetArea;
  if (sides & CBRS_ALIGN_BOTTOM) a |= Qt::BottomDockWidgetArea;
  return a;
}

}  // namespace

CWidgetWnd* AfxGetMainWnd() { return g_mainWnd; }
void AfxSetMainWnd(CWidgetWnd* wnd) { g_mainWnd = wnd; }

// The exit is run through RunOnUiThread, so a worker thread may end the loop too.
void PostQuitMessage(int exitCode) {
  RunOnUiThread([exitCode] { QCoreApplication::exit(exitCode); }, false);
}

// Qt stacks override cursors, so nested wait cursors each push one and pop their own.
CWaitCursor::CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
CWaitCursor::~CWaitCursor() { QApplication::restoreOverrideCursor(); }

// ---- CFrameWnd ----

CFrameWnd::CFrameWnd() = default;

// Clearing the global here keeps AfxGetMainWnd from returning a destroyed frame.
CFrameWnd::~CFrameWnd() {
  if (AfxGetMainWnd() == this) AfxSetMainWnd(nullptr);
}

// CreateHandle must come first, since FrameWidget stores m_hWnd to send WM_CLOSE. The main window
// is set before WM_CREATE, so OnCreate already sees AfxGetMainWnd return this frame.
BOOL CFrameWnd::LoadFrame(LPCTSTR title, DWORD) {
  CreateHandle();
  auto* w = new FrameWidget(m_hWnd);
  w->setWindowTitle(ToQString(title));
  w->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
  w->setContextMenuPolicy(Qt::NoContextMenu);  // no menu of panes on a right click
  // The client layout has no margins and no spacing: the caption goes at index 0, the view gets
  // stretch 1.
  m_client = new QWidget(w);
  m_clientLayout = new QVBoxLayout(m_client);
  m_clientLayout->setContentsMargins(0, 0, 0, 0);
  m_clientLayout->setSpacing(0);
  w->setCentralWidget(m_client);
  AttachWidget(w);
  if (!AfxGetMainWnd()) AfxSetMainWnd(this);
  // WM_CREATE is sent only after AttachWidget, so OnCreate can build children inside the window.
  if (WindowProc(WM_CREATE, 0, 0) == -1) {
    DestroyWindow();
    return FALSE;
  }
  return TRUE;
}

QMainWindow* CFrameWnd::MainWindow() const { return static_cast<QMainWindow*>(GetWidget()); }

QWidget* CFrameWnd::GetClientWidget() const { return m_client; }

void CFrameWnd::EnableDocking(DWORD sides) { m_dockSides |= sides; }

void CFrameWnd::RecalcLayout() {
  // activate() recomputes the geometry at once instead of at the next pass of the event loop.
  if (m_clientLayout) m_clientLayout->activate();
}

void CFrameWnd::RedrawWindow() {
  if (GetWidget()) GetWidget()->update();
}

// Inserting at 0 keeps the caption above the view whichever is created first; m_clientLayout
// exists only after LoadFrame.
void CFrameWnd::SetCaptionWidget(QWidget* w) { m_clientLayout->insertWidget(0, w); }

// Stretch 1 gives the view all the height the caption leaves.
void CFrameWnd::SetViewWidget(QWidget* w) { m_clientLayout->addWidget(w, 1); }

LRESULT CFrameWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: return OnCreate();
    // Ribbon buttons pass their id as wParam; only its low 16 bits reach OnCommand.
    case WM_COMMAND: return OnCommand(UINT(LOWORD(LPARAM(wParam))));
    case WM_CLOSE: OnClose(); return 0;
    default: return 0;
  }
}

// The cast holds because LoadFrame always attaches a FrameWidget.
void CFrameWnd::OnClose() {
  if (auto* w = static_cast<FrameWidget*>(MainWindow())) {
    w->m_allowClose = true;
    w->close();
  }
}

// ---- image strips ----

BOOL CToolBarImages::Load(const char* resourcePath) {
  // Only the path is kept; GetCount and GetPixmap load the strip again on each call. The result
  // says whether the file could be loaded.
  m_path = QString::fromUtf8(resourcePath);
  return !QPixmap(m_path).isNull();
}

int CToolBarImages::GetCount() const {
  QPixmap strip(m_path);
  // Whole cells only: for example, a 100 px strip of 16 px cells counts 6, and the last 4 px are
  // ignored. A strip that failed to load has width 0, so it counts 0.
  return m_cx > 0 ? strip.width() / m_cx : 0;
}

QPixmap CToolBarImages::GetPixmap(int index) const {
  QPixmap strip(m_path);
  // The whole cell must fit. With 32 px cells in a 96 px strip, index 2 ends at 96 and is copied,
  // while index 3 would end at 128 and gives a null pixmap. The default index -1 also gives null.
  if (index < 0 || m_cx <= 0 || (index + 1) * m_cx > strip.width()) return QPixmap();
  return strip.copy(index * m_cx, 0, m_cx, m_cy);
}

QIcon CToolBarImages::GetIcon(int index) const {
  QPixmap p = GetPixmap(index);
  // A null icon lets callers fall back to another strip, as CRibbonPanel::Add does.
  return p.isNull() ? QIcon() : QIcon(p);
}

// ---- ribbon ----

CRibbonButton::CRibbonButton(UINT id, LPCTSTR text, int smallImage, int largeImage)
    : m_id(id), m_text(text), m_smallImage(smallImage), m_largeImage(largeImage) {}

CRibbonButton::~CRibbonButton() = default;

// The text is kept even before Add creates the QToolButton; Add copies it over then.
void CRibbonButton::SetToolTipText(LPCTSTR text) {
  m_tooltip = text;
  if (m_button) m_button->setToolTip(ToQString(m_tooltip));
}

// FALSE until the button has been added to a panel.
BOOL CRibbonButton::IsEnabled() const { return m_button && m_button->isEnabled(); }

// A panel is a row of buttons (stretch 1) above a centred caption label.
CRibbonPanel::CRibbonPanel(CRibbonCategory* category, LPCTSTR name, QIcon) : m_category(category), m_name(name) {
  m_widget = new QWidget(category->m_widget);
  m_widget->setObjectName("ribbonPanel");
  auto* v = new QVBoxLayout(m_widget);
  v->setContentsMargins(4, 4, 4, 2);
  v->setSpacing(2);
  auto* row = new QWidget(m_widget);
  m_buttons = new QHBoxLayout(row);
  m_buttons->setContentsMargins(0, 0, 0, 0);
  m_buttons->setSpacing(2);
  v->addWidget(row, 1);
  auto* caption = new QLabel(ToQString(m_name), m_widget);
  caption->setObjectName("ribbonPanelCaption");
  caption->setAlignment(Qt::AlignCenter);
  v->addWidget(caption);
  // The new panel goes before the category's trailing stretch, so panels stay packed to the left
  // in the order they were added. For example, with items [p1, p2, stretch], count is 3 and the
  // new panel goes in at 2.
  category->m_panels->insertWidget(category->m_panels->count() - 1, m_widget);
}

// The panel owns the CRibbonButton; its QToolButton is a child of the panel widget and is reached
// through m_button.
void CRibbonPanel::Add(CRibbonButton* button) {
  m_elements.emplace_back(button);
  auto* b = new QToolButton(m_widget);
  b->setObjectName("ribbonButton");
  b->setText(ToQString(button->m_text));
  b->setToolTip(ToQString(button->m_tooltip));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setAutoRaise(true);
  b->setIconSize(QSize(32, 32));
  b->setMinimumWidth(52);
  // The 32 px image is tried first, and the 16 px one is used only when that index gives nothing.
  QIcon icon = m_category->m_large.GetIcon(button->m_largeImage);
  if (icon.isNull()) icon = m_category->m_small.GetIcon(button->m_smallImage);
  b->setIcon(icon);
  button->m_button = b;
  // The handle is read when the button is added, so the ribbon must already be created with its
  // frame; without a frame the clicks go to a null handle.
  CFrameWnd* frame = m_category->m_bar->GetFrame();
  HWND target = frame ? frame->GetSafeHwnd() : nullptr;
  UINT id = button->m_id;
  // The id travels in wParam, which the frame's WindowProc reads with LOWORD.
  QObject::connect(b, &QToolButton::clicked, [target, id] { ::SendMessage(target, WM_COMMAND, id, 0); });
  m_buttons->addWidget(b);
}

// Each category loads a 16 px and a 32 px strip. Its panel row ends in a stretch, and panels are
// inserted before it.
CRibbonCategory::CRibbonCategory(CRibbonBar* bar, LPCTSTR name, const char* smallImages, const char* largeImages)
    : m_bar(bar), m_name(name) {
  m_small.SetImageSize(16, 16);
  m_small.Load(smallImages);
  m_large.SetImageSize(32, 32);
  m_large.Load(largeImages);
  // Needs the bar's widget, so the bar's Create must come first.
  m_widget = new QWidget(bar->GetWidget());
  m_widget->setObjectName("ribbonCategory");
  m_panels = new QHBoxLayout(m_widget);
  m_panels->setContentsMargins(4, 3, 4, 3);
  m_panels->setSpacing(4);
  m_panels->addStretch(1);
}

CRibbonPanel* CRibbonCategory::AddPanel(LPCTSTR name, QIcon icon) {
  m_panelList.emplace_back(new CRibbonPanel(this, name, icon));
  return m_panelList.back().get();
}

CRibbonBar::CRibbonBar() = default;
CRibbonBar::~CRibbonBar() = default;

// The widget is a tab row (application button, then tabs, then a stretch) above a body that holds
// every category. The style and id arguments are not used.
BOOL CRibbonBar::Create(CFrameWnd* frame, DWORD, UINT) {
  m_frame = frame;
  auto* w = new QWidget;
  w->setObjectName("ribbonBar");
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* top = new QWidget(w);
  top->setObjectName("ribbonTabs");
  auto* h = new QHBoxLayout(top);
  h->setContentsMargins(2, 2, 2, 0);
  h->setSpacing(6);
  m_appButton = new QToolButton(top);
  m_appButton->setObjectName("ribbonAppButton");
  m_appButton->setAutoRaise(true);
  m_appButton->setFixedSize(30, 30);
  m_appButton->setIconSize(QSize(26, 26));
  m_appButton->hide();
  h->addWidget(m_appButton);
  // Tabs share the application button's row and are inserted before the stretch, so they follow
  // the button.
  m_tabs = h;
  h->addStretch(1);
  v->addWidget(top);
  auto* body = new QWidget(w);
  m_body = new QVBoxLayout(body);
  m_body->setContentsMargins(0, 0, 0, 0);
  v->addWidget(body);
  AttachWidget(w);
  if (frame && frame->MainWindow()) frame->MainWindow()->setMenuWidget(w);
  // Command states follow the frame's update handlers while idle.
  auto* timer = new QTimer(w);
  // The timer is a child of the bar's widget, so it stops when that widget is deleted. Each tick
  // rebuilds the button list and asks the frame about every button.
  QObject::connect(timer, &QTimer::timeout, [this] { UpdateCommands(); });
  timer->start(100);
  return TRUE;
}

// Only size.cx is used, capped at 32, with a 2 px margin around the icon. For example, a cx of 40
// gives a 32 px button with a 28 px icon.
void CRibbonBar::SetApplicationButton(CRibbonMainButton* button, SIZE size) {
  if (!button || !m_appButton) return;
  m_appButton->setIcon(QIcon(button->m_image));
  m_appButton->setToolTip(ToQString(button->m_tooltip));
  int side = std::min(int(size.cx), 32);
  m_appButton->setFixedSize(side, side);
  m_appButton->setIconSize(QSize(side - 4, side - 4));
  m_appButton->show();
}

// The tab is a plain label and every category's widget is added to the body, so nothing switches
// between categories; all of them are shown stacked.
CRibbonCategory* CRibbonBar::AddCategory(LPCTSTR name, const char* smallImages, const char* largeImages) {
  m_categories.emplace_back(new CRibbonCategory(this, name, smallImages, largeImages));
  CRibbonCategory* c = m_categories.back().get();
  auto* tab = new QLabel(ToQString(name), GetWidget());
  tab->setObjectName("ribbonTab");
  m_tabs->insertWidget(m_tabs->count() - 1, tab);
  m_body->addWidget(c->m_widget);
  return c;
}

// The order is category, then panel, then button, as they were added; each call builds a new
// vector.
std::vector<CRibbonButton*> CRibbonBar::GetButtons() const {
  std::vector<CRibbonButton*> out;
  for (const auto& c : m_categories)
    for (const auto& p : c->m_panelList)
      for (const auto& e : p->m_elements) out.push_back(e.get());
  return out;
}

// A linear search; when ids repeat, the first button in GetButtons order wins.
CRibbonButton* CRibbonBar::FindButton(UINT id) const {
  for (CRibbonButton* b : GetButtons())
    if (b->GetID() == id) return b;
  return nullptr;
}

// Each button gets a fresh CCmdUI, which starts out enabled, so a handler that ignores an id
// leaves it enabled. Only m_bEnabled is applied; m_nCheck is not used here.
void CRibbonBar::UpdateCommands() {
  if (!m_frame) return;
  for (CRibbonButton* b : GetButtons()) {
    CCmdUI ui;
    ui.m_nID = b->GetID();
    m_frame->OnUpdateCommand(&ui);
    if (b->Button()) b->Button()->setEnabled(ui.m_bEnabled != FALSE);
  }
}

// ---- status bar ----

CRibbonStatusBarPane::CRibbonStatusBarPane(UINT id, LPCTSTR text, BOOL) : m_id(id), m_text(text) {}

CRibbonStatusBar::~CRibbonStatusBar() = default;

// setStatusBar replaces any status bar the window had before. Only the WM_CREATE result decides
// success.
BOOL CRibbonStatusBar::Create(CFrameWnd* frame, DWORD, UINT) {
  auto* bar = new QStatusBar;
  bar->setSizeGripEnabled(true);
  bar->setMinimumHeight(24);
  AttachWidget(bar);
  if (frame && frame->MainWindow()) frame->MainWindow()->setStatusBar(bar);
  return WindowProc(WM_CREATE, 0, 0) != -1;
}

// The pane's text is copied into its label once, when it is added, and panes appear in the order
// they were added. The second argument is not used.
void CRibbonStatusBar::AddElement(CRibbonStatusBarPane* pane, LPCTSTR) {
  m_panes.emplace_back(pane);
  auto* bar = static_cast<QStatusBar*>(GetWidget());
  pane->m_label = new QLabel(ToQString(pane->m_text), bar);
  bar->addWidget(pane->m_label);
}

std::vector<CRibbonStatusBarPane*> CRibbonStatusBar::GetPanes() const {
  std::vector<CRibbonStatusBarPane*> out;
  for (const auto& p : m_panes) out.push_back(p.get());
  return out;
}

// ---- caption bar ----

BOOL CCaptionBar::Create(DWORD, CFrameWnd* frame, UINT, int height, BOOL) {
  // A height of 0 or less, including the default -1, gives 26 px.
  auto* label = new QLabel;
  label->setObjectName("captionBar");
  label->setMinimumHeight(height > 0 ? height : 26);
  label->setContentsMargins(8, 2, 8, 2);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  // Names from the file are shown as they are, never read as markup.
  label->setTextFormat(Qt::PlainText);
  // A long text (a deep path, a relationship) is cut at the bar's edge; it
  // never widens the view, which would squeeze the docked panes beside it.
  label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
  AttachWidget(label);
  // SetCaptionWidget puts the bar above the view.
  if (frame) frame->SetCaptionWidget(label);
  return TRUE;
}

void CCaptionBar::SetFlatBorder(BOOL flat) {
  // A flat bar has no frame; otherwise it gets a raised panel.
  if (auto* l = static_cast<QLabel*>(GetWidget())) l->setFrameStyle(flat ? QFrame::NoFrame : QFrame::Panel | QFrame::Raised);
}

void CCaptionBar::SetFont(const QFont& font) {
  if (GetWidget()) GetWidget()->setFont(font);
}

// The text is converted on the caller's thread and applied on the UI thread. The label shows line
// breaks as spaces, so "A\r\nB" shows "A  B", while the "captionText" property keeps the text
// unchanged for GetText.
void CCaptionBar::SetText(const CString& text, int alignment) {
  QString t = ToQString(text);
  UiPost([this, t, alignment] {
    auto* l = static_cast<QLabel*>(GetWidget());
    if (!l) return;
    // Any alignment other than CBRS_ALIGN_TEXT_LEFT is centred.
    l->setAlignment((alignment == CBRS_ALIGN_TEXT_LEFT ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    // The bar holds one line: a line break (a relationship's text ends with
    // one) would make it taller and push the view down.
    QString line = t;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    l->setProperty("captionText", t);
    l->setText(line);
  });
}

CString CCaptionBar::GetText() const {
  // Computed on the UI thread. Before the first SetText the property is invalid, so the label's
  // own text is returned.
  return UiCall([&] {
    auto* l = static_cast<QLabel*>(GetWidget());
    if (!l) return CString();
    QVariant full = l->property("captionText");
    return FromQString(full.isValid() ? full.toString() : l->text());
  });
}

// ---- docking panes ----

BOOL CDockingControlBar::Create(LPCTSTR caption, CFrameWnd* frame, const RECT& rect, BOOL hasGripper, UINT id,
                                DWORD, DWORD, DWORD) {
  m_frame = frame;
  // The object name "pane<id>" gives each dock its own name. Only moving and floating are allowed,
  // so the dock has no close button.
  auto* dock = new QDockWidget(ToQString(caption), frame ? frame->MainWindow() : nullptr);
  dock->setObjectName(QString("pane%1").arg(id));
  dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  m_client = new QWidget(dock);
  // The rect only gives the client's starting size.
  m_client->resize(rect.right - rect.left, rect.bottom - rect.top);
  dock->setWidget(m_client);
  AttachWidget(dock);
  // The client's size changes are the pane's WM_SIZE.
  struct ClientSize : QObject {
    CDockingControlBar* pane;
    explicit ClientSize(CDockingControlBar* p, QObject* parent) : QObject(parent), pane(p) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Resize) {
        auto* r = static_cast<QResizeEvent*>(e);
        pane->OnSize(0, r->size().width(), r->size().height());
      }
      return false;
    }
  };
  m_client->installEventFilter(new ClientSize(this, m_client));
  if (!hasGripper) EnableGripper(FALSE);
  // OnCreate runs after the client exists, so it can put children into GetClientWidget.
  return WindowProc(WM_CREATE, 0, 0) != -1;
}

LRESULT CDockingControlBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) return OnCreate();
  return 0;  // WM_SIZE of the dock widget itself: the client's is what counts
}

QDockWidget* CDockingControlBar::Dock() const { return static_cast<QDockWidget*>(GetWidget()); }

void CDockingControlBar::EnableDocking(DWORD sides) {
  // This replaces the allowed areas rather than adding to them; 0 leaves none.
  if (Dock()) Dock()->setAllowedAreas(AreasOf(sides));
}

void CDockingControlBar::DockTo(DWORD side) {
  // Does nothing without a frame, its main window or the dock.
  if (m_frame && m_frame->MainWindow() && Dock()) m_frame->MainWindow()->addDockWidget(AreaOf(side), Dock());
}

void CDockingControlBar::RemoveCaptionButtons() {
  // Floating is dropped as well, which leaves a pane that can only be moved.
  if (Dock()) Dock()->setFeatures(QDockWidget::DockWidgetMovable);
}

// Turning the gripper on restores Qt's own title bar and deletes any empty bar installed before.
// Turning it off installs an empty bar only once, so repeated calls do not stack bars.
void CDockingControlBar::EnableGripper(BOOL on) {
  if (!Dock()) return;
  if (on) {
    QWidget* old = Dock()->titleBarWidget();
    Dock()->setTitleBarWidget(nullptr);
    delete old;
  } else if (!Dock()->titleBarWidget()) {
    // An empty bar: a layout without items gives it the size 0 x 0.
    auto* bar = new QWidget(Dock());
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    Dock()->setTitleBarWidget(bar);
  }
}

void CDockingControlBar::SetIcon(const QIcon& icon) {
  if (Dock()) Dock()->setWindowIcon(icon);
}

// ---- view ----

BOOL CView::Create(CFrameWnd* frame, UINT) {
  m_frame = frame;
  auto* w = new QWidget;
  w->setObjectName("view");
  AttachWidget(w);
  // SetViewWidget moves the widget into the frame's client layout with stretch 1.
  if (frame) frame->SetViewWidget(w);
  return WindowProc(WM_CREATE, 0, 0) != -1;
}

LRESULT CView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: return OnCreate();
    // Width is in the low word and height in the high word: lParam 0x012C0190 gives cx 400 and cy
    // 300.
    case WM_SIZE: OnSize(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    default: return 0;
  }
}

// ---- splash ----

BOOL CSplashScreenEx::Create(CWidgetWnd* parent, LPCTSTR text, DWORD displayTime, DWORD style) {
  m_displayTime = displayTime;
  m_style = style;
  // A frameless top-level label kept on top. Its translucent background lets the keyed pixels show
  // what is behind it.
  auto* w = new QLabel(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  w->setAttribute(Qt::WA_TranslucentBackground);
  w->setObjectName("splash");
  if (text && *text) w->setText(ToQString(text));
  AttachWidget(w);
  return TRUE;
}

// Pixels are compared on RGB only, ignoring alpha. Each match becomes 0, which is fully
// transparent: for example, 0xFF102030 matches a key of RGB(0x10, 0x20, 0x30).
BOOL CSplashScreenEx::SetBitmap(const char* resourcePath, COLORREF transparent) {
  QImage img(QString::fromUtf8(resourcePath));
  if (img.isNull()) return FALSE;
  img = img.convertToFormat(QImage::Format_ARGB32);
  // The transparent colour becomes see-through.
  QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
  }
  auto* l = static_cast<QLabel*>(GetWidget());
  const QPixmap pixmap = QPixmap::fromImage(img);
  l->setPixmap(pixmap);
  // The window takes the picture's size, which Show's centring relies on, so SetBitmap should come
  // before Show.
  l->resize(img.size());
  // The window's shape leaves the transparent colour out too: a desktop
  // without compositing draws see-through pixels black, a box around the picture.
  l->setMask(pixmap.mask());
  return TRUE;
}

void CSplashScreenEx::Show() {
  QWidget* w = GetWidget();
  if (!w) return;
  // Window systems without opacity (offscreen, minimal) show it plainly.
  const QString platform = QGuiApplication::platformName();
  // m_style is changed for good here, so the fade-out that follows is skipped too.
  if (platform == "offscreen" || platform == "minimal") m_style &= ~(CSS_FADEIN | CSS_FADEOUT);
  if ((m_style & CSS_CENTERSCREEN) && QApplication::primaryScreen()) {
    QRect s = QApplication::primaryScreen()->availableGeometry();
    w->move(s.center() - QPoint(w->width() / 2, w->height() / 2));
  }
  // A 300 ms fade from 0 to full opacity. The animation is a child of the window and deletes
  // itself when it stops.
  if (m_style & CSS_FADEIN) {
    w->setWindowOpacity(0.0);
    auto* fade = new QPropertyAnimation(w, "windowOpacity", w);
    fade->setDuration(300);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
  w->show();
  // Ends itself after its time; the object goes with its window.
  QTimer::singleShot(int(m_displayTime), w, [this] {
    QWidget* wnd = GetWidget();
    if (!wnd) return;
    if (m_style & CSS_FADEOUT) {
      auto* fade = new QPropertyAnimation(wnd, "windowOpacity", wnd);
      fade->setDuration(300);
      fade->setEndValue(0.0);
      // The delete is posted to qApp rather than run inside the animation's own signal, so the
      // object is not destroyed while its callback is still running.
      QObject::connect(fade, &QPropertyAnimation::finished, [this] { QTimer::singleShot(0, qApp, [this] { delete this; }); });
      fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
      QTimer::singleShot(0, qApp, [this] { delete this; });
    }
  });
}
