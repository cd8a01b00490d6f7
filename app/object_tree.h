// The tree control of the tree pane: the check-box tree (object_tree_ctrl.h)
// when it is part of the sources, else the plain stand-in with the same calls.
#pragma once
#if __has_include("app/object_tree_ctrl.h")
#include "app/object_tree_ctrl.h"
#define VELMORA_CHECKBOX_TREE 1
#else
#include "app/plain_object_tree.h"
#endif
