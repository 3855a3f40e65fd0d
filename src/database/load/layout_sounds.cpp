// Stream readers of sound alias lists, sound curves, loaded sounds, the sound driver's globals,
// reverb and doppler presets and the equipment sound table.
#include <cstring>

#include "core/common_misc.h"
#include "database/assets/sounds.h"
#include "database/fastfile.h"
#include "database/load/layouts.h"
#include "database/load/layout_walk.h"

using namespace dbload;

namespace {

// A sound named by an 8-byte record holding its name: the checked shape the other layouts use.
void Load_SoundAliasByName(uint8_t* record, size_t at) { SoundAliasByName(record, at); }

// The head of a streamed or primed sound: a string pair at its +8 unless its 16-bit +2 is set.
void Load_SoundFileHead(uint8_t* head) {
  // The caller passes file +8, so the two names land at file +16 and +24. That leaves file +32
  // free for the loaded sound of a primed file.
  if (U16(head, 2) != 0) return;
  String(head, 8);
  String(head, 16);
}

void Load_SoundFile(uint8_t* file) {  // sound/2, 56 bytes
  // The first byte decides how the bytes from +8 on are understood. Reading it wrongly would treat
  // names as an asset reference or the reverse, and a kind not listed here consumes nothing more.
  switch (U8(file, 0)) {
    case SOUND_FILE_LOADED:
      Asset(ASSET_TYPE_LOADED_SOUND, file, 8);
      break;
    case SOUND_FILE_STREAMED:
      Load_SoundFileHead(file + 8);
      break;
    case SOUND_FILE_PRIMED:
      Load_SoundFileHead(file + 8);
      Asset(ASSET_TYPE_LOADED_SOUND, file, 32);
      break;
    default:
      break;
  }
}

void Load_SndAlias(uint8_t* alias) {  // sound/1, 200 bytes
  // Five strings, at +0 to +32, come before everything else the alias refers to.
  for (size_t at = 0; at <= 32; at += 8) String(alias, at);
  // One sound file record, stored here or shared by offset. It is walked only when the call hands
  // back a record, because otherwise there are no nested bytes to read.
  uint8_t* file = InlineOrOffsetArray(alias + 40, 4, 1, sizeof(SoundFile));
  if (file) Load_SoundFile(file);
  Asset(ASSET_TYPE_SNDCURVE, alias, 120);
  Asset(ASSET_TYPE_LPFCURVE, alias, 128);
  Asset(ASSET_TYPE_REVERBSENDCURVE, alias, 136);
  uint8_t* speakerMap = InlineOrOffsetArray(alias + 160, 4, 1, 416);
  // Of the 416 bytes of this record only the field at +8 is a reference, and the rest stays as
  // plain data.
  if (speakerMap) String(speakerMap, 8);
  InlineOrOffsetArray(alias + 176, 4, 1, 32);
  Asset(ASSET_TYPE_DOPPLERPRESET, alias, 192);
}

void Load_CurveHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  // All three curve asset types come through here and are sized as SndCurve, so their layouts have
  // to stay identical.
  Record(atStreamStart, h, sizeof(SndCurve));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, offsetof(SndCurve, name));
  DB_StreamLeaveBlock();
}

void Load_NamedHeader(void* header, bool atStreamStart, uint64_t headerSize) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, headerSize);
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  DB_StreamLeaveBlock();
}

// loaded_sound/1: the samples live only while the temporary block holds them.
void Load_LoadedSoundData(uint8_t* info) {
  DB_StreamEnterBlock(ZONE_BLOCK_TEMP);
  // As with image pixels, the raw value has to be examined before the read replaces it with a
  // pointer. Zero means no samples, and the remaining values are aliases to be resolved.
  uint64_t value = U64(info, 0);
  if (value == STREAM_FOLLOWS || value == STREAM_FOLLOWS_SHARED) {
    // The slot is taken before the samples are read and filled after, when the field holds the
    // pointer that later aliases need.
    uint64_t* slot = value == STREAM_FOLLOWS_SHARED ? DB_StreamReserveAliasSlot() : nullptr;
    // The length in bytes is at info +40, already present because the enclosing header was read
    // whole. A value of 8000 consumes exactly 8000 unaligned bytes.
    uint8_t* samples = InlineArray(info, 1, S32(info, 40), 1);
    ResourceHook(samples);
    if (slot) std::memcpy(slot, info, sizeof(*slot));
  } else if (value != 0) {
    DB_StreamResolveAlias(info);
  }
  DB_StreamLeaveBlock();
  // This second buffer is read after the temporary block is left, so it lands in the caller's main
  // block and outlives the samples. Moving it above the leave call would change where it is
  // stored.
  InlineOrOffsetArray(info + 8, 1, S32(info, 44), 1);
}

}  // namespace

