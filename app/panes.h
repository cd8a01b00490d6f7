// The windows in which a scan's results appear: the view with its content pane
// (record grid and SQL text box on top of each other), the tree pane ("Folder
// List") and the log pane, and the save dialog of the log file.
//
// All are created on the UI thread inside the main frame's creation; each
// hands itself to the frame from its OnCreate. Workers reach the controls
// through the frame's pointers; the controls marshal their calls.
#pragma once
#include <QFont>

#include "app/object_tree.h"
#include "platform/gui/dialog.h"
#include "platform/gui/frame.h"
#include "platform/gui/listctrl.h"

class CMainFrame;

// The log list: a list control without context menu.
class CVelmoraListCtrl : public CListCtrl {
protected:
  LRESULT WindowProc(UINT msg, WPARAM, LPARAM) override { return 0; }
};

// The log pane: the log list, one line per item in its only column.
class COutputWnd : public CDockingControlBar {
public:
  CVelmoraListCtrl* GetLogList() { return &m_wndLogList; }
  CMainFrame* m_pFrame = nullptr;  // set before creation

protected:
  int OnCreate() override;
  void OnSize(UINT type, int cx, int cy) override;

private:
  CFont m_fontLog;
  CVelmoraListCtrl m_wndLogList;
};

// The tree pane: the tree of recovered objects, inset by one pixel with a frame.
class CFileView : public CDockingControlBar {
public:
  CObjectTreeCtrl* GetTree() { return &m_wndTree; }
  void AdjustTreeLayout();
  CMainFrame* m_pFrame = nullptr;  // set before creation

protected:
  int OnCreate() override;
  void OnSize(UINT type, int cx, int cy) override;

private:
  CObjectTreeCtrl m_wndTree;
  CImageList m_imlItemImages;  // the four 16x16 item images
};

// The content pane: record grid (id 345) and SQL text box (id 340), both
// covering the whole pane; exactly one of them is shown.
class CVelmoraStatic : public CStatic {
public:
  CVelmoraStatic();
  BOOL CreatePane(const RECT& rect, CWidgetWnd* parent, UINT id);
  CListCtrl m_wndRecordGrid;
  CRichEditCtrl m_wndSqlText;

protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
  int OnCreate();
  void OnSize(UINT type, int cx, int cy);
  CFont m_fontNormal;
  CFont m_fontBold;
};

class CVelmoraDrelkinDoc {
public:
  BOOL OnNewDocument() { return TRUE; }
};

class CVelmoraDrelkinView : public CView {
public:
  explicit CVelmoraDrelkinView(CMainFrame* frame) : m_pFrame(frame) {}
  CVelmoraStatic* GetContentPane() { return &m_wndContentPane; }

protected:
  int OnCreate() override;
  void OnSize(UINT type, int cx, int cy) override;

private:
  CMainFrame* m_pFrame;
  CVelmoraStatic m_wndContentPane;
};

// The save dialog of the log file.
class CSaveTextFileDlg {
public:
  CSaveTextFileDlg();
  BOOL ShowSaveDialog(LPCTSTR filter, LPCTSTR defaultExtension, LPCTSTR title);

  OPENFILENAMEW m_ofn;
  TCHAR m_szFileTitle[2600];
  TCHAR m_szFile[2600];
};
