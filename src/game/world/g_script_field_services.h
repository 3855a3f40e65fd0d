#pragma once
// The script fields of records other than the entity's own: client, sentient, agent and
// vehicle sub-tables of entity field ids, HUD elements, path nodes and vehicle nodes. Each
// read stores one value with its own reference; each write takes the value being written.
#include <cstdint>

#include "script/scr_value.h"

struct GameClient;
struct Sentient;
struct Agent;
struct VehicleInstance;

// Each sub-table adds its rows to the entity class with its class bits (row | class).
void G_RegisterClientFields();
void Sentient_RegisterFields();
void VEH_RegisterFields();
void Agent_RegisterFields();
// The path-node class's own fields (read only).
void PathNode_RegisterFields();

void G_ReadClientField(GameClient* client, int32_t row, ScrValue* out);
void G_WriteClientField(GameClient* client, int32_t row, const ScrValue* value);
void Sentient_ReadField(Sentient* sentient, int32_t row, ScrValue* out);
void Sentient_WriteField(Sentient* sentient, int32_t row, const ScrValue* value);
void Sentient_ScriptGetTeam(const Sentient* sentient, ScrValue* out);
void Sentient_ScriptSetTeam(Sentient* sentient, const ScrValue* value);
void Sentient_ScriptGetMaxSightDistSq(const Sentient* sentient, ScrValue* out);
void Sentient_ScriptSetMaxSightDistSq(Sentient* sentient, const ScrValue* value);
void Agent_ReadField(Agent* agent, int32_t row, ScrValue* out);
void Agent_WriteField(Agent* agent, int32_t row, const ScrValue* value);
void VEH_ReadField(VehicleInstance* vehicle, int32_t row, ScrValue* out);
void VEH_WriteField(VehicleInstance* vehicle, int32_t row, const ScrValue* value);
void G_ReadHudElemField(int32_t index, int32_t field, ScrValue* out);
void G_WriteHudElemField(int32_t index, int32_t field, const ScrValue* value);
void PathNode_ReadField(int32_t node, int32_t field, ScrValue* out);
void VEH_ReadNodeField(int32_t node, int32_t field, ScrValue* out);
