// How a Save or an export came out, for the first line of its result: one
// rule for both. A headline of success stands only over data given whole;
// where the only losses are what the damaged file could not give, it says
// so; anything refused or left unfinished makes the result partial.
#pragma once
#include "output/writer_host.h"

enum class SaveOutcome {
  kWhole,            // everything asked for was read and written
  kWholeButUnread,   // written whole, but the file could not give all of it
  kPartly,           // something was refused or left unfinished
};

// REQUIRES: the database was made and completed (m_strPath set,
// m_strNotCompleted empty).
inline SaveOutcome OutcomeOf(const SaveResult& r) {
  bool written = r.m_vecRefused.empty(), read = true;
  for (const SaveResult::Table& t : r.m_vecTables) {
    written = written && WrittenWhole(t);
    read = read && ReadWhole(t);
  }
  return !written ? SaveOutcome::kPartly : read ? SaveOutcome::kWhole : SaveOutcome::kWholeButUnread;
}

// Save's headline for a database that holds something and was not stopped.
inline const char16_t* SaveHeadline(SaveOutcome outcome) {
  switch (outcome) {
    case SaveOutcome::kWhole: return u"Recovered data has been saved.";
    case SaveOutcome::kWholeButUnread:
      return u"Recovered data has been saved, except what could not be read from the damaged file.";
    case SaveOutcome::kPartly: break;
  }
  return u"Some of the recovered data could not be saved.";
}
