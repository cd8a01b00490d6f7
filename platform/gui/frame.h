// The frame window and the parts of the UI kit the main window is made of:
// ribbon (application button, one category, panels, large buttons), ribbon
// status bar with panes, caption bar, docking panes, the view, and the splash
// window. Everything here lives on the UI thread; the few calls that workers
// make (caption text, show/hide) go through CWidgetWnd's marshalling.
//
// Commands: a ribbon button sends WM_COMMAND with its id to the frame's handle.
// While the frame is idle (a 100 ms timer) every ribbon button asks the frame
// whether it is enabled through OnUpdateCommand, as the kit's command-update
// handlers do. Closing the window (title bar, Alt+F4) sends WM_CLOSE to the
// frame's WindowProc, which decides; the window closes only when the frame
// destroys it or ends the message loop (PostQuitMessage).
#pragma once
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/gui/controls.h"

class QMainWindow;
class QToolButton;
class QDockWidget;
class QBoxLayout;

constexpr DWORD FWS_ADDTOTITLE = 0x8000;

// Dock sides (CBRS_ALIGN_*).
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;

// A command's enabled and checked state, filled by an update handler.
class CCmdUI {
public:
  UINT m_nID = 0;
  void Enable(BOOL on = TRUE) { m_bEnabled = on; }
  void SetCheck(int check = 1) { m_nCheck = check; }
  void SetRadio(BOOL on = TRUE) { m_nCheck = on ? 1 : 0; }
  BOOL m_bEnabled = TRUE;
  int m_nCheck = 0;
};

class CRibbonBar;

class CFrameWnd : public CWidgetWnd {
public:
  CFrameWnd();
  ~CFrameWnd() override;

  // REQUIRES: UI thread. Makes the window, sends WM_CREATE to WindowProc (a
  // result of -1 fails the creation) and returns whether it succeeded.
  BOOL LoadFrame(LPCTSTR title, DWORD style = 0);
  QMainWindow* MainWindow() const;
  QWidget* GetClientWidget() const override;

  // Docking: the sides panes may dock at (CBRS_ALIGN_ bits).
  void EnableDocking(DWORD sides);
  DWORD GetDockingSides() const { return m_dockSides; }
  void RecalcLayout();
  void RedrawWindow();

  // Puts a widget at the top of the client area (the caption bar) or fills it (the view).
  void SetCaptionWidget(QWidget* w);
  void SetViewWidget(QWidget* w);

  // Called while idle for each command a ribbon button carries.
  virtual void OnUpdateCommand(CCmdUI* cmd) {}

protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  virtual int OnCreate() { return 0; }
  virtual BOOL OnCommand(UINT id) { return FALSE; }
  virtual void OnClose();

private:
  QWidget* m_client = nullptr;
  QBoxLayout* m_clientLayout = nullptr;
  DWORD m_dockSides = 0;
};

// The main window of the application (AfxGetMainWnd).
CWidgetWnd* AfxGetMainWnd();
void AfxSetMainWnd(CWidgetWnd* wnd);
// Ends the UI thread's message loop with this exit code (any thread).
void PostQuitMessage(int exitCode);

// Wait cursor for the lifetime of the object (UI thread).
class CWaitCursor {
public:
  CWaitCursor();
  ~CWaitCursor();
};

// ---- ribbon ----

// An image strip: a PNG of cells of the given size side by side.
class CToolBarImages {
public:
  void SetImageSize(int cx, int cy) { m_cx = cx; m_cy = cy; }
  BOOL Load(const char* resourcePath);
  int GetCount() const;
  QIcon GetIcon(int index) const;
  QPixmap GetPixmap(int index) const;

private:
  QString m_path;
  int m_cx = 16, m_cy = 16;
};

class CRibbonButton {
public:
  CRibbonButton(UINT id, LPCTSTR text, int smallImage = -1, int largeImage = -1);
  virtual ~CRibbonButton();
  void SetToolTipText(LPCTSTR text);
  UINT GetID() const { return m_id; }
  CString GetText() const { return m_text; }
  CString GetToolTipText() const { return m_tooltip; }
  BOOL IsEnabled() const;
  QToolButton* Button() const { return m_button; }

private:
  friend class CRibbonPanel;
  UINT m_id;
  CString m_text, m_tooltip;
  int m_smallImage, m_largeImage;
  QToolButton* m_button = nullptr;
};

class CRibbonMainButton {
public:
  void SetImage(const char* resourcePath) { m_image = resourcePath; }
  void SetText(LPCTSTR text) { m_text = text; }
  void SetToolTipText(LPCTSTR text) { m_tooltip = text; }
  CString GetToolTipText() const { return m_tooltip; }

private:
  friend class CRibbonBar;
  QString m_image;
  CString m_text, m_tooltip;
};

class CRibbonCategory;

class CRibbonPanel {
public:
  // Takes ownership of the element.
  void Add(CRibbonButton* button);
  CString GetName() const { return m_name; }

private:
  friend class CRibbonCategory;
  friend class CRibbonBar;
  CRibbonPanel(CRibbonCategory* category, LPCTSTR name, QIcon icon);
  CRibbonCategory* m_category;
  CString m_name;
  QWidget* m_widget = nullptr;
  QBoxLayout* m_buttons = nullptr;
  std::vector<std::unique_ptr<CRibbonButton>> m_elements;
};

