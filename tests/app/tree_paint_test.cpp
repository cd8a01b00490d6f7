// Painting read back from the widget: the colours of normal, selected and
// disabled items, the check-box strip, and the tooltip for cut-off labels.
#include <QHelpEvent>
#include <QImage>

#include "tests/app/tree_test_util.h"

namespace {

// Grabs the viewport, which is the client area without frame or scroll bars, and converts it to
// RGB32. Every pixel then reads back as a plain RGB value that can be compared channel by channel,
// whatever format the grab had.
QImage Grab(CTreeCtrl& tree) { return ClientOf(tree)->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Returns the largest difference of any single channel, so one tolerance bounds all three channels
// at once. For example, pixel (250, 250, 250) against RGB(255, 255, 255) gives 5.
int Distance(QRgb p, COLORREF c) {
  return std::max({std::abs(qRed(p) - int(GetRValue(c))), std::abs(qGreen(p) - int(GetGValue(c))),
                   std::abs(qBlue(p) - int(GetBValue(c)))});
}

// How many pixels of the rectangle are within tol of the colour.
int CountNear(const QImage& img, const RECT& r, COLORREF c, int tol = 0) {
  int n = 0;
  // The rectangle is clipped to the image, so a label row or box area that runs past an edge
  // counts only pixels that exist. Right and bottom are exclusive, as in RECT. An empty or
  // inverted rectangle counts 0.
  for (int y = std::max(0, int(r.top)); y < std::min(img.height(), int(r.bottom)); ++y)
    for (int x = std::max(0, int(r.left)); x < std::min(img.width(), int(r.right)); ++x)
      n += Distance(img.pixel(x, y), c) <= tol;
  return n;
}

// Tables is expanded, so its rows t1 and t2 are visible. QUERIES stays collapsed, so q1 has no
// visible row. Checking Tables with propagation on (TreeTest turns it on) also checks t1 and t2.
class TreePaintTest : public TreeTest {
protected:
  void SetUp() override {
    TreeTest::SetUp();
    b.Build("Tables(t1,t2),QUERIES(q1)");
    tree.Expand(b["Tables"], TVE_EXPAND);
    tree.SetCheck(b["Tables"], TRUE);
  }
  // The label from its left edge to the row's right edge.
  RECT LabelRow(HTREEITEM h) {
    // GetItemRect with TRUE gives only the label. Its right edge is moved to the full row's right
    // so the area after the label is examined as well.
    RECT text, row;
    EXPECT_TRUE(tree.GetItemRect(h, &text, TRUE));
    EXPECT_TRUE(tree.GetItemRect(h, &row, FALSE));
    text.right = row.right;
    return text;
  }
  // The text colour is present, the selection colours are not (or the reverse).
  void ExpectLabel(const QImage& img, HTREEITEM h, COLORREF text, COLORREF back, const char* what) {
    RECT r = LabelRow(h);
    // Glyph edges are anti-aliased, so the text colour is searched with tolerance 60. The
    // background is a solid fill and must match exactly.
    EXPECT_GT(CountNear(img, r, text, 60), 0) << what << ": text colour";
    EXPECT_GT(CountNear(img, r, back), 0) << what << ": text background";
  }
  TreeBuilder b{tree};
};

TEST_F(TreePaintTest, NormalAndSelectedLabels) {
  tree.SelectItem(b["t1"]);
  QImage img = Grab(tree);
  COLORREF window = GetSysColor(COLOR_WINDOW);
  EXPECT_EQ(tree.GetBackgroundColor(), window);
  ExpectLabel(img, b["t2"], GetSysColor(COLOR_WINDOWTEXT), window, "normal");
  // The unselected row t2 must contain not even one exact highlight pixel.
  EXPECT_EQ(CountNear(img, LabelRow(b["t2"]), GetSysColor(COLOR_HIGHLIGHT)), 0);
  ExpectLabel(img, b["t1"], GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT), "selected");
  // Right of the selected text the row keeps the background.
  RECT row = LabelRow(b["t1"]);
  // This pixel is 2 pixels inside the row's right edge at mid-height, so the highlight must stop
  // at the label.
  EXPECT_EQ(Distance(img.pixel(row.right - 2, (row.top + row.bottom) / 2), window), 0);
  // Below the items: the background; the check box of a row is drawn.
  RECT client;
  tree.GetClientRect(&client);
  // This point is 5 pixels in and 2 above the client bottom, below the four visible rows (Tables,
  // t1, t2, QUERIES).
  EXPECT_EQ(Distance(img.pixel(5, client.bottom - 2), window), 0);
  POINT box = PointOn(tree, b["t1"], TVHT_ONITEMSTATEICON);
  RECT boxArea{box.x - 5, box.y - 5, box.x + 5, box.y + 5};
  // The square is 10 by 10, which is 100 pixels. Fewer than 100 window-coloured pixels means
  // something other than background was drawn there.
  EXPECT_LT(CountNear(img, boxArea, window), 100);
  // Every label drawn has its right edge recorded for the tooltips.
  OBJECTTREEDATA rec;
  ASSERT_TRUE(tree.GetItemRecordCopy(b["t2"], &rec));
  RECT text;
  tree.GetItemRect(b["t2"], &text, TRUE);
  // nTextRight is set while painting. It must lie past the label's left edge and not beyond its
  // right.
  EXPECT_GT(rec.nTextRight, text.left);
  EXPECT_LE(rec.nTextRight, text.right);
}

TEST_F(TreePaintTest, DropHighlightedLabelShowsSelectionColours) {
  tree.SelectItem(b["t1"]);
  // t2 becomes the drop target while t1 stays selected. Only t2 is checked for selection colours.
  tree.SelectDropTarget(b["t2"]);
  QImage img = Grab(tree);
  ExpectLabel(img, b["t2"], GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT), "drop");
}

