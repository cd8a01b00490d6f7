// Jobs cut short by a lack of memory, in the real window, offscreen: a
// worker thread that cannot start, one allocation of a worker that fails (at
// each of a spread of moments of the scan, the listing, Save and the
// export), and a call of the worker that fails on the UI thread. Every job
// ends, with its own result or with a message that the memory ran out; the
// chosen name holds nothing or the whole file; the window does the next job.
//
// This executable replaces operator new so that a chosen allocation of a
// chosen thread fails; no other test runs with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "app/resource.h"
#include "platform/core/thread.h"
#include "tests/output/save_window_util.h"
#include "tests/scan/corpus_ref.h"

namespace fs = std::filesystem;

// ---- one failing allocation ----

namespace {

thread_local long t_failIn = -1;  // allocations before the one that fails; -1: none fails
thread_local bool t_counting = false;
std::atomic<long> g_counted{0};

void* Allocate(std::size_t n, std::size_t align = 0) {
  if (t_counting) g_counted.fetch_add(1, std::memory_order_relaxed);
  if (t_failIn >= 0 && t_failIn-- == 0) throw std::bad_alloc();
  void* p = nullptr;
  if (align > alignof(std::max_align_t)) {
    if (::posix_memalign(&p, align, n ? n : 1) != 0) p = nullptr;
  } else {
    p = std::malloc(n ? n : 1);
  }
  if (!p) throw std::bad_alloc();
  return p;
}

void* AllocateNoThrow(std::size_t n, std::size_t align = 0) noexcept {
  try {
    return Allocate(n, align);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return Allocate(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return Allocate(n, std::size_t(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return AllocateNoThrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return AllocateNoThrow(n); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(n, std::size_t(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

const char* const kFile = "jet4/jackcess-indexTestV2010.accdb";
const CString kRanOut = u"the memory ran out";

// exportDeleted: the export of a table with a deleted row, whose rows go to
// a second file after the table's own.
enum class Job { scan, listing, save, exportCsv, exportDeleted };

std::string JobName(const ::testing::TestParamInfo<Job>& info) {
  static const char* const names[] = {"Scan", "Listing", "Save", "Export", "ExportWithDeletedRows"};
  return names[int(info.param)];
}

bool Has(const std::vector<CString>& texts, const CString& part) {
  for (const CString& t : texts)
    if (t.Find(part) >= 0) return true;
  return false;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  if (fs::exists(dir))
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class OutOfMemory : public ::testing::Test {
protected:
  void SetUp() override {
    m_frame = ScanDriver::Start();
    ASSERT_NE(m_frame, nullptr);
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    m_dir = TempDir() + "/" + name;
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    Boxes().Clear();
  }
  void TearDown() override {
    SetThreadFaults(nullptr, nullptr);
    ScanDriver(m_frame).WaitIdle();
    AnswerFileDialogs(u"");
  }

  bool Scan() {
    ScanDriver d(m_frame);
    const bool ended = d.Open(m_file, m_settings, 60000);
    return ended;
  }
  // The file of the jobs becomes a copy whose table has a deleted row, shown.
  void UseADeletedRow() {
    m_file = CopyToTemp("jet4/jackcess-delTestV2003.mdb", "deleted.mdb");
    Damage(m_file, 31 * 4096 + 14 + 2 * 2 + 1, 1, 0x4F);  // row 2's entry 0x0FE2 -> 0x4FE2
    m_settings.deleted = true;
  }
  // The job, as the user starts it, on a scanned file (the scan itself for
  // Job::scan); true when it ended within the time.
  bool Run(Job job, const std::string& dest) {
    ScanDriver d(m_frame);
    switch (job) {
      case Job::scan:
        d.StartOpen(m_file, m_settings);
        return d.WaitIdle(60000);
      case Job::listing:
        m_frame->SendMessage(WM_TREEITEM_CLICK, TVHT_ONITEMLABEL, LPARAM(d.ChildrenOf(u"Tables").at(1).item));
        return d.WaitIdle(60000);
      case Job::save:
      case Job::exportCsv:
      case Job::exportDeleted: {
        for (const TreeRow& row : d.Tree()) m_frame->GetObjectTree()->SetCheck(row.item, TRUE);
        SetFileDialogPresenter([dest](const FileDialogRequest&) { return CString(dest); });
        m_frame->SendMessage(WM_COMMAND, ID_APP_SAVE, 0);
        const bool idle = d.WaitIdle(60000);
        AnswerFileDialogs(u"");
        return idle;
      }
    }
    return false;
  }
  // The job's own result, as a job that ran well gives it.
  static bool RanWell(Job job, const std::vector<CString>& boxes) {
    switch (job) {
      case Job::scan: return boxes == std::vector<CString>{u"Scanning process completed for the selected file."};
      case Job::listing: return boxes.empty();
      case Job::save: return boxes.size() == 1 && boxes[0].Find(u"Recovered data has been saved.") == 0;
      // The headline, then the folder and the tables.
      case Job::exportCsv:
        return boxes.size() == 1 && boxes[0].Find(u"Tables have been exported.\nExported to ") == 0 &&
               boxes[0].Find(u"deleted row") < 0;
      case Job::exportDeleted:
        return boxes.size() == 1 && boxes[0].Find(u"Tables have been exported.\nExported to ") == 0 &&
               boxes[0].Find(u" and 1 deleted row kept apart in 1 file of their own.\n") > 0;
    }
    return false;
  }
  // The job, with the handler of the nth message `msg` the frame gets on the
  // UI thread failing the allocation number k (0: its first) this thread
  // makes before a message the frame handles returns (a message the handler
  // sends ends the window: Qt's own code, which does not survive an
  // exception, runs there); *fired: it did.
  bool RunFailingIn(Job job, UINT msg, int nth, long k, bool* fired) {
    const HWND frame = m_frame->GetSafeHwnd();
    const MessageReceiver original = GetWindowReceiver(frame);
    if (!original) return false;
    int seen = 0;
    bool armed = false;
    *fired = false;
    SetWindowReceiver(frame, [&](UINT m, WPARAM w, LPARAM l) -> LRESULT {
      struct Disarm {
        bool& armed;
        bool* fired;
        ~Disarm() {
          if (!armed) return;
          armed = false;
          *fired = t_failIn < 0;
          t_failIn = -1;
        }
      } disarm{armed, fired};
      if (m == msg && ++seen == nth) {
        armed = true;
        t_failIn = k;
      }
      return original(m, w, l);
    });
    const bool ended = Run(job, "");
    SetWindowReceiver(frame, original);
    return ended;
  }
  std::string Dest(Job job, const std::string& name) const {
    return m_dir + "/" + name + (job == Job::exportCsv || job == Job::exportDeleted ? ".csv" : ".sqlite");
  }

  CMainFrame* m_frame = nullptr;
  std::string m_dir;
  std::string m_file = CorpusDir() + "/" + kFile;
  ScanSettings m_settings;
};

// A worker thread that cannot start ends the job before it starts, with a
// message that the memory ran out; Save makes no file; then the same job runs.
TEST_F(OutOfMemory, AThreadThatCannotStartEndsTheJobWithAMessage) {
  ASSERT_TRUE(Scan());
  for (Job job : {Job::scan, Job::listing, Job::save, Job::exportCsv}) {
    SCOPED_TRACE(int(job));
    Boxes().Clear();
    SetThreadFaults([] { return EAGAIN; }, nullptr);
    const std::string dest = Dest(job, "nothread");
    ASSERT_TRUE(Run(job, dest));
    SetThreadFaults(nullptr, nullptr);
    const std::vector<CString> boxes = Boxes().Texts();
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].Find(u" could not be started: the memory ran out (the system could not start a thread for it)."),
              -1)
        << boxes[0].ToUtf8();
    EXPECT_EQ(ScanDriver(m_frame).Log().back(), boxes[0]);
    EXPECT_FALSE(theApp.IsScanRunning());
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_FALSE(fs::exists(m_dir + "/nothread"));
    Boxes().Clear();
    ASSERT_TRUE(Run(job, Dest(job, "after")));
    EXPECT_TRUE(RanWell(job, Boxes().Texts())) << ::testing::PrintToString(Boxes().Texts());
  }
}

class OutOfMemoryAt : public OutOfMemory, public ::testing::WithParamInterface<Job> {};

// One allocation of the worker fails, at each of a spread of its moments:
// the job ends with its own result or with a message that the memory ran
// out; the busy flag is clear and the tree enabled; Save's destination holds
// nothing or a whole database, the export's folder only whole files and no
// unfinished ones; and the same job then runs well.
TEST_P(OutOfMemoryAt, AnAllocationOfTheWorkerThatFailsEndsTheJob) {
  const Job job = GetParam();
  if (job == Job::exportDeleted) UseADeletedRow();
  ASSERT_TRUE(Scan());
  // How many allocations the worker makes, and what a whole export holds.
  g_counted = 0;
  SetThreadFaults(nullptr, [] { t_counting = true; });
  Boxes().Clear();
  ASSERT_TRUE(Run(job, Dest(job, "whole")));
  SetThreadFaults(nullptr, nullptr);
  ASSERT_TRUE(RanWell(job, Boxes().Texts())) << ::testing::PrintToString(Boxes().Texts());
  const long total = g_counted.load();
  ASSERT_GT(total, 10);
  std::vector<long> moments;
  for (long k = 0; k < 12; ++k) moments.push_back(k);
  for (int i = 1; i <= 40; ++i) moments.push_back(12 + (total - 12) * i / 41);

  int ranOut = 0;
  for (long k : moments) {
    SCOPED_TRACE(k);
    if (job != Job::scan && m_frame->m_vecTables.empty()) {
      ASSERT_TRUE(Scan());
    }
    Boxes().Clear();
    const std::string name = "at" + std::to_string(k);
    const std::string dest = Dest(job, name);
    SetThreadFaults(nullptr, [k] { t_failIn = k; });
    const bool ended = Run(job, dest);
    SetThreadFaults(nullptr, nullptr);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(theApp.IsScanRunning());
    EXPECT_FALSE(m_frame->IsWorkerAlive());
    EXPECT_TRUE(m_frame->GetObjectTree()->IsWindowEnabled());
    const std::vector<CString> boxes = Boxes().Texts();
    const bool well = RanWell(job, boxes);
    const bool told = Has(boxes, kRanOut);
    EXPECT_TRUE(well || told) << ::testing::PrintToString(boxes);
    if (told) ++ranOut;
    for (const std::string& f : FilesIn(m_dir)) EXPECT_EQ(f.find(".unfinished-"), std::string::npos) << f;
    if (job == Job::save) {
      // Nothing, or a database that opens and holds the tables.
      if (fs::exists(dest)) {
        EXPECT_EQ(UserTables(dest).size(), UserTables(Dest(job, "whole")).size());
      }
      if (!well) {
        EXPECT_TRUE(!fs::exists(dest) || Has(boxes, u"was completed")) << ::testing::PrintToString(boxes);
      }
    }
    if (job == Job::exportCsv || job == Job::exportDeleted) {
      const std::vector<std::string> files = FilesIn(m_dir + "/" + name);
      for (const std::string& f : files) {
        EXPECT_EQ(f.find(".unfinished-"), std::string::npos) << f;
        EXPECT_EQ(ReadBytes(m_dir + "/" + name + "/" + f), ReadBytes(m_dir + "/whole/" + f)) << f;
      }
      // A count in the result ("0 of 1 table exported", "1 table has been
      // exported") is that of the tables' own files there.
      const auto own = std::count_if(files.begin(), files.end(),
                                     [](const std::string& f) { return f.find(" (deleted rows)") == std::string::npos; });
      const CString folder = u" to \" " + CString::FromUtf8(m_dir + "/" + name) + u" \".";
      for (const CString& line : ScanDriver(m_frame).Log()) {
        if (line.Find(u" exported" + folder) > 0) {
          EXPECT_EQ(std::to_string(own), line.Left(line.Find(u' ')).ToUtf8()) << line.ToUtf8();
        }
      }
    }
  }
  EXPECT_GT(ranOut, 0);
  // The window does the job again.
  if (job != Job::scan) {
    ASSERT_TRUE(Scan());
  }
  Boxes().Clear();
  ASSERT_TRUE(Run(job, Dest(job, "again")));
  EXPECT_TRUE(RanWell(job, Boxes().Texts())) << ::testing::PrintToString(Boxes().Texts());
}

INSTANTIATE_TEST_SUITE_P(Jobs, OutOfMemoryAt,
                         ::testing::Values(Job::scan, Job::listing, Job::save, Job::exportCsv, Job::exportDeleted),
                         JobName);

// The memory runs out as the writer hands over its result, after the
// database got its name: where the chosen name was taken, the end names the
// "R" name the database got, not the chosen one.
TEST_F(OutOfMemory, ACompletedSaveWithoutItsResultNamesTheFileItMade) {
  ASSERT_TRUE(Scan());
  const auto taken = [this](const std::string& name) {
    const std::string dest = Dest(Job::save, name);
    std::ofstream(dest) << "taken";
    return dest;
  };
  g_counted = 0;
  SetThreadFaults(nullptr, [] { t_counting = true; });
  ASSERT_TRUE(Run(Job::save, taken("whole")));
  SetThreadFaults(nullptr, nullptr);
  const long total = g_counted.load();
  bool seen = false;
  // From the last allocation back: the hand-over is among the last ones.
  for (long k = total - 1; k > 0 && !seen; --k) {
    const std::string name = "late" + std::to_string(k);
    const std::string dest = taken(name);
    Boxes().Clear();
    SetThreadFaults(nullptr, [k] { t_failIn = k; });
    ASSERT_TRUE(Run(Job::save, dest));
    SetThreadFaults(nullptr, nullptr);
    if (!Has(Boxes().Texts(), u"Recovered data has been saved, but the memory ran out.")) continue;
    seen = true;
    const std::string made = Dest(Job::save, "R" + name);
    ASSERT_TRUE(fs::exists(made));
    const std::vector<CString> log = ScanDriver(m_frame).Log();
    EXPECT_NE(std::find(log.begin(), log.end(), CString("Recovered data has been saved to \" " + made + " \".")),
              log.end())
        << ::testing::PrintToString(log);
  }
  EXPECT_TRUE(seen);
}

// Save reads which columns are required from the catalog before its first
// table, once per scan: an allocation that fails there, at each of the first
// moments of the first Save of a scan, leaves the next Save of that scan to
// read them again, and the file it makes records all 10 required columns.
TEST_F(OutOfMemory, TheNextSaveRecordsTheRequiredColumnsAfterTheMemoryRanOut) {
  m_file = CorpusDir() + "/jet4/jackcess-fixedTextTestV2000.mdb";
  const auto required = [](const std::string& db) {
    return ReadDb(db, "SELECT count(*) FROM msaccess_columns WHERE required = 1").at(0).at(0);
  };
  int ranOut = 0;
  for (long k = 0; k < 64; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(Scan());
    Boxes().Clear();
    SetThreadFaults(nullptr, [k] { t_failIn = k; });
    ASSERT_TRUE(Run(Job::save, Dest(Job::save, "at" + std::to_string(k))));
    SetThreadFaults(nullptr, nullptr);
    if (!Has(Boxes().Texts(), kRanOut)) continue;
    ++ranOut;
    Boxes().Clear();
    const std::string next = Dest(Job::save, "next" + std::to_string(k));
    ASSERT_TRUE(Run(Job::save, next));
    ASSERT_TRUE(RanWell(Job::save, Boxes().Texts())) << ::testing::PrintToString(Boxes().Texts());
    EXPECT_EQ(required(next), "10");
  }
  EXPECT_GT(ranOut, 0);
}

// An allocation that fails in the frame's handler of a log line: Open's own
// line (the command, on the UI thread) leaves the scan unstarted; the scan
// worker's first line (a call the worker hands to the UI thread) ends the
// scan. Each says that the memory ran out; then a scan runs well.
TEST_F(OutOfMemory, AnAllocationThatFailsInAHandlerOnTheUiThreadEndsTheJob) {
  const struct Case {
    int line;  // which log line's handler fails
    const char16_t* text;
  } cases[] = {{1, u"Scanning process could not be started: the memory ran out."},
               {2, u"Scanning process has ended: the memory ran out. The Folder List shows only what was found "
                   u"before."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Boxes().Clear();
    bool fired = false;
    ASSERT_TRUE(RunFailingIn(Job::scan, WM_APPEND_LOG_LINE, c.line, 0, &fired));
    EXPECT_TRUE(fired);
    EXPECT_EQ(Boxes().Texts(), std::vector<CString>{c.text});
    EXPECT_FALSE(theApp.IsScanRunning());
    Boxes().Clear();
    ASSERT_TRUE(Scan());
    EXPECT_TRUE(RanWell(Job::scan, Boxes().Texts())) << ::testing::PrintToString(Boxes().Texts());
  }
}

// A click on a table whose handler runs out of memory, at each of its
// allocations before it sends a message (the first is on the way in): the
// listing does not start, which a message says, and the next click lists.
TEST_F(OutOfMemory, AClickWhoseHandlerRunsOutOfMemoryEndsTheListingAndTheNextClickLists) {
  ASSERT_TRUE(Scan());
  bool fired = true;
  long k = 0;
  for (; fired && k < 1000; ++k) {
    SCOPED_TRACE(k);
    Boxes().Clear();
    ASSERT_TRUE(RunFailingIn(Job::listing, WM_TREEITEM_CLICK, 1, k, &fired));
    const std::vector<CString> boxes = Boxes().Texts();
    if (fired) {
      EXPECT_EQ(boxes, std::vector<CString>{u"The listing of the records could not be started: the memory ran out."});
    }
    EXPECT_FALSE(theApp.IsScanRunning());
    Boxes().Clear();
    m_frame->RecordGrid()->DeleteAllItems();
    ASSERT_TRUE(Run(Job::listing, ""));
    EXPECT_TRUE(RanWell(Job::listing, Boxes().Texts())) << ::testing::PrintToString(Boxes().Texts());
    EXPECT_GT(m_frame->RecordGrid()->GetItemCount(), 0);
  }
  EXPECT_GT(k, 1);
  EXPECT_FALSE(fired);
}

}  // namespace
