// The platform tree-view control on its own: item order and walks, handles,
// expansion answers, selection notifications, item rectangles and the
// custom-draw stages its parent sees.
#include "tests/app/tree_test_util.h"

namespace {

// Creates a plain tree control inside a RecordingPane. The pane records each message it receives
// in msgs and answers notifications through onNotify when that is set.
class TreeCtrlTest : public ::testing::Test {
protected:
  void SetUp() override {
    pane.GetWidget()->show();
    // The lines-at-root style matters later: it gives the root level its own indent slot, which
    // the label-rectangle test counts.
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, RECT{0, 0, 200, 300},
                            &pane, 77));
  }
  // Walks from the first child through its siblings and returns their texts in display order.
  std::vector<CString> Children(HTREEITEM parent) {
    std::vector<CString> names;
    for (HTREEITEM h = tree.GetChildItem(parent); h; h = tree.GetNextSiblingItem(h)) names.push_back(tree.GetItemText(h));
    return names;
  }
  RecordingPane pane;
  CTreeCtrl tree;
};

TEST_F(TreeCtrlTest, InsertPositionsAndWalks) {
  HTREEITEM root = tree.InsertItem(u"root");
  HTREEITEM b = tree.InsertItem(u"b", root, TVI_LAST);
  tree.InsertItem(u"a", root, TVI_FIRST);
  tree.InsertItem(u"c", root, b);        // after b
  tree.InsertItem(u"Ab", root, TVI_SORT);  // case-insensitive order among the sorted run
  HTREEITEM stranger = tree.InsertItem(u"x");
  tree.InsertItem(u"d", root, stranger);  // not a sibling: last
  // Traced: a and b come from the first two inserts, c goes after b, Ab sorts between a and b
  // ignoring case, and d goes to the end. That makes five children, and seven items once root and
  // x are counted.
  EXPECT_EQ(Children(root), (std::vector<CString>{u"a", u"Ab", u"b", u"c", u"d"}));
  EXPECT_EQ(tree.GetCount(), 7u);
  EXPECT_EQ(tree.GetRootItem(), root);
  EXPECT_EQ(tree.GetNextSiblingItem(root), stranger);
  EXPECT_EQ(tree.GetPrevSiblingItem(stranger), root);
  EXPECT_EQ(tree.GetParentItem(b), root);
  EXPECT_EQ(tree.GetParentItem(root), nullptr);
  EXPECT_TRUE(tree.ItemHasChildren(root));
  EXPECT_FALSE(tree.ItemHasChildren(b));
  EXPECT_TRUE(tree.SetItemData(b, 0xBEEF));
  EXPECT_EQ(tree.GetItemData(b), DWORD_PTR(0xBEEF));
  // Visible walk: the collapsed root hides its children.
  EXPECT_EQ(tree.GetNextVisibleItem(root), stranger);
  // Once root is expanded, its first child follows it. The last visible item is still x, which
  // comes after root's whole branch.
  tree.Expand(root, TVE_EXPAND);
  EXPECT_EQ(tree.GetNextVisibleItem(root), tree.GetChildItem(root));
  EXPECT_EQ(tree.GetLastVisibleItem(), stranger);
  // A foreign parent is refused.
  EXPECT_EQ(tree.InsertItem(u"bad", reinterpret_cast<HTREEITEM>(std::intptr_t(0x12345670))), nullptr);
  // Deleting a branch frees its handles.
  EXPECT_TRUE(tree.DeleteItem(root));
  EXPECT_FALSE(tree.ItemExists(b));
  // Only x remains. The freed handle for b can't be deleted a second time.
  EXPECT_EQ(tree.GetCount(), 1u);
  EXPECT_FALSE(tree.DeleteItem(b));
}

