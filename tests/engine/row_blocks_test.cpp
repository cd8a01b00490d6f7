// The blocks split rows come from: reused once handed back, bounded however
// many rows a walk splits, and foreign buffers still freed by FreeBuffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "tests/engine/page_test_util.h"

#if defined(__SANITIZE_ADDRESS__)
#define ROW_BLOCKS_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROW_BLOCKS_TEST_ASAN 1
#endif
#endif

TEST(RowBlocks, SizesReuseAndForeignPointers) {
  RowBlocks pool;
  // 1 .. 1024 bytes come from the pool, each block writable as far as asked;
  // 0 and larger sizes do not.
  EXPECT_EQ(pool.Get(0), nullptr);
  EXPECT_EQ(pool.Get(RowBlocks::kLargest + 1), nullptr);
  std::vector<void*> blocks;
  for (std::size_t bytes : {1, 2, 8, 31, 32, 33, 96, 128, 129, 500, 1023, 1024}) {
    void* p = pool.Get(bytes);
    ASSERT_NE(p, nullptr) << bytes;
    std::memset(p, 0xA5, bytes);
    blocks.push_back(p);
  }
  EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());  // all distinct
  EXPECT_EQ(pool.BlocksInUse(), blocks.size());
  // A buffer of the C heap is not the pool's.
  void* foreign = std::malloc(40);
  EXPECT_FALSE(pool.Put(foreign));
  std::free(foreign);
  for (void* p : blocks) EXPECT_TRUE(pool.Put(p));
  EXPECT_EQ(pool.BlocksInUse(), 0u);
  // A block handed back is handed out again for a size of its class.
  void* a = pool.Get(20);
  ASSERT_TRUE(pool.Put(a));
  EXPECT_EQ(pool.Get(30), a);
  ASSERT_TRUE(pool.Put(a));
}

// However many rows a walk splits (and hands back), the pool keeps a few
// slabs: the memory per row stays constant. FreeBuffer still frees buffers
// that did not come from the pool.
TEST(RowBlocks, WalkKeepsAFewSlabs) {
  auto e = pagetest::OpenEngine(pagetest::Corpus("jet4/jackcess-compIndexTestV2000.mdb"));
  e->FreeBuffer(e->ScanPages());
  ASSERT_TRUE(e->LoadTableDef(15));
  const int columns = e->LoadedColumnCount();
  std::size_t rows = 0;
  for (int round = 0; round < 20; ++round) {
    for (std::int64_t n = 1; e->SeekDataPage(15, n); ++n) {
      for (int r = 0; r < int(e->m_nPageRows); ++r) {
        FieldSlot* s = e->CrackRowAt(r);
        ASSERT_NE(s, nullptr);
        ++rows;
        for (int c = 0; c < columns; ++c) e->FormatFieldValue(c, s, e->m_nCurPage, 0);
        e->FreeBuffer(s);
      }
    }
  }
  EXPECT_EQ(rows, 20u * 512u);
  EXPECT_EQ(e->RowBlockPool().BlocksInUse(), 0u);
  EXPECT_LE(e->RowBlockPool().SlabCount(), 3u);  // the slot arrays' class and the values'
  // Held rows: each keeps its blocks (the array and three values) until handed back.
  std::vector<FieldSlot*> held;
  ASSERT_TRUE(e->SeekDataPage(15, 1));
  for (int r = 0; r < int(e->m_nPageRows); ++r) held.push_back(e->CrackRowAt(r));
  EXPECT_EQ(e->RowBlockPool().BlocksInUse(), 4 * held.size());
  for (FieldSlot* s : held) {
    for (int c = 0; c < columns; ++c) e->FreeBuffer(s[c].m_pData);
    e->FreeBuffer(s);
  }
  EXPECT_EQ(e->RowBlockPool().BlocksInUse(), 0u);
  EXPECT_TRUE(e->FreeBuffer(std::malloc(64)));
  EXPECT_TRUE(e->FreeBuffer(MdbAllocZeroed(5000)));
  EXPECT_FALSE(e->FreeBuffer(nullptr));
}

#ifdef ROW_BLOCKS_TEST_ASAN
// Under AddressSanitizer a pooled block is addressable exactly as far as it was
// asked for, and not at all once handed back.
TEST(RowBlocksDeathTest, OutOfBoundsAndUseAfterHandBackAreReported) {
  EXPECT_DEATH(
      {
        RowBlocks pool;
        volatile BYTE* p = static_cast<BYTE*>(pool.Get(6));
        p[6] = 1;
      },
      "use-after-poison|heap-buffer-overflow");
  EXPECT_DEATH(
      {
        RowBlocks pool;
        volatile BYTE* p = static_cast<BYTE*>(pool.Get(6));
        pool.Put(const_cast<BYTE*>(p));
        p[0] = 1;
      },
      "use-after-poison");
}
#endif
