// Mdb_Info: the Access 2000-2010 (Jet 4 / ACE) engine, 4096-byte pages.
// Its CWnd part never shows a window: it only owns the writer's message box.
#pragma once
#include "engine/mdb_parent.h"
#include "platform/core/window.h"

class Mdb_Info : public CWnd, public MdbParent {
public:
  Mdb_Info();
  ~Mdb_Info() override;
};
