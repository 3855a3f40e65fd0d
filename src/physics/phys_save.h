#pragma once
// Physics worlds and bodies in the game-state archive.
#include <cstdint>

#include "core/memfile.h"

struct PhysBody;
struct PhysBodyRecord;

// Writes or reads, by the memory file's direction. A bad section read is a drop error that
// leaves every world as it was.
void Phys_ArchiveWorlds(MemFile* file);
void Phys_SaveWorldBodies(int32_t world, MemFile* file);
void Phys_LoadWorldBodies(int32_t world, MemFile* file);
void Phys_WriteBodyRecord(const PhysBody* body, PhysBodyRecord* out);
// Bodies a server world can hold: 8 for the vehicles' world, 504 for the entities'. An archive
// carries fewer than that: a count at the limit is refused both ways.
int32_t Phys_WorldBodyLimit(int32_t world);
