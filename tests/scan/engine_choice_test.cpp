#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"
#include "scan/engine_choice.h"
#include "tests/support/damaged_header.h"

TEST(EngineChoice, AutoDetectAndManualChoices) {
  struct Case {
    int choice;
    BYTE test, version;
    int generation;
  } cases[] = {
      {0, 0, 0, 3},    {0, 0, 1, 4},    {0, 0, 2, 4},    {0, 0, 3, 4},  {0, 0, 5, 4},     {0, 0, 6, 4},
      {0, 0, 4, 0},    {0, 0, 7, 0},    {0, 0, 0xFF, 0}, {0, 1, 0, 0},  {0, 0xFF, 1, 0},  {1, 0x55, 2, 3},
      {2, 0xFF, 0, 4}, {3, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseGeneration(c.choice, c.test, c.version), c.generation)
        << c.choice << " " << int(c.test) << " " << int(c.version);
}

namespace {
std::string WriteTemp(const std::vector<BYTE>& bytes) {
  char name[] = "/tmp/engine_choiceXXXXXX";
  int fd = mkstemp(name);
  FILE* f = fdopen(fd, "wb");
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return name;
}
}  // namespace

TEST(EngineChoice, HeaderBytesAndKeyOfShortAndFullFiles) {
  std::vector<BYTE> full(2048, 0);
  full[20] = 2;
  full[1024] = 0;
  full[62] = 0x11; full[63] = 0x22; full[64] = 0x33; full[65] = 0x44;
  struct Case {
    std::size_t size;
    BYTE test, version;
  } cases[] = {{2048, 0, 2}, {1024, 0xFF, 2}, {20, 0xFF, 0xFF}, {0, 0xFF, 0xFF}};
  for (const Case& c : cases) {
    std::string path = WriteTemp(std::vector<BYTE>(full.begin(), full.begin() + c.size));
    CFile file;
    ASSERT_TRUE(file.Open(CString(path), CFile::modeRead));
    BYTE test = 0, version = 0;
    ReadHeaderBytes(file, test, version);
    EXPECT_EQ(test, c.test) << c.size;
    EXPECT_EQ(version, c.version) << c.size;
    MdbParent* engine = CreateEngine(3);
    ReadDatabaseKey(file, engine);
    if (c.size >= 66) {
      EXPECT_EQ(engine->m_dbKey[0], 0x11);
      EXPECT_EQ(engine->m_dbKey[3], 0x44);
    } else {
      EXPECT_EQ(engine->m_dbKey[0], 0);
    }
    delete engine;
    file.Close();
    std::remove(path.c_str());
  }
  EXPECT_EQ(CreateEngine(5), nullptr);
  MdbParent* e4 = CreateEngine(4);
  EXPECT_EQ(e4->Generation(), 4);
  EXPECT_EQ(e4->PageSize(), 4096);
  delete e4;
}

namespace {

struct CorpusCopy {
  std::string path;
  int generation;
  bool encoded;  // pages RC4-encoded: nothing on them reads without the header's key
};

std::vector<CorpusCopy> CorpusAccessFiles() {
  std::vector<CorpusCopy> out;
  for (int generation : {3, 4}) {
    const std::filesystem::path dir = std::filesystem::path(CORPUS_DIR) / (generation == 3 ? "jet3" : "jet4");
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".mdb" && entry.path().extension() != ".accdb") continue;
      out.push_back({entry.path().string(), generation, name.find("-enc.") != std::string::npos});
    }
  }
  std::sort(out.begin(), out.end(), [](const CorpusCopy& a, const CorpusCopy& b) { return a.path < b.path; });
  return out;
}

GenerationChoice ChoiceFor(const std::string& path, int versionChoice) {
  CFile file;
  if (!file.Open(CString(path), CFile::modeRead)) return GenerationChoice{};
  GenerationChoice c = DetectGeneration(file, versionChoice);
  file.Close();
  return c;
}

FileContent ContentOf(const std::string& path) {
  CFile file;
  if (!file.Open(CString(path), CFile::modeRead)) return FileContent::kPages;
  const FileContent content = ExamineFileContent(file);
  file.Close();
  return content;
}

}  // namespace