void Load_SndAliasListHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(SndAliasList));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  // The count is signed and is used twice, for the array read and for the walk. Each alias has its
  // nested data read completely before the next alias starts.
  int32_t count = S32(h, offsetof(SndAliasList, count));
  uint8_t* aliases = InlineOrOffsetArray(h + offsetof(SndAliasList, head), 4, count, sizeof(SndAlias));
  EachRecord(aliases, count, sizeof(SndAlias), Load_SndAlias);
  DB_StreamLeaveBlock();
}

void Load_SndCurveHeader(void* header, bool atStreamStart) { Load_CurveHeader(header, atStreamStart); }
void Load_LpfCurveHeader(void* header, bool atStreamStart) { Load_CurveHeader(header, atStreamStart); }
void Load_ReverbSendCurveHeader(void* header, bool atStreamStart) { Load_CurveHeader(header, atStreamStart); }

void Load_LoadedSoundHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(LoadedSound));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  Load_LoadedSoundData(h + offsetof(LoadedSound, data));
  DB_StreamLeaveBlock();
}

void Load_SndDriverGlobalsHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(SndDriverGlobals));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  // One block of fixed size is read without looking inside it, so it must contain no references of
  // its own.
  InlineArray(h + offsetof(SndDriverGlobals, globals), 4, 1, SND_DRIVER_GLOBALS_SIZE);
  DB_StreamLeaveBlock();
}

void Load_ReverbPresetHeader(void* header, bool atStreamStart) {
  Load_NamedHeader(header, atStreamStart, sizeof(ReverbPreset));
}
void Load_DopplerPresetHeader(void* header, bool atStreamStart) {
  Load_NamedHeader(header, atStreamStart, sizeof(DopplerPreset));
}

void Load_EquipSoundTableHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(EquipSoundTable));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  // The counts are widened from unsigned 32 bits, so a large value stays positive instead of
  // turning negative. These three sizes describe every array in the asset.
  int64_t a = U32(h, offsetof(EquipSoundTable, countA));
  int64_t b = U32(h, offsetof(EquipSoundTable, countB));
  int64_t c = U32(h, offsetof(EquipSoundTable, countC));

  // Pairs of sound aliases (equipsndtable/4).
  auto pairs = [](uint8_t* data, int64_t count) {
    // The pair is walked in place: two 8-byte sound references at +0 and +8, whose names follow in
    // that order.
    EachRecord(data, count, 16, [](uint8_t* pair) {
      Load_SoundAliasByName(pair, 0);
      Load_SoundAliasByName(pair, 8);
    });
  };
  // equipsndtable/6: 12-byte elements, c of them.
  auto rows = [c](uint8_t* data, int64_t count) {
    // Each row is only an 8-byte pointer field, and its c elements are read when the walk reaches
    // it.
    EachRecord(data, count, 8, [c](uint8_t* row) { InlineArray(row, 4, c, 12); });
  };
  // equipsndtable/2: b rows each.
  auto tables = [b, rows](uint8_t* data, int64_t count) {
    // This adds one more level: every table points to b rows, and every row to c elements. With a
    // = 2, b = 3 and c = 4 one call reads 2 * 3 * 4 = 24 elements, 288 bytes. The walk goes depth
    // first, so one table is finished before the next begins.
    EachRecord(data, count, 8, [b, rows](uint8_t* table) { rows(InlineArray(table, 4, b, 8), b); });
  };
  // equipsndtable/3: c pairs each.
  auto pairLists = [c, pairs](uint8_t* data, int64_t count) {
    // The count is captured by value, as are the helpers, so the nested lambdas depend on no outer
    // local by reference.
    EachRecord(data, count, 8, [c, pairs](uint8_t* list) { pairs(InlineArray(list, 4, c, 16), c); });
  };

  uint8_t* names = InlineArray(h + 24, 4, a, 8);
  EachRecord(names, a, 8, [](uint8_t* name) { String(name, 0); });
  uint8_t* entries = InlineArray(h + 32, 4, b, 16);
  // Entries are 16 bytes with a string in the first 8, unlike the names above, which are bare
  // 8-byte string fields.
  EachRecord(entries, b, 16, [](uint8_t* entry) { String(entry, 0); });
  tables(InlineArray(h + 40, 4, a, 8), a);
  tables(InlineArray(h + 48, 4, a, 8), a);
  pairLists(InlineArray(h + 56, 4, a, 8), a);
  // This list has b entries where the one before has a, though both point to runs of c pairs.
  // Mark_EquipSoundTable uses the same two counts.
  pairLists(InlineArray(h + 64, 4, b, 8), b);
  pairs(InlineArray(h + 72, 4, c, 16), c);
  uint8_t* sets = InlineArray(h + 80, 4, a, 224);
  // The pairs are embedded in the set: 14 * 16 = 224 bytes, the whole record. They arrive with the
  // array itself, so no further array read is needed, only the walk over the names.
  EachRecord(sets, a, 224, [pairs](uint8_t* set) { pairs(set, 14); });
  DB_StreamLeaveBlock();
}