TEST_F(TreeCtrlTest, ExpandAnswersAndItemRectangles) {
  HTREEITEM root = tree.InsertItem(u"root");
  HTREEITEM leaf = tree.InsertItem(u"leaf", root);
  RECT r;
  EXPECT_FALSE(tree.GetItemRect(leaf, &r, FALSE));  // hidden in the collapsed branch
  EXPECT_FALSE(tree.Expand(leaf, TVE_EXPAND));      // no children
  EXPECT_FALSE(tree.Expand(root, TVE_COLLAPSE));    // not expanded
  EXPECT_TRUE(tree.Expand(root, TVE_EXPAND));
  // Expanding an already expanded item still answers TRUE, unlike the collapse of an item that is
  // not expanded.
  EXPECT_TRUE(tree.Expand(root, TVE_EXPAND));
  ASSERT_TRUE(tree.GetItemRect(leaf, &r, FALSE));
  RECT rootRow, label;
  tree.GetItemRect(root, &rootRow, FALSE);
  int h = tree.GetItemHeight();
  // Rows are stacked by the item height: the root fills 0..h and the leaf fills h..2h. With FALSE
  // the rectangle spans the full client width.
  EXPECT_EQ(rootRow.top, 0);
  EXPECT_EQ(r.top, h);
  EXPECT_EQ(r.bottom, 2 * h);
  RECT client;
  tree.GetClientRect(&client);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, client.right);
  ASSERT_TRUE(tree.GetItemRect(leaf, &label, TRUE));
  EXPECT_EQ(label.left, 2 * int(tree.GetIndent()));  // lines at root: one slot per level and the root slot
  EXPECT_GT(label.right, label.left);
  // Collapsing the parent of the selection selects the parent.
  tree.SelectItem(leaf);
  // The toggle collapses root, which hides the selected leaf, so the selection moves up to root.
  EXPECT_TRUE(tree.Expand(root, TVE_TOGGLE));
  EXPECT_EQ(tree.GetSelectedItem(), root);
}

TEST_F(TreeCtrlTest, SelectionNotifiesTheParentWhichMayRefuse) {
  HTREEITEM a = tree.InsertItem(u"a");
  HTREEITEM b = tree.InsertItem(u"b");
  EXPECT_TRUE(tree.SelectItem(a));
  std::vector<UINT> codes;
  for (const auto& m : pane.msgs)
    if (m.msg == WM_NOTIFY) codes.push_back(m.notifyCode);
  // Only the two notifications are recorded, which shows that SelectItem sends the changing one
  // before the changed one.
  EXPECT_EQ(codes, (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
  EXPECT_TRUE(tree.GetItemState(a, TVIS_SELECTED));
  // A nonzero answer to the changing notification cancels the move, so SelectItem returns FALSE
  // and a stays selected.
  pane.onNotify = [](NMHDR* hdr) -> LRESULT { return hdr->code == TVN_SELCHANGINGW ? 1 : 0; };
  EXPECT_FALSE(tree.SelectItem(b));
  EXPECT_EQ(tree.GetSelectedItem(), a);
  pane.onNotify = nullptr;
  // The drop highlight is kept apart from the selection, and passing nullptr clears it.
  EXPECT_TRUE(tree.SelectDropTarget(b));
  EXPECT_EQ(tree.GetDropHilightItem(), b);
  EXPECT_TRUE(tree.GetItemState(b, TVIS_DROPHILITED));
  EXPECT_TRUE(tree.SelectDropTarget(nullptr));
  EXPECT_FALSE(tree.GetItemState(b, TVIS_DROPHILITED));
}

TEST_F(TreeCtrlTest, CustomDrawStagesInOrder) {
  tree.InsertItem(u"a");
  tree.InsertItem(u"b");
  // This answer asks for a post-paint stage after each item.
  LRESULT itemAnswer = CDRF_NOTIFYPOSTPAINT;
  pane.onNotify = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code != NM_CUSTOMDRAW) return 0;
    auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(hdr);
    EXPECT_NE(cd->nmcd.hdc, nullptr);
    // Without CDRF_NOTIFYITEMDRAW no item stages would be sent, and CDRF_NOTIFYPOSTPAINT adds the
    // final stage.
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
      RECT row;
      // dwItemSpec carries the item handle, and the drawn rectangle's top must match that item's
      // row.
      EXPECT_TRUE(tree.GetItemRect(reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec), &row, FALSE));
      EXPECT_EQ(row.top, cd->nmcd.rc.top);
      return itemAnswer;
    }
    return 0;
  };
  // Grabbing the client widget paints it, and painting produces the notifications.
  ClientOf(tree)->grab();
  std::vector<DWORD> stages;
  for (const auto& m : pane.msgs)
    if (m.msg == WM_NOTIFY && m.notifyCode == NM_CUSTOMDRAW) stages.push_back(m.drawStage);
  // Traced: one pre-paint, then a pre-paint and a post-paint for each of the two items, then one
  // post-paint, which makes six stages.
  EXPECT_EQ(stages, (std::vector<DWORD>{CDDS_PREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPOSTPAINT, CDDS_ITEMPREPAINT,
                                        CDDS_ITEMPOSTPAINT, CDDS_POSTPAINT}));
}

