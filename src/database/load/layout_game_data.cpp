// Stream readers of raw files, script files, string tables, leaderboard definitions,
// structured-data definitions, net constant strings and scriptables.
#include <cstring>

#include "database/assets/game_data.h"
#include "database/fastfile.h"
#include "database/load/layouts.h"
#include "database/load/layout_walk.h"

using namespace dbload;

namespace {

// count records of one script string each, at the record's start.
void Load_ScriptStringRecords(uint8_t* data, int64_t count, uint64_t stride) {
  EachRecord(data, count, stride, [](uint8_t* record) { ScriptString(record, 0); });
}

void Load_StructuredDataDef(uint8_t* def) {
  int64_t enumCount = S32(def, offsetof(StructuredDataDef, enumCount));
  uint8_t* enums = InlineArray(def + offsetof(StructuredDataDef, enums), 4, enumCount, sizeof(StructuredDataEnum));
  EachRecord(enums, enumCount, sizeof(StructuredDataEnum), [](uint8_t* e) {
    int64_t count = S32(e, offsetof(StructuredDataEnum, entryCount));
    uint8_t* entries = InlineArray(e + offsetof(StructuredDataEnum, entries), 4, count, sizeof(StructuredDataEnumEntry));
    Load_ScriptStringRecords(entries, count, sizeof(StructuredDataEnumEntry));
  });
  int64_t structCount = S32(def, offsetof(StructuredDataDef, structCount));
  uint8_t* structs = InlineArray(def + offsetof(StructuredDataDef, structs), 4, structCount, sizeof(StructuredDataStruct));
  EachRecord(structs, structCount, sizeof(StructuredDataStruct), [](uint8_t* st) {
    int64_t count = S32(st, offsetof(StructuredDataStruct, memberCount));
    uint8_t* members = InlineArray(st + offsetof(StructuredDataStruct, members), 4, count, sizeof(StructuredDataMember));
    Load_ScriptStringRecords(members, count, sizeof(StructuredDataMember));
  });
  InlineArray(def + offsetof(StructuredDataDef, indexedArrays), 4, S32(def, offsetof(StructuredDataDef, indexedArrayCount)),
              sizeof(StructuredDataIndexedArray));
  InlineArray(def + offsetof(StructuredDataDef, enumArrays), 4, S32(def, offsetof(StructuredDataDef, enumArrayCount)),
              sizeof(StructuredDataEnumArray));
}

// The effect and its tag of a scriptable event or action.
void Load_ScriptableFx(uint8_t* record) {
  Asset(ASSET_TYPE_FX, record, 0);
  ScriptString(record, 8);
}

void Load_ScriptableEvent(uint8_t* event) {  // scriptable/4
  uint8_t* data = event + offsetof(ScriptableEventDef, data);
  switch (S32(event, offsetof(ScriptableEventDef, kind))) {
    case SCRIPTABLE_EVENT_MODEL:
    case SCRIPTABLE_EVENT_PART_MODEL:
      Asset(ASSET_TYPE_XMODEL, data, 0);
      break;
    case SCRIPTABLE_EVENT_FX:
      Load_ScriptableFx(data);
      break;
    case SCRIPTABLE_EVENT_SOUND:
      SoundAliasByName(data, 0);
      break;
    case SCRIPTABLE_EVENT_TEXT:
    case SCRIPTABLE_EVENT_TEXT_AT_0:
      String(data, 0);
      break;
    case SCRIPTABLE_EVENT_TEXT_AT_16:
      String(data, 16);
      break;
    default:
      break;
  }
}

void Load_ScriptableState(uint8_t* state) {  // scriptable/3
  ScriptString(state, offsetof(ScriptableStateDef, name));
  ScriptString(state, offsetof(ScriptableStateDef, tag));
  int64_t count = U8(state, offsetof(ScriptableStateDef, eventCount));
  uint8_t* events = InlineOrOffsetArray(state + offsetof(ScriptableStateDef, events), 4, count, sizeof(ScriptableEventDef));
  EachRecord(events, count, sizeof(ScriptableEventDef), Load_ScriptableEvent);
}

void Load_ScriptablePart(uint8_t* part) {  // scriptable/1
  int64_t count = U8(part, offsetof(ScriptablePartDef, stateCount));
  uint8_t* states = InlineOrOffsetArray(part + offsetof(ScriptablePartDef, states), 4, count, sizeof(ScriptableStateDef));
  EachRecord(states, count, sizeof(ScriptableStateDef), Load_ScriptableState);
  ScriptString(part, offsetof(ScriptablePartDef, name));
}

void Load_ScriptableAction(uint8_t* action) {  // scriptable/2
  ScriptString(action, offsetof(ScriptableActionDef, name));
  uint8_t* data = action + offsetof(ScriptableActionDef, data);
  switch (S32(action, offsetof(ScriptableActionDef, kind))) {
    case SCRIPTABLE_ACTION_FX:
      Load_ScriptableFx(data);
      break;
    case SCRIPTABLE_ACTION_SOUND:
      SoundAliasByName(data, 0);
      break;
    default:
      break;
  }
}

}  // namespace

