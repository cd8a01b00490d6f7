// Mouse and keyboard: which clicks reach the frame, what the check boxes, the
// images and the expand buttons do, and the keys.
#include "tests/app/tree_test_util.h"

#include "platform/gui/frame.h"

namespace {

// Builds two folders, one of which has a nested INDEXES branch, and checks each item in build
// order, so that each folder starts fully checked. The pane's messages are then cleared, so each
// test counts only what it caused itself. Clicks counts the click messages the frame received.
class TreeInputTest : public TreeTest {
protected:
  void SetUp() override {
    TreeTest::SetUp();
    b.Build("Tables(t1,t2(INDEXES(i1)),t3),QUERIES(q1)");
    for (const auto& name : b.order) tree.SetCheck(b[name], TRUE);
    pane.msgs.clear();
  }
  int Clicks() const {
    int n = 0;
    for (const auto& m : frame.msgs) n += m.msg == WM_TREEITEM_CLICK;
    return n;
  }
  // Expanded reads the control's state bit, while RecordExpanded reads the item's record. The two
  // can differ, for example after an expand-button click.
  BOOL Expanded(HTREEITEM h) { return (tree.GetItemState(h, TVIS_EXPANDED) & TVIS_EXPANDED) != 0; }
  BOOL RecordExpanded(HTREEITEM h) {
    OBJECTTREEDATA rec;
    EXPECT_TRUE(tree.GetItemRecordCopy(h, &rec));
    return rec.bExpanded;
  }
  TreeBuilder b{tree};
};

TEST_F(TreeInputTest, HitTestPartsLieInRowOrder) {
  tree.Expand(b["Tables"], TVE_EXPAND);
  // Left to right: indent, button, state image, image, label, right of it.
  HTREEITEM t2 = b["t2"];
  // PointOn returns a point on the row that HitTest classifies as the part named.
  POINT indent = PointOn(tree, t2, TVHT_ONITEMINDENT);
  POINT button = PointOn(tree, t2, TVHT_ONITEMBUTTON);
  POINT state = PointOn(tree, t2, TVHT_ONITEMSTATEICON);
  POINT icon = PointOn(tree, t2, TVHT_ONITEMICON);
  POINT label = PointOn(tree, t2, TVHT_ONITEMLABEL);
  POINT right = PointOn(tree, t2, TVHT_ONITEMRIGHT);
  EXPECT_LT(indent.x, button.x);
  EXPECT_LT(button.x, state.x);
  EXPECT_LT(state.x, icon.x);
  EXPECT_LT(icon.x, label.x);
  EXPECT_LT(label.x, right.x);
  RECT text;
  ASSERT_TRUE(tree.GetItemRect(t2, &text, TRUE));
  EXPECT_GE(label.x, text.left);
  EXPECT_LT(label.x, text.right);
  // A leaf has no button: its slot counts as indent.
  UINT flags = 0;
  // Only Tables is expanded, so the row below the collapsed t2 is its leaf sibling t3. At this x,
  // that row has no button.
  POINT leafSlot{button.x, button.y + (text.bottom - text.top) * 1};  // t2's slot one row down is INDEXES' indent
  tree.HitTest(leafSlot, &flags);
  EXPECT_NE(flags, TVHT_ONITEMBUTTON);
  // Outside the items.
  RECT client;
  tree.GetClientRect(&client);
  // A point inside the client area but below the last row returns no item and TVHT_NOWHERE. A
  // negative x gives TVHT_TOLEFT, and a point past the client bottom gives TVHT_BELOW.
  EXPECT_EQ(tree.HitTest(POINT{5, client.bottom - 2}, &flags), nullptr);
  EXPECT_EQ(flags, TVHT_NOWHERE);
  tree.HitTest(POINT{-1, 5}, &flags);
  EXPECT_EQ(flags, TVHT_TOLEFT);
  tree.HitTest(POINT{5, client.bottom + 3}, &flags);
  EXPECT_EQ(flags, TVHT_BELOW);
}

TEST_F(TreeInputTest, LabelClickSendsOneClickToTheFrame) {
  HTREEITEM tables = b["Tables"];
  Click(tree, PointOn(tree, tables, TVHT_ONITEMLABEL));
  ASSERT_EQ(Clicks(), 1);
  // wParam carries the hit part and lParam carries the item handle.
  EXPECT_EQ(frame.msgs[0].wParam, WPARAM(TVHT_ONITEMLABEL));
  EXPECT_EQ(frame.msgs[0].lParam, reinterpret_cast<LPARAM>(tables));
  EXPECT_EQ(tree.GetSelectedItem(), tables);
  // A label click sets the drop highlight as well as the selection.
  EXPECT_EQ(tree.GetDropHilightItem(), tables);
  EXPECT_TRUE(tree.GetItemState(tables, TVIS_SELECTED) & TVIS_SELECTED);
  EXPECT_TRUE(tree.GetCheck(tables));  // a label click leaves the check alone
}

TEST_F(TreeInputTest, ClicksOffTheLabelSendNothing) {
  HTREEITEM tables = b["Tables"], queries = b["QUERIES"];
  // Check box: toggles and selects.
  Click(tree, PointOn(tree, queries, TVHT_ONITEMSTATEICON));
  // Unchecking the folder carries down to its child q1.
  EXPECT_FALSE(tree.GetCheck(queries));
  EXPECT_FALSE(tree.GetCheck(b["q1"]));
  EXPECT_EQ(tree.GetSelectedItem(), queries);
  // Image: selects, check unchanged.
  Click(tree, PointOn(tree, tables, TVHT_ONITEMICON));
  EXPECT_EQ(tree.GetSelectedItem(), tables);
  EXPECT_TRUE(tree.GetCheck(tables));
  // Expand button: expands; the record's expanded state is not updated by it.
  Click(tree, PointOn(tree, tables, TVHT_ONITEMBUTTON));
  EXPECT_TRUE(Expanded(tables));
  // The record does not follow this expansion, which is why the arrow-key test treats a
  // button-expanded folder differently.
  EXPECT_FALSE(RecordExpanded(tables));
  // Right of the label.
  Click(tree, PointOn(tree, b["t1"], TVHT_ONITEMRIGHT));
  EXPECT_TRUE(tree.GetCheck(b["t1"]));
  // None of the four clicks reaches the frame, and none sends the expanded notification to the
  // pane.
  EXPECT_EQ(Clicks(), 0);
  EXPECT_EQ(pane.Count(WM_OBJECTTREE_ITEM_EXPANDED), 0);
}

TEST_F(TreeInputTest, DoubleClickOnFolderLabelClicksOnceAndToggles) {
  HTREEITEM tables = b["Tables"];
  DoubleClick(tree, PointOn(tree, tables, TVHT_ONITEMLABEL));
  // The double click gives one frame click and also toggles the folder, and both the control and
  // the record follow the toggle.
  EXPECT_EQ(Clicks(), 1);
  EXPECT_TRUE(Expanded(tables));
  EXPECT_TRUE(RecordExpanded(tables));
  ASSERT_EQ(pane.Count(WM_OBJECTTREE_ITEM_EXPANDED), 1);
  int dblclk = 0;
  for (const auto& m : pane.msgs) dblclk += m.msg == WM_NOTIFY && m.notifyCode == NM_DBLCLK;
  EXPECT_EQ(dblclk, 1);  // the parent sees the double click too
  DoubleClick(tree, PointOn(tree, tables, TVHT_ONITEMLABEL));
  // A second double click collapses both again.
  EXPECT_FALSE(Expanded(tables));
  EXPECT_FALSE(RecordExpanded(tables));
}

TEST_F(TreeInputTest, ReadOnlyChecksRefuseTheUserButNotTheProgram) {
  tree.SetChecksReadOnly(TRUE);
  HTREEITEM q1 = b["q1"], queries = b["QUERIES"];
  tree.Expand(queries, TVE_EXPAND);
  Click(tree, PointOn(tree, q1, TVHT_ONITEMSTATEICON));
  // Both the check-box click and the space key are refused.
  EXPECT_TRUE(tree.GetCheck(q1));
  tree.SelectItem(q1);
  Key(tree, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_TRUE(tree.GetCheck(q1));
  // A SetCheck call from the program still applies. Since q1 is the folder's only child, the
  // folder shows unchecked.
  tree.SetCheck(q1, FALSE);
  EXPECT_FALSE(tree.GetCheck(q1));
  EXPECT_EQ(tree.GetStateImage(queries), kStateUnchecked);
}

TEST_F(TreeInputTest, SpaceTogglesTheSelectedItem) {
  HTREEITEM queries = b["QUERIES"];
  Key(tree, Qt::Key_Space, Qt::NoModifier, " ");  // nothing selected: consumed, nothing changes
  EXPECT_TRUE(tree.GetCheck(queries));
  tree.SelectItem(queries);
  Key(tree, Qt::Key_Space, Qt::NoModifier, " ");
  // Unchecking the folder carries down to q1, and pressing space again restores both, so the
  // folder shows fully checked.
  EXPECT_FALSE(tree.GetCheck(queries));
  EXPECT_FALSE(tree.GetCheck(b["q1"]));
  Key(tree, Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_TRUE(tree.GetCheck(queries));
  EXPECT_EQ(tree.GetStateImage(queries), kStateChecked);
}

TEST_F(TreeInputTest, KeypadKeysExpandAndCollapse) {
  HTREEITEM tables = b["Tables"];
  tree.SelectItem(tables);
  // The keypad modifier marks the numpad keys, and these update the record as well as the control.
  Key(tree, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_TRUE(Expanded(tables));
  EXPECT_TRUE(RecordExpanded(tables));
  Key(tree, Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_FALSE(Expanded(tables));
  EXPECT_FALSE(RecordExpanded(tables));
  // Only the selected branch opens; the QUERIES folder stays collapsed and the selection stays on
  // Tables.
  Key(tree, Qt::Key_Asterisk, Qt::KeypadModifier);  // the whole branch
  EXPECT_TRUE(Expanded(tables));
  EXPECT_TRUE(Expanded(b["t2"]));
  EXPECT_TRUE(Expanded(b["INDEXES"]));
  EXPECT_TRUE(RecordExpanded(b["INDEXES"]));
  EXPECT_FALSE(Expanded(b["QUERIES"]));
  EXPECT_EQ(tree.GetSelectedItem(), tables);
}

TEST_F(TreeInputTest, RightAndLeftArrowsFollowTheRecordsExpandedState) {
  HTREEITEM tables = b["Tables"];
  tree.SelectItem(tables);
  Key(tree, Qt::Key_Right);  // expands, keeps the selection
  EXPECT_TRUE(Expanded(tables));
  EXPECT_EQ(tree.GetSelectedItem(), tables);
  Key(tree, Qt::Key_Right);  // moves to the first child
  EXPECT_EQ(tree.GetSelectedItem(), b["t1"]);
  tree.SelectItem(tables);
  // Left collapses the expanded item and keeps the selection on it.
  Key(tree, Qt::Key_Left);
  EXPECT_FALSE(Expanded(tables));
  EXPECT_EQ(tree.GetSelectedItem(), tables);

  // Expanded with its button: the record still says collapsed, so the first
  // Right only confirms the expansion and the second moves to the child.
  HTREEITEM queries = b["QUERIES"];
  Click(tree, PointOn(tree, queries, TVHT_ONITEMBUTTON));
  ASSERT_TRUE(Expanded(queries));
  tree.SelectItem(queries);
  Key(tree, Qt::Key_Right);
  EXPECT_EQ(tree.GetSelectedItem(), queries);
  EXPECT_TRUE(RecordExpanded(queries));
  Key(tree, Qt::Key_Right);
  EXPECT_EQ(tree.GetSelectedItem(), b["q1"]);
}

TEST_F(TreeInputTest, UpAndDownSkipItemsWithoutRecords) {
  HTREEITEM tables = b["Tables"];
  tree.Expand(tables, TVE_EXPAND);
  // The base-class insert adds an item with no record, placed right after t1.
  HTREEITEM bare = static_cast<CTreeCtrl&>(tree).InsertItem(u"bare", tables, b["t1"]);
  ASSERT_NE(bare, nullptr);
  tree.SelectItem(b["t1"]);
  // Down from t1 passes over the bare item to t2, and Up passes back over it to t1.
  Key(tree, Qt::Key_Down);
  EXPECT_EQ(tree.GetSelectedItem(), b["t2"]);
  Key(tree, Qt::Key_Up);
  EXPECT_EQ(tree.GetSelectedItem(), b["t1"]);
  Key(tree, Qt::Key_Up);
  // A further Up reaches the folder.
  EXPECT_EQ(tree.GetSelectedItem(), tables);
}

TEST_F(TreeInputTest, DisabledTreeIgnoresInput) {
  HTREEITEM queries = b["QUERIES"];
  tree.EnableWindow(FALSE);
  Click(tree, PointOn(tree, queries, TVHT_ONITEMLABEL));
  Click(tree, PointOn(tree, queries, TVHT_ONITEMSTATEICON));
  // While disabled, neither the label click nor the check-box click has any effect.
  EXPECT_EQ(Clicks(), 0);
  EXPECT_TRUE(tree.GetCheck(queries));
  tree.EnableWindow(TRUE);
  Click(tree, PointOn(tree, queries, TVHT_ONITEMLABEL));
  // Once enabled again, a label click reaches the frame as before.
  EXPECT_EQ(Clicks(), 1);
}

TEST_F(TreeInputTest, RightClickGoesToTheMainWindow) {
  RecordingPane mainWnd;
  CWidgetWnd* oldMain = AfxGetMainWnd();
  // A recording pane takes the place of the main window so that its messages can be counted. The
  // old main window is put back at the end.
  AfxSetMainWnd(&mainWnd);
  HTREEITEM q = b["QUERIES"];
  Click(tree, PointOn(tree, q, TVHT_ONITEMLABEL), Qt::RightButton);
  RECT client;
  tree.GetClientRect(&client);
  // A right click on empty space is still reported, with TVHT_NOWHERE and no item.
  Click(tree, POINT{5, client.bottom - 2}, Qt::RightButton);  // empty space below the items
  ASSERT_EQ(mainWnd.Count(WM_TREEITEM_RCLICK), 2);
  std::vector<RecordedMsg> r;
  for (const auto& m : mainWnd.msgs)
    if (m.msg == WM_TREEITEM_RCLICK) r.push_back(m);
  EXPECT_EQ(r[0].wParam, WPARAM(TVHT_ONITEMLABEL));
  EXPECT_EQ(r[0].lParam, reinterpret_cast<LPARAM>(q));
  EXPECT_EQ(r[1].wParam, WPARAM(TVHT_NOWHERE));
  EXPECT_EQ(r[1].lParam, 0);
  EXPECT_EQ(tree.GetDropHilightItem(), nullptr);  // drop highlight removed, selection stays
  EXPECT_EQ(tree.GetSelectedItem(), q);
  // Right clicks never count as frame clicks.
  EXPECT_EQ(Clicks(), 0);
  // An empty tree sends nothing.
  tree.DeleteAllItems();
  Click(tree, POINT{5, 5}, Qt::RightButton);
  // With no items the count stays at 2.
  EXPECT_EQ(mainWnd.Count(WM_TREEITEM_RCLICK), 2);
  AfxSetMainWnd(oldMain);
}

}  // namespace
