#pragma once
// The running match's data record, for the server's performance upload.
#include <cstdint>

struct StructuredDataDef;

// The record and its definition; null while no definition was set.
uint8_t* GScr_GetMatchDataRecord(const StructuredDataDef** def);
