#pragma once
// Bot clients that scripts let into the game once their streamed assets are in.
#include <cstdint>

// True for a bot client's slot whose streamed-asset synchronisation has no part pending.
bool SV_BotIsStreamSynced(int32_t clientNum);
// A synchronised bot client is sent the game state and made active; false otherwise.
bool SV_BotEnterGame(int32_t clientNum);
