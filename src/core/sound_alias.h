#pragma once
// Sound alias lookup by name (the server keeps no sound data).

// The sound alias of that name, or null when there is none.
void* Com_FindSoundAlias(const char* name);
