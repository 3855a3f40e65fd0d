#pragma once
// One synchronisation step of the device context before assets change (with a device).
void R_SyncDeviceContext();
