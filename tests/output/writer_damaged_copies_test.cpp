// Save on damaged copies of real files: every table-definition page found is
// written; the writer ends with true and leaves a sound SQLite file.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/output/writer_fakes.h"
#include "tests/tools/dump.h"

namespace {

using Bytes = std::vector<char>;

// Each of four corpus files yields two damaged copies, one cut short and one with pages
// overwritten by noise; each copy is scanned, then saved to its own numbered file.
TEST_F(WriterTest, DamagedCopiesAreSavedWithoutFault) {
  int copyNo = 0;
  for (const char* rel : {"jet3/jackcess-test2V1997.mdb", "jet4/jackcess-test2V2003.mdb",
                          "jet4/jackcess-overflowTestV2003.mdb", "jet4/jackcess-complexDataTestV2010.accdb"}) {
    std::ifstream in(std::string(CORPUS_DIR) + "/" + rel, std::ios::binary);
    Bytes original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(original.size(), 4096u) << rel;
    // Byte 20 being zero selects generation 3 with 2048-byte pages; any other value selects
    // generation 4 with 4096-byte pages.
    const int generation = original[20] == 0 ? 3 : 4;
    const std::size_t pageSize = generation == 3 ? 2048 : 4096;
    // Keeps the first three fifths of the bytes, e.g. 6000 of 10000.
    Bytes cut(original.begin(), original.begin() + std::ptrdiff_t(original.size() * 3 / 5));
    Bytes noisy = original;
    std::uint32_t x = 777;
    // Overwrites pages 2, 5, 8 and so on, each only if it lies whole within the file, keeping its
    // first 8 bytes.
    for (std::size_t p = 2; (p + 1) * pageSize <= noisy.size(); p += 3)
      for (std::size_t i = 8; i < pageSize; ++i) {
        // A fixed seed makes the noise the same on every run.
        x = x * 1103515245u + 12345u;
        noisy[p * pageSize + i] = char(x >> 16);
      }
    for (const Bytes* copy : {&cut, &noisy}) {
      SCOPED_TRACE(std::string(rel) + (copy == &cut ? " cut" : " noisy"));
      const std::string path = m_dir + "/copy.mdb";
      std::ofstream(path, std::ios::binary | std::ios::trunc).write(copy->data(), std::streamsize(copy->size()));
      std::string error;
      // A fresh host per copy, so the tree states checked below come from this save alone.
      m_host = FakeHost();
      m_host.m_version = BYTE(generation);
      auto e = mdbdump::OpenEngine(path, generation, &m_host, &error);
      ASSERT_TRUE(e) << error;
      e->m_hNotifyWnd = m_wnd;
      e->m_bLoadIndexes = 1;
      // A null list leaves the table list empty; it is released with FreeBuffer either way.
      int* list = e->ScanPages();
      std::vector<TableEntry> tables;
      for (int i = 0; list && i < e->m_nTdefCount; ++i) tables.push_back({list[i], CString("T" + std::to_string(i))});
      e->FreeBuffer(list);
      m_host.m_tables = tables;
      m_host.m_relations = {{u"RELATION : R ||TABLES : T1->T0 ||FIELDS : Id->Id \n", 0}};
      const std::string out = "saved" + std::to_string(++copyNo) + ".mdb";
      ASSERT_TRUE(e->WriteDatabase(Job(out, tables)));
      EXPECT_EQ(ReadDb(m_dir + "/" + out, "PRAGMA integrity_check"), (Rows{{"ok"}}));
      // The tree is disabled once during the save and enabled once at its end.
      EXPECT_EQ(m_host.m_treeStates, (std::vector<bool>{false, true}));
    }
  }
}

}  // namespace
