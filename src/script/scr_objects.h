#pragma once
// Script objects as the server uses them for its client slots.
#include "script/scr_fields.h"
#include "script/scr_variable.h"