// After a click, the arrow keys move the selection; the picture shows one
// highlighted item, the selected one, whether or not the tree has the focus.
TEST_F(TreePaintTest, ArrowKeysLeaveOneItemHighlighted) {
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // Collects, in insertion order, every visible item whose label row holds at least one exact
  // highlight pixel. A one-name result therefore means exactly one item looks selected.
  auto highlighted = [&](const QImage& img) {
    std::vector<std::string> out;
    for (const std::string& name : b.order) {
      RECT text;
      if (!tree.GetItemRect(b[name], &text, TRUE)) continue;  // hidden in a collapsed branch
      if (CountNear(img, LabelRow(b[name]), highlight) > 0) out.push_back(name);
    }
    return out;
  };
  // Clicking the label selects t1 and gives the tree the focus before the keys are sent.
  Click(tree, PointOn(tree, b["t1"], TVHT_ONITEMLABEL));
  EXPECT_EQ(highlighted(Grab(tree)), std::vector<std::string>{"t1"});
  struct Step {
    int key;
    const char* selected;
  } steps[] = {
      {Qt::Key_Down, "t2"},   // the tree's own Down
      {Qt::Key_Down, "QUERIES"},
      {Qt::Key_Up, "t2"},
      {Qt::Key_Left, "Tables"},  // the control's move to the parent
      {Qt::Key_End, "QUERIES"},
      {Qt::Key_Home, "Tables"},
  };
  // The visible rows are Tables, t1, t2 and QUERIES. Down from QUERIES is not tried, and Left on
  // the leaf t2 goes to its parent. End reaches QUERIES because q1 is hidden.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.selected);
    Key(tree, s.key);
    // Each step starts from the previous selection, so a wrong one stops the loop instead of
    // producing follow-on failures.
    ASSERT_EQ(tree.GetSelectedItem(), b[s.selected]);
    EXPECT_EQ(highlighted(Grab(tree)), std::vector<std::string>{s.selected});
  }
  // Without the focus too: the tree keeps showing its selection.
  tree.GetWidget()->clearFocus();
  EXPECT_EQ(highlighted(Grab(tree)), std::vector<std::string>{"Tables"});
}

