#pragma once
// What the core needs of the game world.

void G_RegisterServerDvars();
void G_InitScriptStringConstants();