void Load_RawFileHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(RawFile));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, offsetof(RawFile, name));
  InlineArray(h + offsetof(RawFile, buffer), 1, S32(h, offsetof(RawFile, compressedLen)), 1);
  DB_StreamLeaveBlock();
}

void Load_StringTableHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(StringTable));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, offsetof(StringTable, name));
  // The lookups index cells by row and column: a negative dimension is a damaged stream even
  // when the other one is 0.
  int64_t columns = S32(h, offsetof(StringTable, columnCount));
  int64_t rows = S32(h, offsetof(StringTable, rowCount));
  if (columns < 0 || rows < 0) DB_FastFileReadError();
  int64_t count = columns * rows;
  uint8_t* cells = InlineArray(h + offsetof(StringTable, cells), 4, count, sizeof(StringTableCell));
  EachRecord(cells, count, sizeof(StringTableCell),
             [](uint8_t* cell) { String(cell, offsetof(StringTableCell, text)); });
  DB_StreamLeaveBlock();
}

void Load_ScriptFileHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(ScriptFile));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, offsetof(ScriptFile, name));
  // Source and compiled code go to the script block, one after the other.
  DB_StreamEnterBlock(ZONE_BLOCK_SCRIPT);
  InlineArray(h + offsetof(ScriptFile, buffer), 1, S32(h, offsetof(ScriptFile, compressedLen)), 1);
  DB_StreamLeaveBlock();
  DB_StreamEnterBlock(ZONE_BLOCK_SCRIPT);
  InlineArray(h + offsetof(ScriptFile, bytecode), 1, S32(h, offsetof(ScriptFile, bytecodeLen)), 1);
  DB_StreamLeaveBlock();
  DB_StreamLeaveBlock();
}

void Load_LeaderboardDefHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(LeaderboardDef));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, offsetof(LeaderboardDef, name));
  int64_t count = S32(h, offsetof(LeaderboardDef, columnCount));
  uint8_t* columns = InlineArray(h + offsetof(LeaderboardDef, columns), 4, count, sizeof(LeaderboardColumnDef));
  EachRecord(columns, count, sizeof(LeaderboardColumnDef), [](uint8_t* column) {
    String(column, offsetof(LeaderboardColumnDef, name));
    String(column, offsetof(LeaderboardColumnDef, statName));
  });
  DB_StreamLeaveBlock();
}

void Load_StructuredDataDefSetHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(StructuredDataDefSet));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, offsetof(StructuredDataDefSet, name));
  int64_t count = U32(h, offsetof(StructuredDataDefSet, defCount));
  uint8_t* defs = InlineArray(h + offsetof(StructuredDataDefSet, defs), 4, count, sizeof(StructuredDataDef));
  EachRecord(defs, count, sizeof(StructuredDataDef), Load_StructuredDataDef);
  DB_StreamLeaveBlock();
}

