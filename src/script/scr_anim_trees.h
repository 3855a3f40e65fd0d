#pragma once
// What game code asks of the loaded anim tree files.
#include "script/scr_animtree.h"
