#pragma once
// Networked dvars and script client data.

void NetDvar_RebuildList();
