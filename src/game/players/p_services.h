#pragma once
// What the core needs of players and the script builtins.

void Cust_Init();
void GScr_ReleasePlayerDataString();
