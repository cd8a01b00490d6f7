// Helpers of the tree tests: a pane window that hosts the tree and records
// the messages it gets, a window that records what the tree sends the frame,
// synthetic mouse and key input, and a tree built from a short description.
#pragma once
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/object_tree_ctrl.h"
#include "app/tree_checkbox_images.h"
#include "platform/gui/qt_ui.h"

struct RecordedMsg {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  HTREEITEM headerItem;  // for registered messages: the item of the header
  UINT notifyCode;       // for WM_NOTIFY
  DWORD drawStage;       // for NM_CUSTOMDRAW
};

// The tree pane: the tree's parent window. Records WM_NOTIFY and the tree's
// registered messages; answers NM_CUSTOMDRAW with customDrawAnswer.
class RecordingPane : public CWidgetWnd {
public:
  RecordingPane(int width = 300, int height = 400) {
    auto* w = new QWidget;
    w->resize(width, height);
    AttachWidget(w);
  }
  std::vector<RecordedMsg> msgs;
  std::function<LRESULT(NMHDR*)> onNotify;
  std::map<UINT, LRESULT> answers;  // replies to other messages

  int Count(UINT msg) const {
    int n = 0;
    for (const auto& m : msgs) n += m.msg == msg;
    return n;
  }

protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    RecordedMsg r{msg, wParam, lParam, nullptr, 0, 0};
    if (msg == WM_NOTIFY) {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      r.notifyCode = hdr->code;
      if (hdr->code == NM_CUSTOMDRAW) r.drawStage = reinterpret_cast<NMCUSTOMDRAW*>(hdr)->dwDrawStage;
      msgs.push_back(r);
      return onNotify ? onNotify(hdr) : 0;
    }
    if (msg >= 0xC000) r.headerItem = reinterpret_cast<TreeMessageHeader*>(wParam)->hItem;
    msgs.push_back(r);
    auto it = answers.find(msg);
    return it == answers.end() ? 0 : it->second;
  }
};

// A plain receiver of messages (the frame's handle in these tests).
class RecordingWindow {
public:
  RecordingWindow() {
    m_hWnd = CreateWindowHandle([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
      msgs.push_back(RecordedMsg{m, w, l, nullptr, 0, 0});
      return 0;
    });
  }
  ~RecordingWindow() { DestroyWindowHandle(m_hWnd); }
  HWND hwnd() const { return m_hWnd; }
  std::vector<RecordedMsg> msgs;

private:
  HWND m_hWnd;
};

inline QWidget* ClientOf(CTreeCtrl& tree) {
  return static_cast<QAbstractScrollArea*>(tree.GetWidget())->viewport();
}

inline void SendMouse(CTreeCtrl& tree, QEvent::Type type, POINT pt, Qt::MouseButton button) {
  QWidget* vp = ClientOf(tree);
  QPointF local(pt.x, pt.y);
  Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, local, vp->mapToGlobal(local), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(vp, &e);
}

inline void Click(CTreeCtrl& tree, POINT pt, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(tree, QEvent::MouseButtonPress, pt, button);
  SendMouse(tree, QEvent::MouseButtonRelease, pt, button);
}

inline void DoubleClick(CTreeCtrl& tree, POINT pt) {
  Click(tree, pt);
  SendMouse(tree, QEvent::MouseButtonDblClick, pt, Qt::LeftButton);
  SendMouse(tree, QEvent::MouseButtonRelease, pt, Qt::LeftButton);
}

inline void Key(CTreeCtrl& tree, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent e(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(tree.GetWidget(), &e);
}

// A point of the item's row whose hit test gives exactly the flag; fails the
// test when the row has no such part.
inline POINT PointOn(CTreeCtrl& tree, HTREEITEM item, UINT flag) {
  RECT row;
  EXPECT_TRUE(tree.GetItemRect(item, &row, FALSE));
  int y = (row.top + row.bottom) / 2;
  for (int x = 0; x < row.right; ++x) {
    UINT flags = 0;
    HTREEITEM hit = tree.HitTest(POINT{x, y}, &flags);
    if (hit == item && flags == flag) {
      // The middle of the run of points with this flag.
      int end = x;
      while (end + 1 < row.right) {
        UINT f2 = 0;
        if (tree.HitTest(POINT{end + 1, y}, &f2) != item || f2 != flag) break;
        ++end;
      }
      return POINT{(x + end) / 2, y};
    }
  }
  ADD_FAILURE() << "no point with hit-test flags " << flag;
  return POINT{-1, -1};
}

// Builds items from "A(b,c(d)),E": names, children in parentheses, in order.
// Every item is inserted last among its siblings; names map to handles.
class TreeBuilder {
public:
  explicit TreeBuilder(CObjectTreeCtrl& tree) : m_tree(tree) {}
  std::map<std::string, HTREEITEM> items;
  std::vector<std::string> order;

  void Build(const std::string& spec) {
    std::size_t pos = 0;
    Parse(spec, pos, TVI_ROOT);
  }
  HTREEITEM operator[](const std::string& name) const {
    auto it = items.find(name);
    EXPECT_NE(it, items.end()) << name;
    return it == items.end() ? nullptr : it->second;
  }
  HTREEITEM Add(const std::string& name, HTREEITEM parent) {
    HTREEITEM h = m_tree.InsertItem(CString(name.c_str()), 0, 0, parent, TVI_LAST);
    items[name] = h;
    order.push_back(name);
    return h;
  }
  // "name=cell" for every item in insertion order, the cell as the control
  // shows it (bits 12-15 of the item state).
  std::string Cells() const {
    std::string s;
    for (const auto& name : order) {
      HTREEITEM h = items.at(name);
      UINT cell = STATEIMAGEINDEX(m_tree.GetItemState(h, TVIS_STATEIMAGEMASK));
      if (!s.empty()) s += ' ';
      s += name + "=" + std::to_string(cell);
    }
    return s;
  }

private:
  void Parse(const std::string& spec, std::size_t& pos, HTREEITEM parent) {
    while (pos < spec.size()) {
      std::string name;
      while (pos < spec.size() && spec[pos] != ',' && spec[pos] != '(' && spec[pos] != ')') name += spec[pos++];
      HTREEITEM h = Add(name, parent);
      if (pos < spec.size() && spec[pos] == '(') {
        ++pos;
        Parse(spec, pos, h);
        ++pos;  // ')'
      }
      if (pos < spec.size() && spec[pos] == ',') {
        ++pos;
        continue;
      }
      return;
    }
  }
  CObjectTreeCtrl& m_tree;
};

// A tree set up as the tree pane does it, in a shown pane.
class TreeTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetVisualStylesActive(true);
    pane.GetWidget()->show();
    RECT rc{0, 0, 300, 400};
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                TVS_SHOWSELALWAYS | TVS_INFOTIP | TVS_FULLROWSELECT,
                            rc, &pane, 310));
    images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
    QPixmap pm(16, 16);
    pm.fill(QColor(200, 120, 0));
    images.Add(pm);
    tree.SetImageList(&images, TVSIL_NORMAL);
    tree.Initialize(TRUE, TRUE);
    tree.SetCheckPropagation(TRUE);
    tree.SetItemImages(TRUE);
    tree.SetChecksReadOnly(FALSE);
    tree.m_hNotifyWnd = frame.hwnd();
  }
  void TearDown() override { tree.DestroyWindow(); }

  RecordingPane pane;
  RecordingWindow frame;
  CImageList images;
  CObjectTreeCtrl tree;
};
