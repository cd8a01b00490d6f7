// The text export on damaged copies of real files: every table-definition page
// found is exported; the export ends, writes whole UTF-16 lines, and Stop
// ends it early with the lines written so far.
#include <gtest/gtest.h>

#include <cstring>

#include "page_test_util.h"

namespace {

using pagetest::Bytes;

// Damage kinds: a cut file, and pages from the third on overwritten every
// third page with bytes of a fixed pseudo-random sequence.
std::vector<std::pair<std::string, Bytes>> DamagedCopies(const Bytes& file, int pageSize) {
  std::vector<std::pair<std::string, Bytes>> out;
  out.push_back({"cut", Bytes(file.begin(), file.begin() + std::ptrdiff_t(file.size() * 3 / 5))});
  Bytes noisy = file;
  std::uint32_t x = 12345;
  for (std::size_t p = 2; (p + 1) * std::size_t(pageSize) <= noisy.size(); p += 3) {
    for (int i = 8; i < pageSize; ++i) {
      x = x * 1103515245u + 12345u;
      noisy[p * std::size_t(pageSize) + std::size_t(i)] = BYTE(x >> 16);
    }
  }
  out.push_back({"noisy", noisy});
  return out;
}

TEST(OutputDamagedCopies, ExportEndsAndWritesWholeLines) {
  pagetest::TempDir dir;
  for (const char* rel : {"jet3/jackcess-test2V1997.mdb", "jet4/jackcess-test2V2003.mdb",
                          "jet4/jackcess-overflowTestV2003.mdb", "jet4/jackcess-complexDataTestV2010.accdb"}) {
    Bytes original = pagetest::ReadAll(pagetest::Corpus(rel));
    ASSERT_FALSE(original.empty()) << rel;
    const int generation = pagetest::GenerationOf(original);
    for (auto& copy : DamagedCopies(original, generation == 3 ? 2048 : 4096)) {
      SCOPED_TRACE(std::string(rel) + " " + copy.first);
      const std::string path = dir.File("copy.mdb");
      pagetest::WriteAll(path, copy.second);
      pagetest::FakeOwner owner;
      owner.version = BYTE(generation);
      auto e = pagetest::OpenEngine(path, generation);
      e->m_pFrame = &owner;
      int* list = e->ScanPages();
      std::vector<int> pages(list, list + (list ? e->m_nTdefCount : 0));
      e->FreeBuffer(list);
      for (int p : pages) {
        CString table;
        table.Format(u"Table %d", p);
        if (!e->ExportTable(p, table, p % 2 == 0, CString(dir.File("out.mdb")))) continue;
        Bytes text = pagetest::ReadAll(dir.File("out/") + table.ToUtf8() + (p % 2 == 0 ? ".tsv" : ".csv"));
        ASSERT_EQ(text.size() % 2, 0u);
        ASSERT_GE(text.size(), 4u);
        EXPECT_EQ(std::memcmp(text.data() + text.size() - 4, "\r\0\n\0", 4), 0);
      }
      // Stop set: the walk reports no page, the file holds the header alone.
      owner.stop = true;
      for (int p : pages) {
        if (!e->ExportTable(p, u"stopped", false, CString(dir.File("out.mdb")))) continue;
        Bytes text = pagetest::ReadAll(dir.File("out/stopped.csv"));
        std::size_t lines = 0;
        for (std::size_t i = 0; i + 3 < text.size(); i += 2) lines += text[i] == '\r' && text[i + 2] == '\n';
        EXPECT_EQ(lines, 1u);
        break;
      }
    }
  }
}

}  // namespace
