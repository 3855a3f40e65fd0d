#pragma once
// The server's part of the history state a host migration carries: its words in the first
// segment, its block (client slots with their connection data, match data, stream sync) at
// the head of the second, and the order of the segments on both sides.
#include <cstdint>

#include "core/memfile.h"

// The whole archive body: the flagged settings, then segments 1 to 4.
void SV_WriteHistoryState(MemFile* file);
// Segments 2, 3 and 4; without the game, segment 2 holds only the server block.
void SV_WriteHistoryServerBlock(MemFile* file, bool game);
// Reads segments 3, 2 and 4. Everything the server keeps is read aside and put in place only
// after the whole read held; a failure is a drop error.
void SV_ReadHistoryServerBlock(const uint8_t* header, MemFile* file, bool game);

void SV_WriteHistoryServerWords(MemFile* file);
void SV_ReadHistoryServerWords(MemFile* file);
// Registers the name of every client slot in state 3 or above in the game's name table.
void SV_RegisterHistoryNames();
// The header's word at offset 12 (the migration count) and when the load began.
void SV_RecordHistoryLoad(int32_t word);
struct SvHistoryLoadRecord {
  int32_t word;
  int32_t startMs;
};
SvHistoryLoadRecord SV_GetHistoryLoadRecord();

// The game's reader names each slot whose bot state it restored; those slots come back as
// bots, which have no peer to reconnect them (SV_ReadmitRestoredBots).
void SV_NoteRestoredBot(int32_t clientNum);

// The server block items alone (tests build archives with them).
void SV_WriteHistoryServerItems(MemFile* file, bool game);