TEST_F(TreePaintTest, DisabledTreeIsGreyedAndRestored) {
  tree.SelectItem(b["t1"]);
  COLORREF window = GetSysColor(COLOR_WINDOW);
  // DarkenColor's worked values are shown in the TreeColours test below.
  COLORREF darker = CObjectTreeCtrl::DarkenColor(window);
  tree.EnableWindow(FALSE);
  // Disabling the tree changes the colours the getters report, not only the painted pixels.
  EXPECT_EQ(tree.GetBackgroundColor(), darker);
  EXPECT_EQ(tree.GetTextColor(), GetSysColor(COLOR_GRAYTEXT));
  QImage img = Grab(tree);
  RECT client;
  tree.GetClientRect(&client);
  EXPECT_EQ(Distance(img.pixel(5, client.bottom - 2), darker), 0);
  ExpectLabel(img, b["t2"], GetSysColor(COLOR_GRAYTEXT), darker, "disabled");
  // Not one pixel of the t2 row keeps the enabled window colour, so the whole row is filled with
  // the darker colour.
  EXPECT_EQ(CountNear(img, LabelRow(b["t2"]), window), 0);
  // The selected item keeps the normal selection colours while the tree is disabled.
  ExpectLabel(img, b["t1"], GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT), "disabled selected");

  tree.EnableWindow(TRUE);
  // The size is unchanged, so the client rectangle fetched earlier still gives the same probe
  // point.
  img = Grab(tree);
  EXPECT_EQ(Distance(img.pixel(5, client.bottom - 2), window), 0);
  ExpectLabel(img, b["t2"], GetSysColor(COLOR_WINDOWTEXT), window, "enabled again");
}

TEST(TreeColours, DarkenColor) {
  // The expected values show that each channel of at least 10 loses 10 and a smaller channel is
  // left as it is. So 255 becomes 245, and (9, 10, 11) becomes (9, 0, 1). Black stays black.
  EXPECT_EQ(CObjectTreeCtrl::DarkenColor(RGB(255, 255, 255)), RGB(245, 245, 245));
  EXPECT_EQ(CObjectTreeCtrl::DarkenColor(RGB(9, 10, 11)), RGB(9, 0, 1));
  EXPECT_EQ(CObjectTreeCtrl::DarkenColor(RGB(0, 0, 0)), RGB(0, 0, 0));
}

TEST_F(TreePaintTest, CustomDrawStagesReachTheTreeNotTheParent) {
  Grab(tree);
  // Grab forces a paint. The pane records every message, and non-notify entries carry notifyCode
  // 0, so no NM_CUSTOMDRAW of any stage may appear.
  for (const auto& m : pane.msgs) EXPECT_NE(m.notifyCode, NM_CUSTOMDRAW);
}

// ---------------------------------------------------------------------------
// Tooltips

class TreeTipTest : public TreeTest {
protected:
  void SetUp() override {
    TreeTest::SetUp();
    tables = tree.InsertItem(u"Tables", 0, 0);
    shortItem = tree.InsertItem(u"t1", 0, 0, tables);
    // The label is longer than 80 characters, which is what the buffer test below relies on.
    longText = u"A table whose name is far too long to fit into the narrow tree pane of the window, "
               u"really much too long";
    longItem = tree.InsertItem(longText, 0, 0, tables);
    tree.Expand(tables, TVE_EXPAND);
  }
  // Sends a synthetic tooltip help event to the viewport at a client point, then returns the text
  // the tree's tooltip shows. The result is an empty CString when no tip is shown.
  CString TipAt(POINT pt) {
    QWidget* vp = ClientOf(tree);
    QHelpEvent e(QEvent::ToolTip, QPoint(pt.x, pt.y), vp->mapToGlobal(QPoint(pt.x, pt.y)));
    QApplication::sendEvent(vp, &e);
    return tree.GetToolTip()->GetShownText();
  }
  HTREEITEM tables, shortItem, longItem;
  CString longText;
};