class CRibbonCategory {
public:
  CRibbonPanel* AddPanel(LPCTSTR name, QIcon icon);
  CString GetName() const { return m_name; }

private:
  friend class CRibbonBar;
  friend class CRibbonPanel;
  CRibbonCategory(CRibbonBar* bar, LPCTSTR name, const char* smallImages, const char* largeImages);
  CRibbonBar* m_bar;
  CString m_name;
  CToolBarImages m_small, m_large;
  QWidget* m_widget = nullptr;
  QBoxLayout* m_panels = nullptr;
  std::vector<std::unique_ptr<CRibbonPanel>> m_panelList;
};

class CRibbonBar : public CWidgetWnd {
public:
  CRibbonBar();
  ~CRibbonBar() override;
  // REQUIRES: UI thread; the ribbon goes at the top of the frame.
  BOOL Create(CFrameWnd* frame, DWORD style = 0, UINT id = 0);
  void SetApplicationButton(CRibbonMainButton* button, SIZE size);
  CRibbonCategory* AddCategory(LPCTSTR name, const char* smallImages, const char* largeImages);
  // Every button of every panel, in order (tests read texts and tooltips).
  std::vector<CRibbonButton*> GetButtons() const;
  CRibbonButton* FindButton(UINT id) const;
  QToolButton* ApplicationButton() const { return m_appButton; }
  CFrameWnd* GetFrame() const { return m_frame; }
  void UpdateCommands();

private:
  CFrameWnd* m_frame = nullptr;
  QToolButton* m_appButton = nullptr;
  QBoxLayout* m_tabs = nullptr;
  QBoxLayout* m_body = nullptr;
  std::vector<std::unique_ptr<CRibbonCategory>> m_categories;
};

// ---- status bar and caption bar ----

class CRibbonStatusBarPane {
public:
  CRibbonStatusBarPane(UINT id, LPCTSTR text, BOOL isStatic);
  UINT GetID() const { return m_id; }
  CString GetText() const { return m_text; }

private:
  friend class CRibbonStatusBar;
  UINT m_id;
  CString m_text;
  QLabel* m_label = nullptr;
};

class CRibbonStatusBar : public CWidgetWnd {
public:
  ~CRibbonStatusBar() override;
  // REQUIRES: UI thread. Sends WM_CREATE to WindowProc (-1 fails).
  BOOL Create(CFrameWnd* frame, DWORD style = 0, UINT id = 0);
  // Takes ownership of the pane.
  void AddElement(CRibbonStatusBarPane* pane, LPCTSTR label);
  std::vector<CRibbonStatusBarPane*> GetPanes() const;

private:
  std::vector<std::unique_ptr<CRibbonStatusBarPane>> m_panes;
};

constexpr int CBRS_ALIGN_TEXT_LEFT = 0;
constexpr int CBRS_ALIGN_TEXT_CENTER = 1;

class CCaptionBar : public CWidgetWnd {
public:
  // REQUIRES: UI thread. The bar goes above the view in the frame.
  BOOL Create(DWORD style, CFrameWnd* frame, UINT id, int height = -1, BOOL messageBar = FALSE);
  void SetFlatBorder(BOOL flat = TRUE);
  void SetFont(const QFont& font);
  // Text and alignment; from a worker the text is queued in order.
  void SetText(const CString& text, int alignment = CBRS_ALIGN_TEXT_CENTER);
  CString GetText() const;
};

// ---- docking panes and the view ----

class CDockingControlBar : public CWidgetWnd {
public:
  // REQUIRES: UI thread. The pane's client area receives WM_CREATE (through
  // WindowProc, -1 fails) and WM_SIZE; its children go into the client.
  BOOL Create(LPCTSTR caption, CFrameWnd* frame, const RECT& rect, BOOL hasGripper, UINT id, DWORD style,
              DWORD tabbedStyle = 0, DWORD controlStyle = 0);
  QWidget* GetClientWidget() const override { return m_client; }
  void EnableDocking(DWORD sides);
  void DockTo(DWORD side);
  void RemoveCaptionButtons();
  // Without gripper the pane shows no caption.
  void EnableGripper(BOOL on);
  void SetIcon(const QIcon& icon);
  QDockWidget* Dock() const;

protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  virtual int OnCreate() { return 0; }
  virtual void OnSize(UINT type, int cx, int cy) {}

private:
  CFrameWnd* m_frame = nullptr;
  QWidget* m_client = nullptr;
};

class CView : public CWidgetWnd {
public:
  // REQUIRES: UI thread. Fills the frame's client area; WM_CREATE and WM_SIZE
  // reach WindowProc.
  BOOL Create(CFrameWnd* frame, UINT id = 0);
  CFrameWnd* GetParentFrame() const { return m_frame; }

protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  virtual int OnCreate() { return 0; }
  virtual void OnSize(UINT type, int cx, int cy) {}

private:
  CFrameWnd* m_frame = nullptr;
};

// ---- splash ----

class CSplashScreenEx : public CWidgetWnd {
public:
  static constexpr DWORD CSS_FADEIN = 1, CSS_FADEOUT = 2, CSS_SHADOW = 4, CSS_CENTERSCREEN = 8;
  // REQUIRES: UI thread. The window hides and deletes itself after displayTime ms.
  BOOL Create(CWidgetWnd* parent, LPCTSTR text, DWORD displayTime, DWORD style);
  BOOL SetBitmap(const char* resourcePath, COLORREF transparent);
  void Show();

private:
  DWORD m_displayTime = 2000;
  DWORD m_style = 0;
};
