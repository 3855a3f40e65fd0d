#pragma once
// Moving the hold of one script-string user to another (declared with the strings).
#include "script/scr_string.h"