TEST_F(TreeTipTest, OnlyCutOffLabelsGetTheirTextAsTip) {
  Grab(tree);  // paints: the tools are built and the label edges recorded
  // The whole text, although the notification's own buffer holds 80 characters.
  ASSERT_GT(longText.GetLength(), 80);
  CString tip = TipAt(PointOn(tree, longItem, TVHT_ONITEMLABEL));
  EXPECT_EQ(tip, longText);
  // The tip belongs to the row, so pointing at the long item's icon gives the same text as its
  // label.
  EXPECT_EQ(TipAt(PointOn(tree, longItem, TVHT_ONITEMICON)), longText);
  // t1 fits, so no part of its row gives a tip.
  EXPECT_EQ(TipAt(PointOn(tree, shortItem, TVHT_ONITEMLABEL)), CString());
  EXPECT_EQ(TipAt(PointOn(tree, shortItem, TVHT_ONITEMRIGHT)), CString());
  RECT client;
  tree.GetClientRect(&client);
  // The point is below every row, so there is no tip there.
  EXPECT_EQ(TipAt(POINT{5, client.bottom - 2}), CString());
  // The parent may suppress a tip.
  pane.answers[WM_OBJECTTREE_DISPLAY_TOOLTIP] = 1;
  // With the pane answering 1, the tip is suppressed. The pane must still have been asked at least
  // once.
  EXPECT_EQ(TipAt(PointOn(tree, longItem, TVHT_ONITEMLABEL)), CString());
  EXPECT_GE(pane.Count(WM_OBJECTTREE_DISPLAY_TOOLTIP), 1);
}

TEST_F(TreeTipTest, TextRequestFillsTheBufferAndPassesTheWholeText) {
  Grab(tree);
  POINT pt = PointOn(tree, longItem, TVHT_ONITEMLABEL);
  // The long label's point is turned into screen coordinates and stored as the message position
  // before the notification is sent.
  tree.ClientToScreen(&pt);
  SetMessagePos(pt);
  NMTTDISPINFOW w;
  w.hdr.code = TTN_NEEDTEXTW;
  w.hdr.idFrom = 10000;
  w.lpszText = w.szText;
  ::SendMessage(tree.GetSafeHwnd(), WM_NOTIFY, 10000, reinterpret_cast<LPARAM>(&w));
  // The fixed buffer holds the first 78 characters, while lpszText must yield the whole text.
  EXPECT_EQ(CString(w.szText), longText.Left(78));
  EXPECT_EQ(CString(w.lpszText), longText);
  NMTTDISPINFOA a;
  a.hdr.code = TTN_NEEDTEXTA;
  a.hdr.idFrom = 10001;
  ::SendMessage(tree.GetSafeHwnd(), WM_NOTIFY, 10001, reinterpret_cast<LPARAM>(&a));
  // The ANSI request fills its buffer with the UTF-8 form of the same 78 characters.
  EXPECT_EQ(std::string(a.szText), longText.Left(78).ToUtf8());
  // Tool id 0 is answered without a text.
  NMTTDISPINFOW none;
  none.hdr.code = TTN_NEEDTEXTW;
  none.hdr.idFrom = 0;
  ::SendMessage(tree.GetSafeHwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&none));
  // For tool id 0, the first character of the buffer must be 0.
  EXPECT_EQ(none.szText[0], 0);
}

TEST_F(TreeTipTest, HostileTextsPaintAndTip) {
  // Names read from a damaged file: huge, with control characters.
  CString huge(u'W', 5000);
  // The label contains a tab, a newline, a carriage return, U+0001 and an ampersand.
  CString odd(u"a\tb\nc\rd\u0001e&f");
  HTREEITEM h = tree.InsertItem(huge, 0, 0, tables);
  HTREEITEM o = tree.InsertItem(odd, 0, 0, tables);
  QImage img = Grab(tree);
  EXPECT_FALSE(img.isNull());
  // Painting must not alter the stored text.
  EXPECT_EQ(tree.GetItemText(o), odd);
  // The tip gives all 5000 characters, not only what fits a buffer.
  EXPECT_EQ(TipAt(PointOn(tree, h, TVHT_ONITEMLABEL)), huge);
  OBJECTTREEDATA rec;
  ASSERT_TRUE(tree.GetItemRecordCopy(h, &rec));
  RECT client;
  tree.GetClientRect(&client);
  // The recorded right edge is the measured text end, far past the client area, not clipped to it.
  EXPECT_GT(rec.nTextRight, client.right);
}

