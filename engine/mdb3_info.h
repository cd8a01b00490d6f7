// Mdb3_Info: the Access 97 (Jet 3) engine, 2048-byte pages. No state of its own.
#pragma once
#include "engine/mdb_parent.h"

class Mdb3_Info : public MdbParent {
public:
  Mdb3_Info();
  ~Mdb3_Info() override;
};
