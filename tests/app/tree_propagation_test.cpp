// Checks that propagate down and are derived up, through program calls and
// through clicks on the check boxes.
#include "tests/app/tree_test_util.h"

namespace {

// One scripted action of a propagation case. parent is read only by kInsert.
struct Step {
  enum Kind { kCheck, kUncheck, kClickBox, kInsert } kind;
  std::string name;
  std::string parent;  // kInsert only
};

struct PropagationCase {
  const char* title;
  const char* tree;
  std::vector<Step> steps;
  // Same "name=cell" format, in insertion order, as TreeBuilder::Cells produces.
  const char* cells;  // every item's state-image cell afterwards
};

class PropagationTest : public TreeTest, public ::testing::WithParamInterface<PropagationCase> {};

TEST_P(PropagationTest, CellsAndChecksOfEveryItem) {
  const PropagationCase& c = GetParam();
  TreeBuilder b(tree);
  b.Build(c.tree);
  // The first item is expanded, or nullptr is passed when the description is empty. Then every
  // item is expanded, so each row has a rectangle for the box clicks.
  tree.Expand(b.order.empty() ? nullptr : b[b.order[0]], TVE_EXPAND);
  for (const auto& name : b.order) tree.Expand(b[name], TVE_EXPAND);
  for (const Step& s : c.steps) {
    switch (s.kind) {
      case Step::kCheck: tree.SetCheck(b[s.name], TRUE); break;
      case Step::kUncheck: tree.SetCheck(b[s.name], FALSE); break;
      // Unlike SetCheck, this goes through the mouse path, which is the one the hot cells come
      // from.
      case Step::kClickBox: Click(tree, PointOn(tree, b[s.name], TVHT_ONITEMSTATEICON)); break;
      // Inserting through the builder records the new name, so Cells lists it at the end.
      case Step::kInsert: b.Add(s.name, b[s.parent]); break;
    }
  }
  EXPECT_EQ(b.Cells(), c.cells) << c.title;
  // The check agrees with the cell (2 and its hot variant 10 are checked), and
  // GetStateImage is the cell without the hot variant.
  for (const auto& name : b.order) {
    HTREEITEM h = b[name];
    // The cell is bits 12–15 of the item state.
    UINT cell = STATEIMAGEINDEX(tree.GetItemState(h, TVIS_STATEIMAGEMASK));
    // The cell must agree with GetCheck. For example, 10 & 3 is 2, so it is checked, while 9 & 3
    // is 1 and 3 & 3 is 3, so neither is checked.
    EXPECT_EQ(tree.GetCheck(h), BOOL((cell & 3) == 2)) << c.title << " " << name;
    // & 7 drops the hot bit 8, so 10 gives 2 and 9 gives 1.
    EXPECT_EQ(UINT(tree.GetStateImage(h)), cell & 7) << c.title << " " << name;
  }
}

const Step Check(const char* n) { return Step{Step::kCheck, n, ""}; }
const Step Uncheck(const char* n) { return Step{Step::kUncheck, n, ""}; }
const Step ClickBox(const char* n) { return Step{Step::kClickBox, n, ""}; }
const Step Insert(const char* n, const char* parent) { return Step{Step::kInsert, n, parent}; }

// In the expected cells, 1 is unchecked, 2 checked and 3 partly checked, while 9 and 10 are the
// hot unchecked and checked cells left by a box click. For example, in "check a leaf" one of
// Tables' three children is checked, so Tables shows 3. Checking t1 and then giving it an
// unchecked INDEXES child turns t1 back to 1, because its only child is unchecked.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropagationTest,
    ::testing::Values(
        PropagationCase{"new items are unchecked", "Tables(t1,t2),QUERIES(q1)", {},
                        "Tables=1 t1=1 t2=1 QUERIES=1 q1=1"},
        PropagationCase{"check a leaf", "Tables(t1,t2,t3),QUERIES(q1)", {Check("t1")},
                        "Tables=3 t1=2 t2=1 t3=1 QUERIES=1 q1=1"},
        PropagationCase{"check every leaf", "Tables(t1,t2,t3)", {Check("t1"), Check("t2"), Check("t3")},
                        "Tables=2 t1=2 t2=2 t3=2"},
        PropagationCase{"check a parent", "Tables(t1,t2(i1,i2),t3)", {Check("t2")},
                        "Tables=3 t1=1 t2=2 i1=2 i2=2 t3=1"},
        PropagationCase{"check the root", "A(B(c,d),e)", {Check("A")}, "A=2 B=2 c=2 d=2 e=2"},
        PropagationCase{"uncheck one of several children", "Tables(t1,t2,t3)", {Check("Tables"), Uncheck("t2")},
                        "Tables=3 t1=2 t2=1 t3=2"},
        PropagationCase{"uncheck the last checked child", "Tables(t1,t2)", {Check("t1"), Uncheck("t1")},
                        "Tables=1 t1=1 t2=1"},
        PropagationCase{"deep leaf completes every ancestor", "A(B(C(d,e)),f)", {Check("f"), Check("d"), Check("e")},
                        "A=2 B=2 C=2 d=2 e=2 f=2"},
        PropagationCase{"partly checked item set unchecked changes nothing", "Tables(t1,t2)",
                        {Check("t1"), Uncheck("Tables")}, "Tables=3 t1=2 t2=1"},
        PropagationCase{"new leaf under a checked folder", "Tables(t1,t2)", {Check("Tables"), Insert("t3", "Tables")},
                        "Tables=3 t1=2 t2=2 t3=1"},
        PropagationCase{"checking the folder again checks the new leaf", "Tables(t1,t2)",
                        {Check("Tables"), Insert("t3", "Tables"), Check("Tables")}, "Tables=2 t1=2 t2=2 t3=2"},
        PropagationCase{"checked table gets an INDEXES child", "Tables(t1,t2)",
                        {Check("t1"), Check("t2"), Insert("INDEXES", "t1")}, "Tables=3 t1=1 t2=2 INDEXES=1"},
        PropagationCase{"only table gets an INDEXES child", "Tables(t1)", {Check("t1"), Insert("INDEXES", "t1")},
                        "Tables=1 t1=1 INDEXES=1"},
        PropagationCase{"click a leaf box shows the hot checked cell", "Tables(t1,t2)", {ClickBox("t1")},
                        "Tables=3 t1=10 t2=1"},
        PropagationCase{"click a partly checked box checks the branch", "Tables(t1,t2,t3)",
                        {Check("t2"), ClickBox("Tables")}, "Tables=10 t1=2 t2=2 t3=2"},
        PropagationCase{"click a checked box unchecks the branch", "Tables(t1,t2)",
                        {Check("Tables"), ClickBox("Tables")}, "Tables=9 t1=1 t2=1"},
        PropagationCase{"hot cell lasts until the next recomputation", "Tables(t1,t2)",
                        {ClickBox("t1"), Check("t2")}, "Tables=2 t1=10 t2=2"},
        PropagationCase{"recomputation from above ends the hot cell", "Tables(t1,t2)",
                        {ClickBox("t1"), Uncheck("Tables"), Check("Tables")}, "Tables=2 t1=2 t2=2"}),
    [](const ::testing::TestParamInfo<PropagationCase>& info) {
      std::string s;
      // Test names may contain only letters, digits and underscores, so any other character
      // becomes '_'. For example, "check a leaf" becomes check_a_leaf.
      for (const char* p = info.param.title; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return s;
    });

TEST_F(TreeTest, SetCheckSendsCheckboxMessageAlsoWithoutChange) {
  TreeBuilder b(tree);
  b.Build("Tables(t1,t2)");
  tree.SetCheck(b["t1"], TRUE);
  tree.SetCheck(b["t1"], TRUE);     // same value: message, no propagation
  tree.SetCheck(b["Tables"], FALSE);  // partly checked set unchecked: message only
  // Each of the three calls sends a message, including the repeated one and the unchecking of the
  // partly checked Tables.
  ASSERT_EQ(pane.Count(WM_OBJECTTREE_CHECKBOX_CLICKED), 3);
  std::vector<RecordedMsg> boxes;
  for (const auto& m : pane.msgs)
    if (m.msg == WM_OBJECTTREE_CHECKBOX_CLICKED) boxes.push_back(m);
  EXPECT_EQ(boxes[0].headerItem, b["t1"]);
  EXPECT_EQ(boxes[0].lParam, 1);
  EXPECT_EQ(boxes[2].headerItem, b["Tables"]);
  EXPECT_EQ(boxes[2].lParam, 0);
  EXPECT_EQ(b.Cells(), "Tables=3 t1=2 t2=1");
  OBJECTTREEDATA rec;
  ASSERT_TRUE(tree.GetItemRecordCopy(b["Tables"], &rec));
  // Tables counts its two children, t1 and t2, of which only t1 is checked.
  EXPECT_EQ(rec.nDescendants, 2);
  EXPECT_EQ(rec.nCheckedDescendants, 1);
}

TEST_F(TreeTest, ChecksNeedCheckBoxesAndRecords) {
  TreeBuilder b(tree);
  b.Build("Tables(t1)");
  // A null item is reported as not checked.
  EXPECT_FALSE(tree.GetCheck(nullptr));
  // An item added around InsertItem has no record: no check, no message.
  HTREEITEM bare = static_cast<CTreeCtrl&>(tree).InsertItem(u"bare", b["Tables"]);
  ASSERT_NE(bare, nullptr);
  tree.SetCheck(bare, TRUE);
  EXPECT_FALSE(tree.GetCheck(bare));
  EXPECT_EQ(tree.GetStateImage(bare), 0);
  EXPECT_EQ(pane.Count(WM_OBJECTTREE_CHECKBOX_CLICKED), 0);
  // Without check boxes nothing is checked.
  tree.Initialize(FALSE, FALSE);
  HTREEITEM t = tree.InsertItem(u"t", 0, 0);
  tree.SetCheck(t, TRUE);
  EXPECT_FALSE(tree.GetCheck(t));
  EXPECT_EQ(tree.GetCheckBoxImages()->GetSafeHandle(), nullptr);
}

TEST_F(TreeTest, DeleteAllItemsDropsEveryRecordAndStaleHandles) {
  TreeBuilder b(tree);
  b.Build("Tables(t1,t2),QUERIES(q1)");
  tree.SetCheck(b["Tables"], TRUE);
  // There is one record for each of the five items.
  EXPECT_EQ(tree.GetRecordCount(), 5);
  EXPECT_TRUE(tree.DeleteAllItems());
  EXPECT_EQ(tree.GetRecordCount(), 0);
  EXPECT_EQ(tree.GetCount(), 0u);
  // Old handles are never reused and find nothing.
  HTREEITEM fresh = tree.InsertItem(u"Tables", 0, 0);
  for (const auto& name : b.order) EXPECT_NE(b[name], fresh);
  EXPECT_EQ(tree.GetItemText(b["t1"]), CString());
  EXPECT_FALSE(tree.GetCheck(b["t1"]));
  EXPECT_EQ(tree.GetParentItem(b["t1"]), nullptr);
  // The stale handle adds no record. The single record is the fresh item's.
  tree.SetCheck(b["t1"], TRUE);
  EXPECT_EQ(tree.GetRecordCount(), 1);
  // An empty tree answers the control's result and sends nothing.
  pane.msgs.clear();
  // Repeated calls on an empty tree return TRUE and send neither the expand nor the check-box
  // message.
  EXPECT_TRUE(tree.DeleteAllItems());
  EXPECT_TRUE(tree.DeleteAllItems());
  EXPECT_EQ(pane.Count(WM_OBJECTTREE_ITEM_EXPANDED), 0);
  EXPECT_EQ(pane.Count(WM_OBJECTTREE_CHECKBOX_CLICKED), 0);
}

TEST_F(TreeTest, InsertRefusedByTheControlKeepsNoRecord) {
  HTREEITEM t = tree.InsertItem(u"Tables", 0, 0);
  tree.DeleteAllItems();
  // The parent is gone: the control refuses, no record stays behind.
  EXPECT_EQ(tree.InsertItem(u"orphan", 0, 0, t), nullptr);
  EXPECT_EQ(tree.GetRecordCount(), 0);
}

}  // namespace