// Auto Detect on every corpus file whose header page is damaged: zeroed or
// noise, the pages give the file's generation (encoded pages give none); a
// first page cut short gives the generation whose engine reads the pages
// where they are, or none, never the other one. A file cut to less than a
// page keeps its signature and is read as its header says. A signature
// damaged alone, or with the page's first bytes, leaves the rest of the
// header, which chooses where the pages tell nothing until decoded with its
// key (encoded pages). A version byte naming the other generation or none is
// overruled by the pages, the header's key kept. Each copy still shows Access
// pages, except an encoded one that lost its header page.
TEST(EngineChoice, DamagedHeaderPageTheGenerationComesFromThePages) {
  const std::vector<CorpusCopy> files = CorpusAccessFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus files at " << CORPUS_DIR;
  const std::string temp = std::filesystem::temp_directory_path() / ("engine_choice_" + std::to_string(getpid()));
  std::filesystem::create_directories(temp);
  int found3 = 0, found4 = 0;
  for (const CorpusCopy& f : files) {
    // Intact: the header decides, as always; the pages, where they tell,
    // agree with it.
    GenerationChoice intact = ChoiceFor(f.path, 0);
    EXPECT_FALSE(intact.fromPages) << f.path;
    EXPECT_FALSE(intact.fromHeaderFields) << f.path;
    EXPECT_EQ(intact.generation, f.generation) << f.path;
    EXPECT_TRUE(intact.keyFromHeader) << f.path;
    EXPECT_TRUE(intact.evidence.generation == 0 || intact.evidence.generation == f.generation) << f.path;
    for (const HeaderDamageCase& c : kHeaderDamages) {
      SCOPED_TRACE(f.path + " " + c.name);
      const std::string copy = temp + "/" + c.name + std::filesystem::path(f.path).extension().string();
      ASSERT_TRUE(WriteHeaderDamaged(f.path, copy, c, f.generation == 3 ? 2048 : 4096));
      const GenerationChoice got = ChoiceFor(copy, 0);
      // A file cut short keeps its header page's signature: read as always.
      const bool signatureLost = c.damage == HeaderDamage::kSignatureZeroed || c.damage == HeaderDamage::kFirstBytes;
      const bool headerChooses = signatureLost && f.encoded;
      EXPECT_EQ(got.fromPages, c.damage != HeaderDamage::kFileShort && !headerChooses);
      EXPECT_EQ(got.fromHeaderFields, headerChooses);
      EXPECT_EQ(got.headerOverruled, OnlyVersionDamaged(c.damage));
      EXPECT_EQ(got.keyFromHeader, signatureLost || OnlyVersionDamaged(c.damage) || c.damage == HeaderDamage::kFileShort);
      EXPECT_LE(got.evidence.pagesRead, 4 * kPageSample);
      const bool headerPageLost = c.damage == HeaderDamage::kZeroed || c.damage == HeaderDamage::kNoise ||
                                  c.damage == HeaderDamage::kCutShort;
      if (!f.encoded || !headerPageLost) {
        EXPECT_EQ(ContentOf(copy), FileContent::kPages);
      }
      switch (c.damage) {
        case HeaderDamage::kZeroed:
        case HeaderDamage::kNoise:
          EXPECT_EQ(got.generation, f.encoded ? 0 : f.generation)
              << "scores " << got.evidence.score3 << " / " << got.evidence.score4;
          break;
        case HeaderDamage::kCutShort:
          EXPECT_TRUE(got.generation == 0 || got.generation == f.generation)
              << "scores " << got.evidence.score3 << " / " << got.evidence.score4;
          break;
        case HeaderDamage::kFileShort: EXPECT_EQ(got.generation, intact.generation); break;
        case HeaderDamage::kSignatureZeroed:
        case HeaderDamage::kFirstBytes: EXPECT_EQ(got.generation, f.generation); break;
        case HeaderDamage::kVersionFlipped:
          EXPECT_EQ(got.generation, f.generation);
          EXPECT_EQ(got.headerGeneration, f.generation == 3 ? 4 : 3);
          EXPECT_EQ(got.evidence.decoded, f.encoded);
          break;
        case HeaderDamage::kVersionUnknown:
          EXPECT_EQ(got.generation, f.generation);
          EXPECT_EQ(got.headerGeneration, 0);
          EXPECT_EQ(got.versionByte, 0x0A);
          break;
      }
      found3 += got.generation == 3;
      found4 += got.generation == 4;
      // The hand choices take no notice of the damage.
      EXPECT_EQ(ChoiceFor(copy, 1).generation, 3);
      EXPECT_EQ(ChoiceFor(copy, 2).generation, 4);
      EXPECT_FALSE(ChoiceFor(copy, 2).fromPages);
    }
  }
  EXPECT_GT(found3, 0);
  EXPECT_GT(found4, 0);
  std::filesystem::remove_all(temp);
}

