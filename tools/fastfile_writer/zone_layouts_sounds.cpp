// Stream layouts of sound assets.
#include "fastfile_writer/zone_layouts_sounds.h"

#include "fastfile_writer/zone_layouts_common.h"

namespace {

// Emits sound assets by walking their headers and nested records in stream order, with a table
// that maps asset types to header sizes and walkers. An alias list leads to alias records, and
// these to a file record whose first byte decides what it refers to. Loaded sounds put their
// samples in the temporary block and check the length first. Equipment tables pass three header
// counts to nested walkers through vars, which must be filled before the first record is walked.
constexpr bool kAlways = true;
constexpr bool kOrOffset = false;

bool SoundFile(FFWLayoutWalk& w, const FFWNode& r) {
  // Selector 1 is only a reference to a loaded sound. Selectors 2 and 3 may carry two strings, and
  // 3 adds a loaded sound at +32 after them. For other values nothing is emitted beyond the record
  // itself.
  const uint32_t selector = w.U8(r, 0);
  if (selector == 1) return w.Asset(r, 8, ASSET_TYPE_LOADED_SOUND);
  if (selector == 2 || selector == 3) {
    // The two strings are emitted only when the 16-bit value at +10 is zero; otherwise the fields
    // at +16 and +24 are left unvisited.
    if (w.U16(r, 8 + 2) == 0) {
      w.String(r, 16);
      w.String(r, 24);
    }
    if (selector == 3) w.Asset(r, 32, ASSET_TYPE_LOADED_SOUND);
  }
  return !w.failed();
}

bool SoundExtra(FFWLayoutWalk& w, const FFWNode& r) { return w.String(r, 8); }

bool Alias(FFWLayoutWalk& w, const FFWNode& r) {
  // Five strings in a row, at +0, +8, +16, +24 and +32.
  for (uint32_t at = 0; at <= 32; at += 8) w.String(r, at);
  w.Records(r, 40, 1, FFW_SOUND_FILE_SIZE, 4, kOrOffset, SoundFile);
  w.Asset(r, 120, ASSET_TYPE_SNDCURVE);
  w.Asset(r, 128, ASSET_TYPE_LPFCURVE);
  w.Asset(r, 136, ASSET_TYPE_REVERBSENDCURVE);
  w.Records(r, 160, 1, FFW_SOUND_EXTRA_SIZE, 4, kOrOffset, SoundExtra);
  w.Bytes(r, 176, 1, 32, 4, kOrOffset);
  w.Asset(r, 192, ASSET_TYPE_DOPPLERPRESET);
  return !w.failed();
}

bool Sound(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, 8, static_cast<uint32_t>(w.I32(h, 16)), FFW_SOUND_ALIAS_SIZE, 4, kOrOffset, Alias);
  w.Leave();
  return !w.failed();
}

// Serves headers whose only reference is a name. The table needs walkers that take just the walk
// and the header, so NameAt0 and NameAt8 bind the offset.
bool NameOnly(FFWLayoutWalk& w, const FFWNode& h, uint32_t nameAt) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, nameAt);
  w.Leave();
  return !w.failed();
}
bool NameAt0(FFWLayoutWalk& w, const FFWNode& h) { return NameOnly(w, h, 0); }
bool NameAt8(FFWLayoutWalk& w, const FFWNode& h) { return NameOnly(w, h, 8); }

bool LoadedSound(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  // The embedded record at +8: the samples in the temporary block, then the second data.
  const FFWField* f = w.Field(h, 8, FFW_SHAPE_TEMPORARY);
  // With no field, or one of another kind, the sample block is skipped and the walk goes on with
  // the data at +16.
  if (f && (f->kind == FFW_FIELD_INLINE || f->kind == FFW_FIELD_SHARED)) {
    const int32_t size = w.I32(h, 8 + 40);
    // The length at +48 of the header must equal the bytes supplied: 4096 there needs exactly 4096
    // bytes. The sign is tested first, because a negative value cast to size_t would become a very
    // large number.
    if (size < 0 || static_cast<size_t>(size) != f->bytes.size()) return w.Fail("loaded_sound: the sample length does not match");
    if (f->kind == FFW_FIELD_SHARED && f->label == FFW_NO_LABEL) return w.Fail("shared samples without a slot");
    w.Enter(FFW_BLOCK_TEMP);
    // The alias slot is added inside the temporary block and ahead of the samples, which is why a
    // missing label is rejected before Enter.
    if (f->kind == FFW_FIELD_SHARED) FFW_AddAliasSlot(w.out(), f->label);
    FFW_AddBytes(w.out(), f->bytes.data(), f->bytes.size(), 1);
    w.Leave();
  }
  // The second data belongs to the same embedded record: its field is at header +16 and its length
  // at +52.
  w.Bytes(h, 8 + 8, static_cast<uint32_t>(w.I32(h, 8 + 44)), 1, 1, kOrOffset);
  w.Leave();
  return !w.failed();
}

