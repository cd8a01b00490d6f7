// File names that are no UTF-8 through the real window: a file named in
// Latin-1, in a folder so named, is opened and scanned, and Save and the
// export write beside it under the very bytes of the names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/output/save_window_util.h"

namespace fs = std::filesystem;

TEST(SystemNames, AFileNamedInLatin1IsScannedSavedAndExported) {
  CMainFrame* frame = ScanDriver::Start();
  ASSERT_NE(frame, nullptr);
  const std::string dir = TempDir() + "/system-names";
  fs::remove_all(dir);
  const std::string folder = dir + "/d\xE9j\xE0";
  fs::create_directories(folder);
  const std::string file = folder + "/caf\xE9.mdb";
  fs::copy_file(CorpusDir() + "/jet4/jackcess-queryTestV2000.mdb", file);

  ScanDriver d(frame);
  ASSERT_TRUE(d.Open(file, ScanSettings{}));
  EXPECT_EQ(Boxes().Texts(), std::vector<CString>{u"Scanning process completed for the selected file."});
  EXPECT_EQ(theApp.m_strFilePath.ToSystemPath(), file);
  const std::vector<TreeRow> tables = d.ChildrenOf(u"Tables");
  ASSERT_FALSE(tables.empty());

  // Save offers the folder of the file, and the database gets its name there.
  Boxes().Clear();
  FileDialogRequest request;
  const std::string db = folder + "/out\xE9.sqlite";
  ASSERT_TRUE(RunSave(d, db, &request));
  EXPECT_EQ(request.initialName.ToSystemPath(), folder + "/caf\xE9_recovered.sqlite");
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  EXPECT_EQ(Boxes().Texts()[0].Left(Boxes().Texts()[0].Find(u'\n')), u"Recovered data has been saved.");
  EXPECT_EQ(UserTables(db).size(), tables.size());

  // The export's folder is named after the destination's name, bytes and all.
  Boxes().Clear();
  ASSERT_TRUE(RunSave(d, folder + "/t\xE9.csv"));
  ASSERT_TRUE(fs::is_directory(folder + "/t\xE9"));
  std::size_t csv = 0;
  for (const auto& e : fs::directory_iterator(folder + "/t\xE9")) csv += e.path().extension() == ".csv";
  EXPECT_EQ(csv, tables.size());
  ASSERT_EQ(Boxes().Texts().size(), 1u);
  EXPECT_EQ(Boxes().Texts()[0].Find(u"could not"), -1) << Boxes().Texts()[0].ToUtf8();
  d.WaitIdle();
  fs::remove_all(dir);
}