TEST_F(TreeCtrlTest, StateImageBitsChooseTheStateImage) {
  HTREEITEM a = tree.InsertItem(TVIF_TEXT | TVIF_STATE, u"a", 0, 0, INDEXTOSTATEIMAGEMASK(3), TVIS_STATEIMAGEMASK, 0,
                                TVI_ROOT, TVI_LAST);
  // INDEXTOSTATEIMAGEMASK stores 3 in the state-image bits, and STATEIMAGEINDEX reads it back.
  EXPECT_EQ(STATEIMAGEINDEX(tree.GetItemState(a, TVIS_STATEIMAGEMASK)), 3u);
  // No state image list: no state-image area to hit.
  RECT label;
  // The label is measured while no state list is set, as the baseline.
  tree.GetItemRect(a, &label, TRUE);
  CImageList states;
  // The 64×16 red bitmap is split into four 16×16 images, with magenta as the colour key.
  states.Create(16, 16, ILC_COLOR32, 4, 1);
  QPixmap pm(64, 16);
  pm.fill(Qt::red);
  CBitmap bmp;
  bmp.Image() = pm.toImage();
  states.Add(&bmp, RGB(255, 0, 255));
  tree.SetImageList(&states, TVSIL_STATE);
  RECT withState;
  tree.GetItemRect(a, &withState, TRUE);
  // With a state list set, the label moves right by one image width, which is 16.
  EXPECT_EQ(withState.left, label.left + 16);
  POINT box = PointOn(tree, a, TVHT_ONITEMSTATEICON);
  EXPECT_LT(box.x, withState.left);
  // Index 0 shows no state image and takes no room.
  tree.SetItemState(a, 0, TVIS_STATEIMAGEMASK);
  tree.GetItemRect(a, &withState, TRUE);
  EXPECT_EQ(withState.left, label.left);
  // The list is detached before the local image list is destroyed at the end of the test.
  tree.SetImageList(nullptr, TVSIL_STATE);
}

TEST(ObjectTreeCreation, ParentWidgetGoingFirstDestroysTheWindow) {
  RecordingPane pane;
  CObjectTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD, RECT{0, 0, 100, 100}, &pane, 5));
  tree.Initialize(TRUE, TRUE);
  HTREEITEM h = tree.InsertItem(u"t", 0, 0);
  pane.DestroyWindow();  // deletes the tree's widget with its own
  // Once the widget is gone, each call gives an empty answer: no records, refused inserts, checks
  // that are not kept, no rectangle and no hit.
  EXPECT_EQ(tree.GetWidget(), nullptr);
  EXPECT_EQ(tree.GetRecordCount(), 0);
  EXPECT_EQ(tree.InsertItem(u"u", 0, 0), nullptr);
  tree.SetCheck(h, TRUE);
  EXPECT_FALSE(tree.GetCheck(h));
  RECT r;
  EXPECT_FALSE(tree.GetItemRect(h, &r, FALSE));
  EXPECT_EQ(tree.HitTest(POINT{1, 1}), nullptr);
}

TEST(ObjectTreeCreation, CheckBoxStyleBecomesOwnCheckBoxes) {
  RecordingPane pane;
  CObjectTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | TVS_CHECKBOXES | TVS_HASBUTTONS, RECT{0, 0, 100, 100}, &pane, 5));
  // Create removes TVS_CHECKBOXES and adds the no-tooltip and no-drag styles.
  DWORD style = tree.GetStyle();
  EXPECT_FALSE(style & TVS_CHECKBOXES);  // the control never draws or toggles boxes itself
  EXPECT_TRUE(style & TVS_NOTOOLTIPS);
  EXPECT_TRUE(style & TVS_DISABLEDRAGDROP);
  // The state image list is the control's own check-box list, which holds 17 images.
  EXPECT_EQ(tree.GetImageList(TVSIL_STATE), tree.GetCheckBoxImages());
  EXPECT_EQ(tree.GetCheckBoxImages()->GetImageCount(), 17);
  HTREEITEM h = tree.InsertItem(u"t", 0, 0);
  tree.SetCheck(h, TRUE);
  EXPECT_TRUE(tree.GetCheck(h));
}

}  // namespace
