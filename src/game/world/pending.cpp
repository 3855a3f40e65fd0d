// Placeholders for the game world, which is not built yet.
#include "game/world/g_services.h"

// not built yet: no game dvars.
void G_RegisterServerDvars() {}

// not built yet
void G_InitScriptStringConstants() {}

#include "game/world/g_console.h"

// not built yet: the game handles no console lines.
bool G_HandleServerConsoleCommand() { return false; }