// A damaged signature whose header block still reads, with its test byte
// off too: the header names nothing, so the pages decide as for a damaged
// header page, and its version byte, which names a known version, is not
// said to be overruled.
TEST(EngineChoice, ATestByteThatIsOffOverrulesNoVersionByte) {
  const std::vector<CorpusCopy> files = CorpusAccessFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus files at " << CORPUS_DIR;
  for (const int generation : {3, 4}) {
    const auto f = std::find_if(files.begin(), files.end(),
                                [&](const CorpusCopy& c) { return c.generation == generation && !c.encoded; });
    ASSERT_NE(f, files.end());
    std::ifstream in(f->path, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1024u);
    std::fill(bytes.begin() + 4, bytes.begin() + 20, BYTE(0));
    bytes[1024] = 1;
    const std::string path = WriteTemp(bytes);
    const GenerationChoice got = ChoiceFor(path, 0);
    EXPECT_EQ(got.generation, generation) << f->path;
    EXPECT_TRUE(got.fromPages) << f->path;
    EXPECT_FALSE(got.headerOverruled) << f->path;
    std::remove(path.c_str());
  }
}

// An intact signature keeps the header's own test: a damaged test byte still
// fails, whatever the pages show.
TEST(EngineChoice, IntactSignatureIsReadAsTheHeaderSays) {
  std::vector<BYTE> bytes(3 * 4096, 0);
  std::memcpy(bytes.data() + 4, "Standard ACE DB", 16);
  bytes[20] = 2;
  std::string path = WriteTemp(bytes);
  EXPECT_EQ(ChoiceFor(path, 0).generation, 4);
  EXPECT_FALSE(ChoiceFor(path, 0).fromPages);
  bytes[1024] = 1;
  std::remove(path.c_str());
  path = WriteTemp(bytes);
  EXPECT_EQ(ChoiceFor(path, 0).generation, 0);
  EXPECT_FALSE(ChoiceFor(path, 0).fromPages);
  std::memcpy(bytes.data() + 4, "Standard Jet DB", 16);
  bytes[1024] = 0;
  bytes[20] = 0;
  std::remove(path.c_str());
  path = WriteTemp(bytes);
  EXPECT_EQ(ChoiceFor(path, 0).generation, 3);
  // One letter off: no signature, so the pages decide, and these show nothing.
  bytes[4] = 's';
  std::remove(path.c_str());
  path = WriteTemp(bytes);
  EXPECT_EQ(ChoiceFor(path, 0).generation, 0);
  EXPECT_TRUE(ChoiceFor(path, 0).fromPages);
  // The same page starting as a header page: its version byte chooses.
  bytes[1] = 1;
  std::remove(path.c_str());
  path = WriteTemp(bytes);
  EXPECT_EQ(ChoiceFor(path, 0).generation, 3);
  EXPECT_TRUE(ChoiceFor(path, 0).fromHeaderFields);
  EXPECT_FALSE(ChoiceFor(path, 0).fromPages);
  // ... unless it names no known version, or its test byte is off.
  bytes[20] = 4;
  std::remove(path.c_str());
  path = WriteTemp(bytes);
  EXPECT_EQ(ChoiceFor(path, 0).generation, 0);
  bytes[20] = 2;
  bytes[1024] = 1;
  std::remove(path.c_str());
  path = WriteTemp(bytes);
  EXPECT_EQ(ChoiceFor(path, 0).generation, 0);
  EXPECT_TRUE(ChoiceFor(path, 0).fromPages);
  std::remove(path.c_str());
}

