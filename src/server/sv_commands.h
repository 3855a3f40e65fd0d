#pragma once
// The server console commands' services that the game's builtins and the host use.
#include <cstdint>

struct ServerClient;

void SV_AddDedicatedServerCommands();
// Argument 1 of the current command as a player name or a slot number; null (with the
// console line saying why) when it names nobody. byName reports a missing player.
ServerClient* SV_FindClientByName(bool report);
ServerClient* SV_FindClientBySlot();
// True when the client was kicked or a host migration was queued in its place.
bool SV_KickClient(ServerClient* client, char* nameOut, int32_t size, char* guidOut, const char* reason);
void SV_KickClientSlot(int32_t clientNum, const char* reason);
void SV_BanClient(ServerClient* client);
void SV_UnbanCommand(const char* text);
void SV_MapCommand(const char* name, bool keepResources);
void SV_MapRestart(int32_t keepClients, bool full);
// The game's restart: recorded, run at the next main-thread step.
void SV_RequestScriptRestart(int32_t keepClients);
