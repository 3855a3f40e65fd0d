#pragma once
// The shared game rules' networked dvars, which must exist before the networked dvar list is
// built.

void BG_RegisterNetworkedDvars();