// Empty files, files without a single page start of either generation, and
// files with one: at a multiple of 2048 bytes, or at the length's remainder
// plus one (a file whose first bytes are missing), also in the last chunk of
// a file too long to be read whole.
TEST(EngineChoice, FileContentEmptyForeignOrPages) {
  std::string text;
  for (int i = 0; text.size() < 10 * 2048; ++i) text += "Line " + std::to_string(i) + " of a text file.\n";
  text.resize(10 * 2048);
  auto withStart = [](std::string bytes, std::size_t at, BYTE type) {
    bytes[at] = char(type);
    bytes[at + 1] = 1;
    return bytes;
  };
  const std::string cut = text.substr(0, 5 * 2048 + 100);
  struct Case {
    std::string bytes;
    FileContent content;
  } cases[] = {
      {"", FileContent::kEmpty},
      {"x", FileContent::kNoPages},
      {std::string(1, '\0'), FileContent::kNoPages},
      {text, FileContent::kNoPages},
      {std::string(3 * 4096, '\0'), FileContent::kNoPages},
      {withStart(text, 4 * 2048, 2), FileContent::kPages},
      {withStart(text, 4 * 2048 + 1, 2), FileContent::kNoPages},  // not where a page starts
      {withStart(text, 4 * 2048, 0x10), FileContent::kNoPages},  // no page type
      {withStart(cut, 100 + 2 * 2048, 1), FileContent::kPages},
      {withStart(std::string(2, 'x'), 0, 0), FileContent::kPages},
  };
  for (const Case& c : cases) {
    const std::string path = WriteTemp(std::vector<BYTE>(c.bytes.begin(), c.bytes.end()));
    EXPECT_EQ(ContentOf(path), c.content) << c.bytes.size() << " bytes: " << c.bytes.substr(0, 20);
    std::remove(path.c_str());
  }
  // 1 GiB of holes, with a page start in its last chunk only, and without.
  const std::string path = std::filesystem::temp_directory_path() / ("engine_choice_holes_" + std::to_string(getpid()));
  const std::uintmax_t size = std::uintmax_t(1) << 30;
  { std::ofstream(path, std::ios::binary) << "text"; }
  std::filesystem::resize_file(path, size);
  EXPECT_EQ(ContentOf(path), FileContent::kNoPages);
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(size - 2048));
    f.write("\x02\x01", 2);
  }
  EXPECT_EQ(ContentOf(path), FileContent::kPages);
  std::remove(path.c_str());
}

// A huge file with a damaged header: the pages read stay within the sample,
// and a generation whose pages come first is still found.
TEST(EngineChoice, DamagedHeaderOfAHugeFileReadsASampleOnly) {
  const std::string source = std::string(CORPUS_DIR) + "/jet4/jackcess-testV2010.accdb";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no corpus file " << source;
  const std::string path = std::filesystem::temp_directory_path() / ("engine_choice_huge_" + std::to_string(getpid()));
  ASSERT_TRUE(WriteHeaderDamaged(source, path, {HeaderDamage::kZeroed, 0, "zeroed"}, 4096));
  // 4 GiB of holes after the pages: read back as zeros, never stored.
  std::filesystem::resize_file(path, std::uintmax_t(4) << 30);
  const GenerationChoice got = ChoiceFor(path, 0);
  EXPECT_EQ(got.generation, 4);
  EXPECT_LE(got.evidence.pagesRead, 4 * kPageSample);
  std::remove(path.c_str());
}

namespace {

// The bytes 24 to 47 of a header as stored: what every header holds there
// once decoded, encoded with the fixed header key.
std::vector<BYTE> StoredHeaderBlock() {
  std::vector<BYTE> block = {0, 1, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
  const BYTE key[4] = {0xC7, 0xDA, 0x39, 0x6B};
  MdbParent::Rc4State state;
  MdbParent::Rc4SetKey(state, 4, key);
  MdbParent::Rc4Crypt(state, int(block.size()), block.data());
  return block;
}

}  // namespace

// Files of random bytes, with and without page-type bytes of both
// generations at every page boundary, and with a header that still reads
// (its signature, or only its block) and a random key that every page is
// decoded with: the pages show no generation, so the header's version byte
// decides where the header counts, and nothing is read outside the file.
TEST(EngineChoice, PagesOfNoiseShowNoGeneration) {
  std::mt19937 random(1919);
  const std::vector<BYTE> block = StoredHeaderBlock();
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    std::vector<BYTE> bytes(std::size_t(4096) * (random() % 40) + random() % 4096);
    for (BYTE& b : bytes) b = BYTE(random());
    if (round % 2) {
      for (std::size_t at = 2048; at + 2 < bytes.size(); at += 2048) {
        bytes[at] = BYTE(1 + random() % 2);
        bytes[at + 1] = 1;
      }
    }
    const int header = (round / 2) % 3;  // 0 noise, 1 the signature, 2 the block alone
    if (header != 0 && bytes.size() >= 1025) {
      if (header == 1) std::memcpy(bytes.data() + 4, "Standard Jet DB", 16);
      std::copy(block.begin(), block.end(), bytes.begin() + 24);
      bytes[20] = BYTE(random() % 8);
      bytes[1024] = 0;
    }
    const std::string path = WriteTemp(bytes);
    const GenerationChoice got = ChoiceFor(path, 0);
    const FileContent content = ContentOf(path);  // a random key decodes every page it looks at
    if (round % 2 && bytes.size() > 2050) {
      EXPECT_EQ(content, FileContent::kPages);
    }
    EXPECT_EQ(got.evidence.generation, 0) << "scores " << got.evidence.score3 << " / " << got.evidence.score4;
    EXPECT_LE(got.evidence.pagesRead, 4 * kPageSample);
    if (header == 0 || bytes.size() < 1025) {
      EXPECT_TRUE(got.fromPages);
      EXPECT_EQ(got.generation, 0);
    } else {
      EXPECT_EQ(got.generation, ChooseGeneration(0, 0, bytes[20]));
      EXPECT_EQ(got.fromPages, header == 2 && got.generation == 0);  // a damaged signature, and nothing chose
      EXPECT_EQ(got.fromHeaderFields, header == 2 && got.generation != 0);
      EXPECT_EQ(ContentOf(path), FileContent::kPages);
    }
    std::remove(path.c_str());
  }
}

