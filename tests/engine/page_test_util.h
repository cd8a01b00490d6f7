// Helpers shared by the page reading and page scan tests: corpus paths, a
// temporary folder for damaged copies, and engines opened on a file.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/mdb3_info.h"
#include "engine/mdb_info.h"

namespace pagetest {

using Bytes = std::vector<std::uint8_t>;

inline std::string Corpus(const std::string& rel) { return std::string(CORPUS_DIR) + "/" + rel; }

inline Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// A folder under the system's temporary folder, removed with its files.
class TempDir {
public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pagetest-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path_ = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

// Stop flag and options of an owner window, settable by a test.
class FakeOwner : public EngineOwner {
public:
  bool IsStopRequested() const override { return stop; }
  BYTE GetFileVersion() const override { return version; }
  int GetShowDeleted() const override { return showDeleted; }
  bool stop = false;
  int showDeleted = 0;
  BYTE version = 4;
};

inline std::unique_ptr<MdbParent> MakeEngine(int generation) {
  if (generation == 3) return std::make_unique<Mdb3_Info>();
  return std::make_unique<Mdb_Info>();
}

// Generation by the version byte at offset 20, as the engine factory chooses.
inline int GenerationOf(const Bytes& file) { return file.size() > 20 && file[20] == 0 ? 3 : 4; }

// An engine on `path` as the factory and the scan thread leave it: the key
// copied from offset 62 and the file opened. The page count is set from the
// length (the page scan sets it too) so that pages can be read without a scan.
inline std::unique_ptr<MdbParent> OpenEngine(const std::string& path, int generation = 0) {
  Bytes head = ReadAll(path);
  if (generation == 0) generation = GenerationOf(head);
  auto e = MakeEngine(generation);
  for (int i = 0; i < 4; ++i) e->m_dbKey[i] = head.size() >= 66 ? head[62 + i] : 0;
  EXPECT_TRUE(e->OpenDatabaseFile(CString::FromUtf8(path.c_str())));
  e->m_nFileLength = head.size();
  e->m_nPageCount = head.size() / std::uint64_t(e->PageSize());
  return e;
}

inline Bytes Buffer(const MdbParent& e) { return Bytes(e.m_pPageBuf, e.m_pPageBuf + e.PageSize()); }

}  // namespace pagetest
