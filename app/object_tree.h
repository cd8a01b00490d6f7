// The tree control of the tree pane: the check-box tree of recovered objects.
#pragma once
#include "app/object_tree_ctrl.h"
