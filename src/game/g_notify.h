#pragma once
// Script notifies sent to game entities on behalf of the core.
#include <cstdint>

#include "script/scr_string.h"

// Notifies the entity with the name and no arguments, only while the script runtime runs.
void G_NotifyEntityCommand(int32_t entityNumber, ScrStringId name);