bool DriverGlobals(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Bytes(h, 16, 1, FFW_SNDDRIVERGLOBALS_DATA_SIZE, 4, kAlways);
  w.Leave();
  return !w.failed();
}

// equipsndtable: vars[0..2] hold the header's counts at +8, +12, +16.
bool StringRecord(FFWLayoutWalk& w, const FFWNode& r) { return w.String(r, 0); }
bool AliasPair(FFWLayoutWalk& w, const FFWNode& r) {
  w.SoundAlias(r, 0);
  w.SoundAlias(r, 8);
  return !w.failed();
}
bool AliasPairs14(FFWLayoutWalk& w, const FFWNode& r) {
  for (uint32_t i = 0; i < 14; ++i) {
    w.SoundAlias(r, 16 * i);
    w.SoundAlias(r, 16 * i + 8);
  }
  return !w.failed();
}
// The innermost level of the tables at +40 and +48. With counts a = 2, b = 3 and c = 4, each table
// has 2 records, each leading to 3 more, and each of those to 4 * 12 = 48 bytes, 288 bytes in all
// at this level.
bool Equip6(FFWLayoutWalk& w, const FFWNode& r) {
  return w.Bytes(r, 0, static_cast<uint64_t>(w.vars[2]), 12, 4, kAlways);
}
bool Equip2(FFWLayoutWalk& w, const FFWNode& r) {
  return w.Records(r, 0, static_cast<uint64_t>(w.vars[1]), 8, 4, kAlways, Equip6);
}
bool Equip3(FFWLayoutWalk& w, const FFWNode& r) {
  return w.Records(r, 0, static_cast<uint64_t>(w.vars[2]), 16, 4, kAlways, AliasPair);
}

bool EquipSndTable(FFWLayoutWalk& w, const FFWNode& h) {
  const uint32_t a = w.U32(h, 8);
  const uint32_t b = w.U32(h, 12);
  const uint32_t c = w.U32(h, 16);
  // Equip2, Equip3 and Equip6 get only their own record, so they take their counts from vars. They
  // read these values and do not change them, which lets one setting serve all the tables below.
  w.vars[0] = a;
  w.vars[1] = b;
  w.vars[2] = c;
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, 24, a, 8, 4, kAlways, StringRecord);
  // These records are 16 bytes and those above 8, yet both have their string at +0, so one walker
  // serves both.
  w.Records(h, 32, b, 16, 4, kAlways, StringRecord);
  w.Records(h, 40, a, 8, 4, kAlways, Equip2);
  w.Records(h, 48, a, 8, 4, kAlways, Equip2);
  w.Records(h, 56, a, 8, 4, kAlways, Equip3);
  w.Records(h, 64, b, 8, 4, kAlways, Equip3);
  w.Records(h, 72, c, 16, 4, kAlways, AliasPair);
  // 224 bytes are 14 pairs of two 8-byte sound aliases, so AliasPairs14 visits offsets 0 to 216.
  w.Records(h, 80, a, 224, 4, kAlways, AliasPairs14);
  w.Leave();
  return !w.failed();
}

const FFWTypeLayout kLayouts[] = {
    {ASSET_TYPE_SOUND, FFW_SOUND_SIZE, Sound},
    {ASSET_TYPE_SNDCURVE, FFW_SNDCURVE_SIZE, NameAt8},
    {ASSET_TYPE_LPFCURVE, FFW_SNDCURVE_SIZE, NameAt8},
    {ASSET_TYPE_REVERBSENDCURVE, FFW_SNDCURVE_SIZE, NameAt8},
    {ASSET_TYPE_LOADED_SOUND, FFW_LOADED_SOUND_SIZE, LoadedSound},
    {ASSET_TYPE_SNDDRIVERGLOBALS, FFW_SNDDRIVERGLOBALS_SIZE, DriverGlobals},
    {ASSET_TYPE_REVERBPRESET, FFW_REVERBPRESET_SIZE, NameAt0},
    {ASSET_TYPE_DOPPLERPRESET, FFW_DOPPLERPRESET_SIZE, NameAt0},
    {ASSET_TYPE_EQUIPSNDTABLE, FFW_EQUIPSNDTABLE_SIZE, EquipSndTable},
};

}  // namespace

// The count pointer is written without a test and must not be null. The returned table lives as
// long as the program.
const FFWTypeLayout* FFW_SoundLayouts(size_t* count) {
  *count = sizeof(kLayouts) / sizeof(kLayouts[0]);
  return kLayouts;
}
