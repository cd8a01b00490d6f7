// What the stand-in's own tests share: the DAO code an action throws, and a
// fixture with a temporary folder for the new database (DAO set up around
// each test).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dao/dao.h"

// The DAO error code `fn` throws; 0 when it throws none.
inline long CodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (CDaoException* e) {
    long code = e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : 0;
    e->Delete();
    return code;
  }
  return 0;
}

class DaoFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dao_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    m_path = m_dir + "/out.mdb";
    AfxDaoInit();
  }
  void TearDown() override {
    AfxDaoTerm();
    std::string cmd = "rm -rf '" + m_dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  CString Path() const { return CString(m_path); }
  // Adds rows to a table: each row's values of `fields` (null: not set).
  static void AddRows(CDaoDatabase& db, const char16_t* table, const std::vector<const char16_t*>& fields,
                      const std::vector<std::vector<const char16_t*>>& rows) {
    CDaoRecordset rs(&db);
    rs.Open(-1, CString(u"SELECT * FROM [") + table + u"]", 0);
    for (const auto& row : rows) {
      rs.AddNew();
      for (std::size_t c = 0; c < fields.size(); ++c)
        if (row[c]) rs.SetFieldValue(fields[c], COleVariant(row[c]));
      rs.Update();
    }
    rs.Close();
  }
  std::string m_dir, m_path;
};
