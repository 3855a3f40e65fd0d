#pragma once
// What the core needs of the game world.

void G_RegisterServerDvars();
// Creates the script string constants (process start-up and every game start).
void G_InitScriptConstants();