// Each alias's samples, curves and doppler preset; the first that cannot be marked leaves the
// whole sound unmarked.
int32_t Mark_SndAliasList(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  return MarkEach(Ptr(h, offsetof(SndAliasList, head)), S32(h, offsetof(SndAliasList, count)), sizeof(SndAlias),
                  [](const uint8_t* alias) -> int32_t {
                    // The file record is optional, and an alias without one still has its curves
                    // and preset marked.
                    if (const uint8_t* file = MarkRecord(alias, offsetof(SndAlias, soundFile), sizeof(SoundFile))) {
                      // Only loaded and primed files refer to a sound asset, at +8 and +32 as in
                      // Load_SoundFile. A streamed file has names only and passes straight
                      // through.
                      if (U8(file, 0) == SOUND_FILE_LOADED && !MarkAsset(ASSET_TYPE_LOADED_SOUND, file, 8)) return 0;
                      if (U8(file, 0) == SOUND_FILE_PRIMED && !MarkAsset(ASSET_TYPE_LOADED_SOUND, file, 32)) return 0;
                    }
                    // The chain stops at the first reference that fails, and the result is turned
                    // into the 1 or 0 that MarkEach expects from its callback.
                    return MarkAsset(ASSET_TYPE_SNDCURVE, alias, 120) && MarkAsset(ASSET_TYPE_LPFCURVE, alias, 128) &&
                                   MarkAsset(ASSET_TYPE_REVERBSENDCURVE, alias, 136) &&
                                   MarkAsset(ASSET_TYPE_DOPPLERPRESET, alias, 192)
                               ? 1
                               : 0;
                  });
}

// Sounds never stop the pass: one that cannot be marked only stays unmarked.
int32_t Mark_EquipSoundTable(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  const int64_t a = U32(h, offsetof(EquipSoundTable, countA));
  const int64_t b = U32(h, offsetof(EquipSoundTable, countB));
  const int64_t c = U32(h, offsetof(EquipSoundTable, countC));
  auto pairs = [](const uint8_t* data, int64_t count) {
    // The results of MarkSound are dropped on purpose of the rule above, and returning 1 keeps the
    // walk going to the next pair.
    MarkEach(data, count, 16, [](const uint8_t* pair) {
      MarkSound(pair, 0);
      MarkSound(pair, 8);
      return 1;
    });
  };
  auto pairLists = [c, pairs](const uint8_t* data, int64_t count) {
    MarkEach(data, count, 8, [c, pairs](const uint8_t* list) {
      pairs(Ptr(list, 0), c);
      return 1;
    });
  };
  // The tables at +40 and +48 are left out because their 12-byte elements are read as plain data,
  // with no sound reference to mark.
  pairLists(Ptr(h, 56), a);
  pairLists(Ptr(h, 64), b);
  pairs(Ptr(h, 72), c);
  MarkEach(Ptr(h, 80), a, 224, [pairs](const uint8_t* set) {
    // The same 14 embedded pairs as in the loader, addressed directly in the record without
    // following a pointer.
    pairs(set, 14);
    return 1;
  });
  return 1;
}