void Load_NetConstStringsHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(NetConstStrings));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, offsetof(NetConstStrings, name));
  int64_t count = U32(h, offsetof(NetConstStrings, count));
  uint8_t* strings = InlineOrOffsetArray(h + offsetof(NetConstStrings, strings), 8, count, 8);
  EachRecord(strings, count, 8, [](uint8_t* field) { String(field, 0); });
  DB_StreamLeaveBlock();
}

void Load_ScriptableDefHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(ScriptableDef));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, offsetof(ScriptableDef, name));
  Asset(ASSET_TYPE_XMODEL, h, offsetof(ScriptableDef, model));
  String(h, offsetof(ScriptableDef, text16));
  String(h, offsetof(ScriptableDef, text24));
  int64_t parts = U8(h, offsetof(ScriptableDef, partCount));
  uint8_t* part = InlineOrOffsetArray(h + offsetof(ScriptableDef, parts), 4, parts, sizeof(ScriptablePartDef));
  EachRecord(part, parts, sizeof(ScriptablePartDef), Load_ScriptablePart);
  int64_t actions = U8(h, offsetof(ScriptableDef, actionCount));
  uint8_t* action = InlineOrOffsetArray(h + offsetof(ScriptableDef, actions), 4, actions, sizeof(ScriptableActionDef));
  EachRecord(action, actions, sizeof(ScriptableActionDef), Load_ScriptableAction);
  DB_StreamLeaveBlock();
}

int32_t Mark_StructuredDataDefSet(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  int64_t defs = U32(h, offsetof(StructuredDataDefSet, defCount));
  return MarkEach(Ptr(h, offsetof(StructuredDataDefSet, defs)), defs, sizeof(StructuredDataDef), [](const uint8_t* def) {
    int64_t enums = S32(def, offsetof(StructuredDataDef, enumCount));
    MarkEach(Ptr(def, offsetof(StructuredDataDef, enums)), enums, sizeof(StructuredDataEnum), [](const uint8_t* e) {
      return MarkEach(Ptr(e, offsetof(StructuredDataEnum, entries)), S32(e, offsetof(StructuredDataEnum, entryCount)),
                      sizeof(StructuredDataEnumEntry), [](const uint8_t* entry) {
                        MarkScriptString(entry, 0);
                        return 1;
                      });
    });
    int64_t structs = S32(def, offsetof(StructuredDataDef, structCount));
    MarkEach(Ptr(def, offsetof(StructuredDataDef, structs)), structs, sizeof(StructuredDataStruct), [](const uint8_t* st) {
      return MarkEach(Ptr(st, offsetof(StructuredDataStruct, members)), S32(st, offsetof(StructuredDataStruct, memberCount)),
                      sizeof(StructuredDataMember), [](const uint8_t* member) {
                        MarkScriptString(member, 0);
                        return 1;
                      });
    });
    return 1;
  });
}