// The header block read as that of an Access file: the corpus's encoded files
// with their first 20 bytes lost (their pages read as noise, so nothing else
// tells them from a foreign file), the block with a few of its bytes damaged;
// not with more, nor in a file too short to hold it, nor in a zeroed page.
// Without the block the key still tells the file's pages (Auto Detect then
// asks for the version); without the key too, nothing does.
TEST(EngineChoice, AHeaderBlockThatDecodesTellsAnAccessFile) {
  const std::string temp = std::filesystem::temp_directory_path() / ("engine_choice_block_" + std::to_string(getpid()));
  std::filesystem::create_directories(temp);
  for (const char* name : {"jet3/jackcessencrypt-db97-enc.mdb", "jet4/jackcessencrypt-db-enc.mdb"}) {
    const std::string source = std::string(CORPUS_DIR) + "/" + name;
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "no corpus file " << source;
    const int generation = name[3] == '3' ? 3 : 4;
    std::ifstream in(source, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fill(bytes.begin(), bytes.begin() + 20, BYTE(0xFF));
    struct Case {
      int damagedBlockBytes;  // block bytes (from offset 24) turned to their complement
      bool keyDamaged;        // the key's 4 bytes at offset 62 too
      bool reads;
      FileContent content;
    } cases[] = {{0, false, true, FileContent::kPages},   {4, false, true, FileContent::kPages},
                 {5, false, false, FileContent::kPages},  {24, false, false, FileContent::kPages},
                 {24, true, false, FileContent::kNoPages}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(c.damagedBlockBytes) + " block bytes damaged" +
                   (c.keyDamaged ? ", and the key" : ""));
      std::vector<BYTE> copy = bytes;
      for (int i = 0; i < c.damagedBlockBytes; ++i) copy[std::size_t(24 + i * 24 / c.damagedBlockBytes)] ^= 0xFF;
      if (c.keyDamaged)
        for (int i = 62; i < 66; ++i) copy[std::size_t(i)] ^= 0xFF;
      const std::string path = temp + "/copy.mdb";
      { std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(copy.data()), std::streamsize(copy.size())); }
      CFile file;
      ASSERT_TRUE(file.Open(CString(path), CFile::modeRead));
      EXPECT_EQ(HeaderBlockReads(file), c.reads);
      file.Close();
      EXPECT_EQ(ContentOf(path), c.content);
      const GenerationChoice got = ChoiceFor(path, 0);
      EXPECT_EQ(got.generation, c.reads ? generation : 0);
      if (c.reads) {
        EXPECT_TRUE(got.fromHeaderFields);
        EXPECT_TRUE(got.keyFromHeader);
        EXPECT_TRUE(got.evidence.decoded);
      }
    }
  }
  // Too short for the block, and a zeroed one.
  const std::vector<BYTE> block = StoredHeaderBlock();
  std::vector<BYTE> shortFile(24, 0);
  shortFile.insert(shortFile.end(), block.begin(), block.end() - 1);
  std::vector<BYTE> whole(24, 0);
  whole.insert(whole.end(), block.begin(), block.end());
  for (const auto& c : {std::make_pair(shortFile, false), std::make_pair(whole, true),
                        std::make_pair(std::vector<BYTE>(4096, 0), false)}) {
    const std::string path = WriteTemp(c.first);
    CFile file;
    ASSERT_TRUE(file.Open(CString(path), CFile::modeRead));
    EXPECT_EQ(HeaderBlockReads(file), c.second) << c.first.size();
    file.Close();
    std::remove(path.c_str());
  }
  std::filesystem::remove_all(temp);
}
