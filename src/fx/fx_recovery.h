#pragma once
// The effects system's part in the recovery from an error.
// Clears the effects system's flag that an error leaves set.
void FX_ClearFlagAfterError();
