// Placeholders for bots and agents, which are not built yet.
#include "ai/bots/bot_path_data.h"

// not built yet: no bot path data.
void Bot_AllocPathData() {}
// not built yet
void Bot_FreePathData() {}

#include "ai/bots/bot_names.h"

// not built yet: without the name table every bot is called "bot".
const char* Bot_PickName() { return "bot"; }