TEST_F(TreeTipTest, LabelEndingThreePixelsInsideGetsNoTip) {
  Grab(tree);
  OBJECTTREEDATA rec;
  ASSERT_TRUE(tree.GetItemRecordCopy(longItem, &rec));
  RECT client;
  tree.GetClientRect(&client);
  // As a precondition, the long label must start out ending beyond client.right - 3.
  ASSERT_GT(rec.nTextRight, client.right - 3);
  // Widen the tree until the label ends 3 pixels inside its client area.
  QWidget* w = tree.GetWidget();
  // extra is the widget width not used by the client area. For example, with nTextRight 700 and
  // extra 4, the width becomes 707 and client.right becomes 703.
  int extra = w->width() - client.right;
  w->resize(rec.nTextRight + 3 + extra, w->height());
  Grab(tree);
  tree.GetClientRect(&client);
  ASSERT_TRUE(tree.GetItemRecordCopy(longItem, &rec));
  ASSERT_EQ(rec.nTextRight, client.right - 3);
  // A label ending 3 pixels inside the client area gets no tip.
  EXPECT_EQ(TipAt(PointOn(tree, longItem, TVHT_ONITEMLABEL)), CString());
  w->resize(w->width() - 1, w->height());
  Grab(tree);
  // One pixel narrower, the label ends 2 pixels inside, and the tip appears.
  EXPECT_EQ(TipAt(PointOn(tree, longItem, TVHT_ONITEMLABEL)), longText);
}

TEST_F(TreeTipTest, ToolsFollowTheVisibleRows) {
  tree.SetItemHeight(18);
  QWidget* w = tree.GetWidget();
  RECT client;
  tree.GetClientRect(&client);
  // The widget height minus the client bottom is the non-client part. Adding 180 gives a client
  // area of 180 pixels, and 180 / 18 is 10 rows.
  w->resize(w->width(), w->height() - client.bottom + 180);  // client area 180 high: 10 rows
  Grab(tree);
  // Ten rows fit, even though there are only three items. Tools are built per visible row, with
  // ids 10000 + i, tops at i * 18, and right edges at the client's right.
  ASSERT_EQ(tree.GetVisibleCount(), 10u);
  EXPECT_EQ(tree.GetToolCount(), 10);
  EXPECT_EQ(tree.GetToolTip()->GetToolCount(), 10);
  tree.GetClientRect(&client);
  for (int i = 0; i < 10; ++i) {
    RECT r;
    ASSERT_TRUE(tree.GetToolTip()->GetToolRect(&tree, 10000 + i, &r)) << i;
    EXPECT_EQ(r.top, i * 18);
    EXPECT_EQ(r.bottom, i * 18 + 18);
    EXPECT_EQ(r.right, client.right);
  }
  EXPECT_GE(pane.Count(WM_OBJECTTREE_INIT_TOOLTIP), 1);
}

TEST_F(TreeTipTest, DefaultTipWidth) {
  pane.GetWidget()->resize(500, 400);
  tree.GetWidget()->resize(300, 400);
  // A 200-wide tree gets a wider default tip than a 300-wide tree in the same 500-wide pane, so
  // the result is not a fixed fraction of the tree's width.
  EXPECT_EQ(tree.GetDefaultTipWidth(), 225);
  tree.GetWidget()->resize(200, 400);
  EXPECT_EQ(tree.GetDefaultTipWidth(), 250);
}

// ---------------------------------------------------------------------------
// The check-box strip

class StripTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Both visual-style switches are restored so that later tests start with themes on.
    SetVisualStylesActive(true);
    SetVisualStylesLibraryPresent(true);
  }
  QImage Cell(int i) { return list.GetImage(i); }
  // White is the background colour every test here passes to BuildCheckBoxImageList, so an exact
  // match means nothing was drawn.
  bool OnlyBackground(const QImage& cell) {
    for (int y = 0; y < cell.height(); ++y)
      for (int x = 0; x < cell.width(); ++x)
        if (cell.pixel(x, y) != qRgb(255, 255, 255)) return false;
    return true;
  }
  CDC dc;
  CImageList list;
};

