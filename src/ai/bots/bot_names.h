#pragma once
// The bot name table.

// A name for a new bot.
const char* Bot_PickName();
