// Placeholders for the game world and the players, which are not built yet.
#include "game/g_notify.h"

// not built yet: the script runtime never runs, so nothing is notified.
void G_NotifyEntityCommand(int32_t entityNumber, ScrStringId name) {}
