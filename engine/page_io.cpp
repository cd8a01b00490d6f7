// Page reading and RC4 page decoding.
#include "engine/mdb_parent.h"

// Not built yet: each returns its failure value.
bool MdbParent::ReadPage(int) { return false; }
