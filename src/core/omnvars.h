#pragma once
// Omnvars: script-visible values networked with the player state.

void Omnvar_LoadDefinitions();
