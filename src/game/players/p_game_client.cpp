// The client records.
#include "game/players/p_game_client.h"

GameClient g_clients[GAME_CLIENT_COUNT];
