#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"
#include "scan/engine_choice.h"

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
