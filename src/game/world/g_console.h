#pragma once
// The game's hook for console lines that name no command and no dvar.

// True when the game handled the line in the innermost console argument level.
bool G_HandleServerConsoleCommand();
