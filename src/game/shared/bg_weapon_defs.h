#pragma once
// The shared weapon definition table, as far as the core touches it.

// Empties the weapon definition table (weapon count 0, default weapon 0).
void BG_ClearWeaponDefs();
