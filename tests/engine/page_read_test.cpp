// Page reading: range checks, the end of the file, RC4 page decoding with the
// two page-key masks, shifted files, and the copy of the page read last.
#include <climits>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "tests/engine/page_test_util.h"

using namespace pagetest;

namespace {

Bytes Rc4(const Bytes& key, Bytes data) {
  MdbParent::Rc4State st;
  MdbParent::Rc4SetKey(st, int(key.size()), key.data());
  MdbParent::Rc4Crypt(st, int(data.size()), data.data());
  return data;
}

Bytes Str(const char* s) { return Bytes(s, s + std::strlen(s)); }

DWORD Le32(const Bytes& b, std::size_t at) {
  return DWORD(b[at]) | DWORD(b[at + 1]) << 8 | DWORD(b[at + 2]) << 16 | DWORD(b[at + 3]) << 24;
}

}  // namespace

TEST(PageRead, Rc4PublishedVectors) {
  struct Case { const char* key; const char* text; Bytes cipher; };
  const Case cases[] = {
      {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
      {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
      {"Secret", "Attack at dawn", {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rc4(Str(c.key), Str(c.text)), c.cipher) << c.key;
    EXPECT_EQ(Rc4(Str(c.key), c.cipher), Str(c.text)) << c.key;
  }
  // The keystream continues across calls.
  MdbParent::Rc4State st;
  Bytes key = Str("Secret"), text = Str("Attack at dawn");
  MdbParent::Rc4SetKey(st, int(key.size()), key.data());
  MdbParent::Rc4Crypt(st, 6, text.data());
  MdbParent::Rc4Crypt(st, int(text.size()) - 6, text.data() + 6);
  EXPECT_EQ(text, cases[2].cipher);
}

// The database key at offset 62 lies in the part of the header that is
// RC4-encoded with the fixed header key; the first mask is the keystream there.
TEST(PageRead, FirstMaskIsTheHeaderKeystreamAtTheKey) {
  Bytes ks = Rc4({0xC7, 0xDA, 0x39, 0x6B}, Bytes(128, 0));
  EXPECT_EQ(Le32(ks, 62 - 24), MdbParent::kPageKeyMask1);
  // Every plain corpus file therefore stores the mask itself as its key.
  for (const char* f : {"jet3/jackcess-testV1997.mdb", "jet4/jackcess-testV2000.mdb", "jet4/jackcess-testV2010.accdb"})
    EXPECT_EQ(Le32(ReadAll(Corpus(f)), 62), MdbParent::kPageKeyMask1) << f;
}

// The two RC4-encoded corpus files: after decoding, the table-definition pages
// have type 2 and the data pages type 1, and nothing else does.
TEST(PageRead, EncodedCorpusFilesDecode) {
  struct Case {
    const char* file;
    std::set<int> tdef;
    std::set<int> data;
  };
  const Case cases[] = {
      {"jet3/jackcessencrypt-db97-enc.mdb", {2, 3, 4, 5, 19, 28, 30, 37},
       // page 31 is stored with a 2 in front by chance; page 14 with a 1
       {1, 6, 7, 8, 10, 12, 18, 20, 21, 22, 23, 24, 25, 26, 29, 31, 33, 35, 38, 39, 41, 42, 43}},
      {"jet4/jackcessencrypt-db-enc.mdb", {2, 3, 4, 5, 15, 22}, {1, 6, 14, 16, 17, 18, 19, 20, 23, 24, 26, 27, 28}},
  };
  for (const Case& c : cases) {
    auto e = OpenEngine(Corpus(c.file));
    ASSERT_GT(e->m_nPageCount, 20u);
    for (int p = 1; p < int(e->m_nPageCount); ++p) {
      ASSERT_TRUE(e->ReadPage(p)) << c.file << " page " << p;
      BYTE type = e->m_pPageBuf[0];
      BYTE want = c.tdef.count(p) ? 2 : c.data.count(p) ? 1 : 0;
      if (want) {
        EXPECT_EQ(type, want) << c.file << " page " << p;
        EXPECT_EQ(e->m_pPageBuf[1], 1) << c.file << " page " << p;
      } else {
        EXPECT_TRUE(type != 1 && type != 2) << c.file << " page " << p;
      }
      if (want == 2 && e->Generation() == 3) {
        EXPECT_EQ(std::memcmp(e->m_pPageBuf + 2, "VC", 2), 0) << p;
      }
    }
    // The user table's first definition page owns data pages.
    ASSERT_TRUE(e->ReadPage(c.tdef.count(37) ? 37 : 22));
    ASSERT_EQ(e->m_pPageBuf[0], 2);
  }
}

TEST(PageRead, DecodingAttemptsReadThePageOnceOrTwice) {
  auto e = OpenEngine(Corpus("jet4/jackcessencrypt-db-enc.mdb"));
  struct Case { int page; std::uint64_t fetches; };
  for (Case c : {Case{2, 1}, Case{6, 1}, Case{7, 2}, Case{29, 2}}) {
    std::uint64_t before = e->m_nPageFetches;
    ASSERT_TRUE(e->ReadPage(c.page));
    EXPECT_EQ(e->m_nPageFetches - before, c.fetches) << "page " << c.page;
  }
}

TEST(PageRead, RefusedPageNumbersLeaveTheBuffer) {
  for (const char* f : {"jet3/jackcess-testV1997.mdb", "jet4/jackcess-testV2000.mdb"}) {
    auto e = OpenEngine(Corpus(f));
    std::memset(e->m_pPageBuf, 0xAB, std::size_t(e->PageSize()));
    Bytes before = Buffer(*e);
    const int count = int(e->m_nPageCount);
    for (int p : {0, -1, -2048, INT_MIN, count + 1, count + 1000, INT_MAX}) {
      EXPECT_FALSE(e->ReadPage(p)) << f << " page " << p;
      EXPECT_EQ(Buffer(*e), before) << f << " page " << p;
    }
    EXPECT_EQ(e->m_nPageFetches, 0u);
  }
}

// Plain files and key 0: pages come back exactly as stored, whatever their type.
TEST(PageRead, PlainPagesAsStored) {
  for (const char* f : {"jet3/jackcess-testV1997.mdb", "jet4/jackcess-testV2000.mdb", "jet4/jackcess-testV2010.accdb"}) {
    Bytes file = ReadAll(Corpus(f));
    for (bool zeroKey : {false, true}) {
      auto e = OpenEngine(Corpus(f));
      if (zeroKey) std::memset(e->m_dbKey, 0, 4);
      const std::size_t s = std::size_t(e->PageSize());
      for (std::size_t p = 1; p < e->m_nPageCount; ++p) {
        ASSERT_TRUE(e->ReadPage(int(p)));
        ASSERT_EQ(Buffer(*e), Bytes(file.begin() + p * s, file.begin() + (p + 1) * s)) << f << " page " << p;
      }
    }
  }
}

// A page stored in the clear inside an encoded file is never decoded.
TEST(PageRead, ClearPageInEncodedFileStaysAsStored) {
  TempDir tmp;
  for (const char* f : {"jet3/jackcessencrypt-db97-enc.mdb", "jet4/jackcessencrypt-db-enc.mdb"}) {
    Bytes file = ReadAll(Corpus(f));
    auto e = OpenEngine(Corpus(f));
    const std::size_t s = std::size_t(e->PageSize());
    ASSERT_TRUE(e->ReadPage(2));
    Bytes clear = Buffer(*e);
    ASSERT_EQ(clear[0], 2);
    std::copy(clear.begin(), clear.end(), file.begin() + 2 * s);
    std::string copy = tmp.File("clear.mdb");
    WriteAll(copy, file);
    auto c = OpenEngine(copy);
    std::uint64_t fetches = c->m_nPageFetches;
    ASSERT_TRUE(c->ReadPage(2));
    EXPECT_EQ(Buffer(*c), clear) << f;
    EXPECT_EQ(c->m_nPageFetches - fetches, 1u);
  }
}

// The page at m_nPageCount: nothing (exact multiple) or the partial tail.
TEST(PageRead, EndOfFile) {
  TempDir tmp;
  struct Case { const char* file; std::size_t extra; };
  for (Case c : {Case{"jet3/jackcess-testV1997.mdb", 0}, Case{"jet3/jackcess-testV1997.mdb", 100},
                 Case{"jet4/jackcess-testV2000.mdb", 0}, Case{"jet4/jackcess-testV2000.mdb", 100}}) {
    Bytes file = ReadAll(Corpus(c.file));
    for (std::size_t i = 0; i < c.extra; ++i) file.push_back(BYTE(0x40 + i % 50));
    std::string copy = tmp.File("tail.mdb");
    WriteAll(copy, file);
    auto e = OpenEngine(copy);
    const std::size_t s = std::size_t(e->PageSize());
    const int last = int(e->m_nPageCount);
    ASSERT_TRUE(e->ReadPage(last - 1));
    Bytes previous = Buffer(*e);
    ASSERT_TRUE(e->ReadPage(last)) << c.file;
    Bytes got = Buffer(*e);
    Bytes want = e->Generation() == 3 ? previous : Bytes(s, 0);
    std::copy(file.begin() + std::ptrdiff_t(last * s), file.end(), want.begin());
    EXPECT_EQ(got, want) << c.file << " extra " << c.extra;
    EXPECT_FALSE(e->ReadPage(last + 1));
  }
}

// The page at m_nPageCount of an encoded Jet 4 file whose length is a multiple
// of the page size: zeros, decoded as any other page.
TEST(PageRead, EndOfEncodedFile) {
  auto e = OpenEngine(Corpus("jet4/jackcessencrypt-db-enc.mdb"));
  const int last = int(e->m_nPageCount);
  ASSERT_TRUE(e->ReadPage(last));
  const DWORD k1 = Le32(ReadAll(Corpus("jet4/jackcessencrypt-db-enc.mdb")), 62) ^ MdbParent::kPageKeyMask1;
  const DWORD k2 = k1 ^ MdbParent::kPageKeyMask2;
  auto keyOf = [&](DWORD k) {
    DWORD v = k ^ DWORD(last);
    return Bytes{BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  };
  Bytes first = Rc4(keyOf(k1), Bytes(4096, 0));
  Bytes want = first[0] == 1 || first[0] == 2 ? first : Rc4(keyOf(k2), Bytes(4096, 0));
  EXPECT_EQ(Buffer(*e), want);
}

// A shifted file: Jet 4 reads at the shifted offsets and never decodes; Jet 3
// drops the shift at its first read and decodes as for an intact header.
TEST(PageRead, ShiftedFile) {
  TempDir tmp;
  for (const char* f : {"jet3/jackcessencrypt-db97-enc.mdb", "jet4/jackcessencrypt-db-enc.mdb"}) {
    Bytes orig = ReadAll(Corpus(f));
    Bytes file(100 + orig.size(), 0x5A);
    std::copy(orig.begin(), orig.end(), file.begin() + 100);
    std::string copy = tmp.File("shifted.mdb");
    WriteAll(copy, file);
    auto e = OpenEngine(copy);
    e->m_nPageBase = 100;
    const std::size_t s = std::size_t(e->PageSize());
    if (e->Generation() == 4) {
      for (int p = 1; p < int(e->m_nPageCount); ++p) {
        ASSERT_TRUE(e->ReadPage(p));
        ASSERT_EQ(Buffer(*e), Bytes(orig.begin() + p * s, orig.begin() + (p + 1) * s)) << p;
      }
      EXPECT_EQ(e->m_nPageBase, 100);
    } else {
      auto ref = OpenEngine(copy);  // page base 0 from the start
      for (int p = 1; p < int(e->m_nPageCount); ++p) {
        ASSERT_TRUE(e->ReadPage(p));
        EXPECT_EQ(e->m_nPageBase, 0);
        ASSERT_TRUE(ref->ReadPage(p));
        ASSERT_EQ(Buffer(*e), Buffer(*ref)) << p;
      }
    }
  }
}

TEST(PageRead, FileErrorIsFalse) {
  auto e = OpenEngine(Corpus("jet4/jackcess-testV2000.mdb"));
  ASSERT_TRUE(e->ReadPage(2));
  e->m_dbFile.Close();
  EXPECT_FALSE(e->ReadPage(3));
  EXPECT_FALSE(e->ReadPage(2));  // nothing served from an old copy once the file is gone
}

// The copy of the page read last, and the pages read ahead by reads of
// consecutive pages, give byte for byte what a fresh read gives, for every
// generation, with and without decoding, at the partial last page (Jet 3 keeps
// the previous page's bytes there, also under decoding) and when the caller
// writes into the page buffer between reads.
TEST(PageRead, RepeatedReadsMatchFreshReads) {
  TempDir tmp;
  const char* files[] = {"jet3/jackcess-testV1997.mdb", "jet3/jackcessencrypt-db97-enc.mdb",
                         "jet4/jackcess-testV2000.mdb", "jet4/jackcessencrypt-db-enc.mdb"};
  std::mt19937 rng(7);
  for (const char* f : files) {
    for (std::size_t extra : {std::size_t(0), std::size_t(1000)}) {
      Bytes file = ReadAll(Corpus(f));
      for (std::size_t i = 0; i < extra; ++i) file.push_back(BYTE(rng()));
      std::string copy = tmp.File("cache.mdb");
      WriteAll(copy, file);
      auto cached = OpenEngine(copy);
      auto fresh = OpenEngine(copy);
      fresh->m_bPageCacheOn = false;
      std::memset(cached->m_pPageBuf, 0x33, std::size_t(cached->PageSize()));
      std::memset(fresh->m_pPageBuf, 0x33, std::size_t(fresh->PageSize()));
      const int count = int(cached->m_nPageCount);
      std::uniform_int_distribution<int> pick(-1, count + 1);
      int page = 1;
      for (int step = 0; step < 600; ++step) {
        int r = int(rng() % 10);
        if (r < 3) {
          // same page again (the row splitter's pattern)
        } else if (r < 4) {
          page = count;  // the end of the file
        } else if (r < 7) {
          ++page;  // the next page (a walk, the page scan: read ahead)
        } else {
          page = pick(rng);
        }
        if (r == 9) {
          cached->m_pPageBuf[step % cached->PageSize()] ^= 0xFF;
          fresh->m_pPageBuf[step % fresh->PageSize()] ^= 0xFF;
        }
        bool a = cached->ReadPage(page);
        bool b = fresh->ReadPage(page);
        ASSERT_EQ(a, b) << f << " step " << step;
        ASSERT_EQ(Buffer(*cached), Buffer(*fresh)) << f << " extra " << extra << " step " << step << " page " << page;
      }
      EXPECT_LT(cached->m_nPageFileReads, fresh->m_nPageFileReads);
    }
  }
}

// A walk splits the rows of a data page from the page read once: the split of
// each row reads nothing more while the page buffer holds the page (it used to
// read the page twice per row), and re-reads it when something read another
// page in between (a memo, a caller's own read). The texts are those of an
// engine that reads every page afresh, plain and encoded files alike.
TEST(PageRead, SplitsOfAPageReadItOnce) {
  const char* files[] = {"jet4/jackcess-compIndexTestV2000.mdb", "jet3/jackcess-compIndexTestV1997.mdb",
                         "jet4/jackcessencrypt-db-enc.mdb", "jet3/jackcessencrypt-db97-enc.mdb",
                         "jet4/jackcess-testV2000.mdb", "jet3/jackcess-test2V1997.mdb"};
  for (const char* f : files) {
    SCOPED_TRACE(f);
    auto e = OpenEngine(Corpus(f));
    auto fresh = OpenEngine(Corpus(f));
    fresh->m_bPageCacheOn = false;
    int* list = e->ScanPages();
    fresh->FreeBuffer(fresh->ScanPages());
    ASSERT_NE(list, nullptr);
    const std::vector<int> tables(list, list + e->m_nTdefCount);
    e->FreeBuffer(list);
    int rows = 0;
    for (int t : tables) {
      if (!e->LoadTableDef(t) || !fresh->LoadTableDef(t)) continue;
      const int columns = e->LoadedColumnCount();
      for (std::int64_t n = 1;; ++n) {
        const bool more = e->SeekDataPage(t, n);
        ASSERT_EQ(fresh->SeekDataPage(t, n), more);
        if (!more) break;
        ASSERT_EQ(fresh->m_nCurPage, e->m_nCurPage);
        const int page = e->m_nCurPage;
        for (int r = 0; r < int(e->m_nPageRows); ++r, ++rows) {
          // Only the split, nothing else: no read at all.
          const std::uint64_t before = e->m_nPageFetches;
          FieldSlot* bare = e->CrackRowAt(r);
          const bool flagged = (e->m_pPageBuf[(e->Generation() == 3 ? 11 : 15) + 2 * r] & 0xC0) != 0;
          if (!flagged) {
            EXPECT_EQ(e->m_nPageFetches, before) << "table " << t << " page " << page << " row " << r;
          }
          for (int c = 0; bare && c < columns; ++c) e->FreeBuffer(bare[c].m_pData);
          e->FreeBuffer(bare);
          // Another page read in between on some rows; then the texts.
          if (r % 3 == 1) {
            ASSERT_TRUE(e->ReadPage(1));
          }
          FieldSlot* a = e->CrackRowAt(r);
          FieldSlot* b = fresh->CrackRowAt(r);
          ASSERT_EQ(a == nullptr, b == nullptr);
          for (int c = 0; a && c < columns; ++c)
            EXPECT_EQ(e->FormatFieldValue(c, a, page, 0), fresh->FormatFieldValue(c, b, page, 0))
                << "table " << t << " page " << page << " row " << r << " column " << c;
          for (int c = 0; a && c < columns; ++c) {
            e->FreeBuffer(a[c].m_pData);
            fresh->FreeBuffer(b[c].m_pData);
          }
          e->FreeBuffer(a);
          fresh->FreeBuffer(b);
        }
      }
    }
    EXPECT_GT(rows, 20);
  }
}

// A repeated read of an encoded page gives the first read's bytes and counts
// the first read's fetches (one or two decoding attempts), without going to
// the file again.
TEST(PageRead, RepeatedReadOfAnEncodedPage) {
  for (const char* f : {"jet3/jackcessencrypt-db97-enc.mdb", "jet4/jackcessencrypt-db-enc.mdb"}) {
    auto e = OpenEngine(Corpus(f));
    std::set<std::uint64_t> attempts;
    for (int page = 1; page < int(e->m_nPageCount); ++page) {  // whole pages
      std::uint64_t fetches = e->m_nPageFetches;
      ASSERT_TRUE(e->ReadPage(page));
      const std::uint64_t first = e->m_nPageFetches - fetches;
      const Bytes bytes = Buffer(*e);
      fetches = e->m_nPageFetches;
      const std::uint64_t reads = e->m_nPageFileReads;
      ASSERT_TRUE(e->ReadPage(page));
      ASSERT_TRUE(e->ReadPage(page));
      EXPECT_EQ(Buffer(*e), bytes) << f << " page " << page;
      EXPECT_EQ(e->m_nPageFetches - fetches, 2 * first) << f << " page " << page;
      EXPECT_EQ(e->m_nPageFileReads, reads) << f << " page " << page;
      attempts.insert(first);
    }
    EXPECT_EQ(attempts, (std::set<std::uint64_t>{1, 2})) << f;
  }
}
