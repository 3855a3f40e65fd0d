#pragma once
// What the weapon state machine asks of the player animation script run-time: its script
// events and the event choice (the chosen command's duration + 50 ms, or -1).
#include "game/shared/anim/bg_anim_script.h"
