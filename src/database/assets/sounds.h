#pragma once
// Header records of sound aliases, curves and sound presets, as the zone stream lays them out.
// Pointer fields hold addresses once loaded; bytes the loader does not treat are kept as data.
#include <cstddef>
#include <cstdint>

// The stream places these records (and the arrays of them) on 4-byte boundaries only: their
// declared alignment is 4, so that every access through them is well defined.
#pragma pack(push, 4)

struct LoadedSound;
struct SndCurve;
struct LpfCurve;
struct ReverbSendCurve;
struct DopplerPreset;
struct SndAliasList;

// sound/2: where an alias's samples come from, by the kind byte at 0.
enum SoundFileKind : uint8_t {
  SOUND_FILE_LOADED = 1,    // a loaded_sound asset at +8
  SOUND_FILE_STREAMED = 2,  // a 32-byte streamed record at +8
  SOUND_FILE_PRIMED = 3,    // the streamed head and a loaded_sound asset at +32
};

struct SoundFile {
  uint8_t type;
  uint8_t data1[7];
  union {
    LoadedSound* loadSnd;       // SOUND_FILE_LOADED
    uint8_t streamed[48];       // head (24 bytes: 16-bit at +2, string pair at +8) and more
  } u;
};
static_assert(sizeof(SoundFile) == 56, "sound file record");

// sound/1: one alias entry.
struct SndAlias {
  const char* aliasName;
  const char* subtitle;
  const char* secondaryAliasName;
  const char* chainAliasName;
  const char* mixerGroup;
  SoundFile* soundFile;
  uint8_t data48[72];
  SndCurve* volumeFalloffCurve;
  LpfCurve* lpfCurve;
  ReverbSendCurve* reverbSendCurve;
  uint8_t data144[16];
  uint8_t* speakerMap;   // 416 bytes, a string at its +8
  uint8_t data168[8];
  uint8_t* extra;        // 32 bytes
  uint8_t data184[8];
  DopplerPreset* dopplerPreset;
};
static_assert(sizeof(SndAlias) == 200, "sound alias entry");
static_assert(offsetof(SndAlias, soundFile) == 40 && offsetof(SndAlias, volumeFalloffCurve) == 120 &&
                  offsetof(SndAlias, speakerMap) == 160 && offsetof(SndAlias, extra) == 176 &&
                  offsetof(SndAlias, dopplerPreset) == 192,
              "sound alias fields");

// sound header.
struct SndAliasList {
  const char* name;
  SndAlias* head;
  int32_t count;
  uint8_t data20[4];
};
static_assert(sizeof(SndAliasList) == 24, "sound header size");
static_assert(offsetof(SndAliasList, name) == 0, "sound name place");
static_assert(offsetof(SndAliasList, head) == 8 && offsetof(SndAliasList, count) == 16, "sound aliases");

// sndcurve header.
struct SndCurve {
  uint8_t data0[8];
  const char* name;
  uint8_t data16[136];
};
static_assert(sizeof(SndCurve) == 152, "sndcurve header size");
static_assert(offsetof(SndCurve, name) == 8, "sndcurve name place");

// lpfcurve header.
struct LpfCurve {
  uint8_t data0[8];
  const char* name;
  uint8_t data16[136];
};
static_assert(sizeof(LpfCurve) == 152, "lpfcurve header size");
static_assert(offsetof(LpfCurve, name) == 8, "lpfcurve name place");

// reverbsendcurve header.
struct ReverbSendCurve {
  uint8_t data0[8];
  const char* name;
  uint8_t data16[136];
};
static_assert(sizeof(ReverbSendCurve) == 152, "reverbsendcurve header size");
static_assert(offsetof(ReverbSendCurve, name) == 8, "reverbsendcurve name place");

// loaded_sound/1: the samples (kept only while the temporary block holds them) and a second
// data array that stays.
struct LoadedSoundInfo {
  uint8_t* samples;
  uint8_t* seekTable;
  uint8_t data16[24];
  int32_t sampleSize;
  int32_t seekTableSize;
};
static_assert(sizeof(LoadedSoundInfo) == 48, "loaded sound data");

// loaded_sound header.
struct LoadedSound {
  const char* name;
  LoadedSoundInfo data;
};
static_assert(sizeof(LoadedSound) == 56, "loaded_sound header size");
static_assert(offsetof(LoadedSound, name) == 0, "loaded_sound name place");

constexpr uint64_t SND_DRIVER_GLOBALS_SIZE = 1456;

// snddriverglobals header.
struct SndDriverGlobals {
  const char* name;
  uint8_t data8[8];
  uint8_t* globals;  // SND_DRIVER_GLOBALS_SIZE bytes
};
static_assert(sizeof(SndDriverGlobals) == 24, "snddriverglobals header size");
static_assert(offsetof(SndDriverGlobals, name) == 0, "snddriverglobals name place");

// reverbpreset header.
struct ReverbPreset {
  const char* name;
  uint8_t data8[64];
};
static_assert(sizeof(ReverbPreset) == 72, "reverbpreset header size");
static_assert(offsetof(ReverbPreset, name) == 0, "reverbpreset name place");

// equipsndtable/4: a pair of sounds named in the stream and looked up at load.
struct EquipSoundPair {
  SndAliasList* first;
  SndAliasList* second;
};
static_assert(sizeof(EquipSoundPair) == 16, "equipment sound pair");

// equipsndtable header. countA counts the names and most tables, countB the entries, countC
// the pairs of each list.
struct EquipSoundTable {
  const char* name;
  uint32_t countA;
  uint32_t countB;
  uint32_t countC;
  uint8_t data20[4];
  const char** names;          // countA strings
  uint8_t* entries;            // countB records of 16 bytes, a string at 0
  uint8_t* tables[2];          // countA records pointing to countB rows of countC 12-byte cells
  uint8_t* pairListsA;         // countA lists of countC pairs
  uint8_t* pairListsB;         // countB lists of countC pairs
  EquipSoundPair* pairs;       // countC pairs
  uint8_t* pairSets;           // countA sets of 14 pairs
};
static_assert(sizeof(EquipSoundTable) == 88, "equipsndtable header size");
static_assert(offsetof(EquipSoundTable, name) == 0, "equipsndtable name place");
static_assert(offsetof(EquipSoundTable, names) == 24 && offsetof(EquipSoundTable, pairSets) == 80,
              "equipsndtable tables");

// dopplerpreset header.
struct DopplerPreset {
  const char* name;
  uint8_t data8[24];
};
static_assert(sizeof(DopplerPreset) == 32, "dopplerpreset header size");
static_assert(offsetof(DopplerPreset, name) == 0, "dopplerpreset name place");

#pragma pack(pop)
