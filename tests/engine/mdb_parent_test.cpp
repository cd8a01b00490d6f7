/*
 * Checks both engine generations through their shared base: page size, a page buffer present after
 * construction, buffer freeing, a failed open, and the starting index and definition state.
 */
#include <gtest/gtest.h>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"

TEST(MdbParent, EnginesAndBuffers) {
  Mdb3_Info e3;
  Mdb_Info e4;
  MdbParent* engines[] = {&e3, &e4};
  int sizes[] = {2048, 4096};
  for (int i = 0; i < 2; ++i) {
    MdbParent* e = engines[i];
    EXPECT_EQ(e->PageSize(), sizes[i]);
    ASSERT_NE(e->m_pPageBuf, nullptr);
    // Freeing null reports false, while a buffer from MdbAlloc reports true.
    EXPECT_FALSE(e->FreeBuffer(nullptr));
    EXPECT_TRUE(e->FreeBuffer(MdbAlloc(16)));
    EXPECT_FALSE(e->OpenDatabaseFile(u"/nonexistent/file.mdb"));
    EXPECT_EQ(e->m_bLoadIndexes, 0);
    EXPECT_EQ(e->m_pTdefArray, nullptr);
  }
}
