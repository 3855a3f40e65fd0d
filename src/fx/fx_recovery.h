#pragma once
// The effects system's part in the recovery from an error.
// Clears the flag of client 0's effect system that an error leaves set.
void FX_OnErrorRecovery();
