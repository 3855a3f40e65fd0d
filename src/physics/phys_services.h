#pragma once
// What the core needs of physics.

void Phys_RegisterDvars();
void Phys_Shutdown();
