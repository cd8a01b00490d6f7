// libFuzzer target: the generation detection of the engine factory over a
// whole file, as the file-settings dialog's OK drives it (scan/engine_factory.cpp):
// the content check, then the detection for each version choice (Auto Detect,
// Access 97, Access 2000-2010) and, where an engine would be made, the database
// key read into it. The detection reads every page it samples, decoded with the
// header's key, so every byte here is hostile.
//
// None of these functions shows a message or logs; the factory's own messages
// and note are left out. Besides crashes, hangs and sanitizer reports, a result
// outside what the functions promise ends the run as a crash would: a
// generation other than 0, 3 or 4, a manual choice not taken as given, more
// page reads than the sample allows, an empty file not named empty, the file
// not left at position 0, or a key other than the bytes at offset 62.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "scan/engine_choice.h"

namespace {

// The file the input is written to: a memory file where the system has them,
// else a file under $TMPDIR; made once per process, rewritten each run.
struct InputFile {
  int fd = -1;
  std::string path;

  InputFile() {
    fd = memfd_create("detect-fuzz", 0);
    if (fd >= 0) {
      path = "/proc/self/fd/" + std::to_string(fd);
      return;
    }
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/detect-fuzz-XXXXXX";
    fd = mkstemp(name.data());
    if (fd < 0) std::abort();
    path = name;
    std::atexit([] { unlink(Get().path.c_str()); });
  }

  static InputFile& Get() {
    static InputFile file;
    return file;
  }

  void Write(const std::uint8_t* data, std::size_t size) const {
    if (ftruncate(fd, 0) != 0) std::abort();
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
      if (n <= 0) std::abort();
      done += std::size_t(n);
    }
  }
};

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputFile& input = InputFile::Get();
  input.Write(data, size);
  CFile file;
  // As the file-settings dialog opens the file.
  if (!file.Open(CString::FromUtf8(input.path), CFile::modeRead)) std::abort();

  const FileContent content = ExamineFileContent(file);
  Check((content == FileContent::kEmpty) == (size == 0));
  file.Seek(0, CFile::begin);  // the factory gets the file at position 0

  for (int choice : {0, 1, 2}) {
    const GenerationChoice chosen = DetectGeneration(file, choice);
    Check(chosen.generation == 0 || chosen.generation == 3 || chosen.generation == 4);
    Check(choice == 0 || chosen.generation == (choice == 1 ? 3 : 4));
    Check(chosen.evidence.generation == 0 || chosen.evidence.generation == 3 || chosen.evidence.generation == 4);
    Check(chosen.evidence.pagesRead <= 4 * kPageSample);
    Check(file.GetPosition() == 0);
    // Where the factory goes on, it makes the engine and gives it the key.
    if (content != FileContent::kPages || chosen.generation == 0) continue;
    std::unique_ptr<MdbParent> engine(CreateEngine(chosen.generation));
    Check(engine != nullptr);
    if (!chosen.keyFromHeader) continue;
    ReadDatabaseKey(file, engine.get());
    for (int i = 0; i < 4; ++i) Check(engine->m_dbKey[i] == (size > std::size_t(62 + i) ? data[62 + i] : 0));
  }
  return 0;
}