int32_t Mark_ScriptableDef(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  if (!MarkAsset(ASSET_TYPE_XMODEL, h, offsetof(ScriptableDef, model))) return 0;
  auto event = [](const uint8_t* e) -> int32_t {
    const uint8_t* data = e + offsetof(ScriptableEventDef, data);
    switch (S32(e, offsetof(ScriptableEventDef, kind))) {
      case SCRIPTABLE_EVENT_MODEL:
      case SCRIPTABLE_EVENT_PART_MODEL:
        return MarkAsset(ASSET_TYPE_XMODEL, data, 0);
      case SCRIPTABLE_EVENT_FX:
        if (!MarkAsset(ASSET_TYPE_FX, data, 0)) return 0;
        MarkScriptString(data, 8);
        return 1;
      case SCRIPTABLE_EVENT_SOUND:
        MarkSound(data, 0);
        return 1;
      default:
        return 1;
    }
  };
  auto state = [event](const uint8_t* s) -> int32_t {
    MarkScriptString(s, offsetof(ScriptableStateDef, name));
    MarkScriptString(s, offsetof(ScriptableStateDef, tag));
    return MarkEach(Ptr(s, offsetof(ScriptableStateDef, events)), U8(s, offsetof(ScriptableStateDef, eventCount)),
                    sizeof(ScriptableEventDef), event);
  };
  auto part = [state](const uint8_t* p) -> int32_t {
    if (!MarkEach(Ptr(p, offsetof(ScriptablePartDef, states)), U8(p, offsetof(ScriptablePartDef, stateCount)),
                  sizeof(ScriptableStateDef), state))
      return 0;
    MarkScriptString(p, offsetof(ScriptablePartDef, name));
    return 1;
  };
  if (!MarkEach(Ptr(h, offsetof(ScriptableDef, parts)), U8(h, offsetof(ScriptableDef, partCount)), sizeof(ScriptablePartDef),
                part))
    return 0;
  return MarkEach(Ptr(h, offsetof(ScriptableDef, actions)), U8(h, offsetof(ScriptableDef, actionCount)),
                  sizeof(ScriptableActionDef), [](const uint8_t* a) -> int32_t {
                    MarkScriptString(a, offsetof(ScriptableActionDef, name));
                    const uint8_t* data = a + offsetof(ScriptableActionDef, data);
                    switch (S32(a, offsetof(ScriptableActionDef, kind))) {
                      case SCRIPTABLE_ACTION_FX:
                        if (!MarkAsset(ASSET_TYPE_FX, data, 0)) return 0;
                        MarkScriptString(data, 8);
                        return 1;
                      case SCRIPTABLE_ACTION_SOUND:
                        MarkSound(data, 0);
                        return 1;
                      default:
                        return 1;
                    }
                  });
}

void DB_InstallLayoutMarkWalks() {
  DB_XAssetMarkWalks[ASSET_TYPE_STRUCTUREDDATADEF] = Mark_StructuredDataDefSet;
  DB_XAssetMarkWalks[ASSET_TYPE_SCRIPTABLE] = Mark_ScriptableDef;
  DB_XAssetMarkWalks[ASSET_TYPE_MENUFILE] = Mark_MenuList;
  DB_XAssetMarkWalks[ASSET_TYPE_MENU] = Mark_Menu;
  DB_XAssetMarkWalks[ASSET_TYPE_WEAPON] = Mark_WeaponCompleteDef;
  DB_XAssetMarkWalks[ASSET_TYPE_ATTACHMENT] = Mark_AttachmentDef;
  DB_XAssetMarkWalks[ASSET_TYPE_VEHICLE] = Mark_VehicleDef;
  DB_XAssetMarkWalks[ASSET_TYPE_COL_MAP_MP] = Mark_ClipMap;
  DB_XAssetMarkWalks[ASSET_TYPE_GLASS_MAP] = Mark_GlassWorld;
  DB_XAssetMarkWalks[ASSET_TYPE_AIPATHS] = Mark_PathData;
  DB_XAssetMarkWalks[ASSET_TYPE_MAP_ENTS] = Mark_MapEnts;
  DB_XAssetMarkWalks[ASSET_TYPE_FX_MAP] = Mark_FxWorld;
  DB_XAssetMarkWalks[ASSET_TYPE_GFX_MAP] = Mark_GfxMap;
  DB_XAssetMarkWalks[ASSET_TYPE_XANIM] = Mark_XAnim;
  DB_XAssetMarkWalks[ASSET_TYPE_XMODEL] = Mark_XModel;
  DB_XAssetMarkWalks[ASSET_TYPE_ANIMCLASS] = Mark_AnimClass;
  DB_XAssetMarkWalks[ASSET_TYPE_LIGHTDEF] = Mark_GfxLightDef;
  DB_XAssetMarkWalks[ASSET_TYPE_FX] = Mark_FxEffectDef;
  DB_XAssetMarkWalks[ASSET_TYPE_IMPACTFX] = Mark_FxImpactTable;
  DB_XAssetMarkWalks[ASSET_TYPE_SURFACEFX] = Mark_SurfaceFxTable;
  DB_XAssetMarkWalks[ASSET_TYPE_SOUND] = Mark_SndAliasList;
  DB_XAssetMarkWalks[ASSET_TYPE_EQUIPSNDTABLE] = Mark_EquipSoundTable;
}