TEST_F(StripTest, CellLayoutThemed) {
  ASSERT_TRUE(BuildCheckBoxImageList(&dc, &list, 16, RGB(255, 255, 255)));
  ASSERT_EQ(list.GetImageCount(), 17);
  // Every fourth cell, starting at 0, stays blank.
  for (int i : {0, 4, 8, 12, 16}) EXPECT_TRUE(OnlyBackground(Cell(i))) << i;
  for (int i : {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15}) {
    QImage c = Cell(i);
    EXPECT_FALSE(OnlyBackground(c)) << i;
    // The box lies in the 14 x 14 square from (1, 1): the cell's rim is background.
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(c.pixel(k, 0), qRgb(255, 255, 255)) << i;
      EXPECT_EQ(c.pixel(0, k), qRgb(255, 255, 255)) << i;
      EXPECT_EQ(c.pixel(k, 15), qRgb(255, 255, 255)) << i;
      EXPECT_EQ(c.pixel(15, k), qRgb(255, 255, 255)) << i;
    }
  }
  EXPECT_NE(Cell(1), Cell(2));
  EXPECT_NE(Cell(2), Cell(3));
  EXPECT_NE(Cell(1), Cell(5));
  // Cells 9 and 10 must differ from 1 and 2.
  EXPECT_NE(Cell(9), Cell(1));  // the hot look
  EXPECT_NE(Cell(10), Cell(2));
  EXPECT_EQ(Cell(13), Cell(5));  // the disabled cells have no hot look
}

TEST_F(StripTest, ClassicCellsRepeatWithoutHotLook) {
  SetVisualStylesActive(false);
  ASSERT_TRUE(BuildCheckBoxImageList(&dc, &list, 16, RGB(255, 255, 255)));
  for (int i : {1, 2, 3, 5, 6, 7}) {
    // Without themes, the hot cells i + 8 repeat cells i but are still drawn.
    EXPECT_EQ(Cell(i + 8), Cell(i)) << i;
    EXPECT_FALSE(OnlyBackground(Cell(i))) << i;
  }
  EXPECT_NE(Cell(1), Cell(2));
  EXPECT_NE(Cell(2), Cell(3));
  // The checked cell 2 differs from cell 6.
  EXPECT_NE(Cell(2), Cell(6));
  for (int i : {0, 4, 8, 12, 16}) EXPECT_TRUE(OnlyBackground(Cell(i))) << i;
}

TEST_F(StripTest, BadArgumentsLeaveTheListUntouched) {
  ASSERT_TRUE(BuildCheckBoxImageList(&dc, &list, 16, RGB(255, 255, 255)));
  EXPECT_FALSE(BuildCheckBoxImageList(&dc, &list, 0, RGB(255, 255, 255)));
  EXPECT_FALSE(BuildCheckBoxImageList(&dc, &list, -3, RGB(255, 255, 255)));
  EXPECT_FALSE(BuildCheckBoxImageList(nullptr, &list, 16, RGB(255, 255, 255)));
  EXPECT_FALSE(BuildCheckBoxImageList(&dc, nullptr, 16, RGB(255, 255, 255)));
  // None of the failing calls, with size 0, a negative size, no DC or no list, may disturb the 17
  // cells already built.
  EXPECT_EQ(list.GetImageCount(), 17);
}

TEST_F(StripTest, MissingLibraryFallsBack) {
  SetVisualStylesLibraryPresent(false);
  CUxThemeLibrary lib;
  EXPECT_FALSE(lib.IsLoaded());
  // A captureless lambda, turned into a function pointer by unary +, gives a distinct address to
  // recognise the fallback.
  auto fallback = reinterpret_cast<FARPROC>(+[] {});
  // When the library is not loaded, GetProc returns the fallback, even for an export the loaded
  // library does provide.
  EXPECT_EQ(lib.GetProc("IsThemeActive", fallback), fallback);
  SetVisualStylesLibraryPresent(true);
  CUxThemeLibrary loaded;
  EXPECT_TRUE(loaded.IsLoaded());
  EXPECT_EQ(loaded.GetProc("NoSuchExport", fallback), fallback);
  EXPECT_NE(loaded.GetProc("IsThemeActive", fallback), fallback);
}

TEST_F(TreeTest, TreeDrawsClassicBoxesWhenThemesAreOff) {
  SetVisualStylesActive(false);
  tree.Initialize(TRUE, FALSE);
  CImageList* strip = tree.GetCheckBoxImages();
  ASSERT_EQ(strip->GetImageCount(), 17);
  // Initialize with themes off builds the 17-cell strip with no hot look and installs it as the
  // state image list.
  EXPECT_EQ(strip->GetImage(9), strip->GetImage(1));
  EXPECT_EQ(tree.GetImageList(TVSIL_STATE), strip);
  // TreeTest's TearDown does not restore themes, so the test switches them back itself.
  SetVisualStylesActive(true);
}

}  // namespace
