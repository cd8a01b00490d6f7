// What an engine needs from the window that owns it. The main frame implements
// this; engine tests use a small stand-in. Values may be read from any thread.
#pragma once
#include "platform/core/wintypes.h"

class EngineOwner {
public:
  virtual ~EngineOwner() = default;
  // The user's Stop: page loops, data-page searches and the writer end early.
  virtual bool IsStopRequested() const = 0;
  // Generation of the scanned file: 3 (Access 97) or 4 (Access 2000-2010).
  virtual BYTE GetFileVersion() const = 0;
  // Non-zero: rows flagged deleted are listed and written too.
  virtual int GetShowDeleted() const = 0;
};
