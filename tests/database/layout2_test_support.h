#pragma once
// Test support for the layouts of game data, menus, weapons and the map's assets: assets of
// other types that a layout refers to are read by a stand-in (the whole header record and its
// name; their own layouts are tested elsewhere).
#include "database/asset_mark.h"
#include "database/layout_test_writer.h"
#include "database/load/load2_layouts.h"

namespace layouttest {

template <XAssetType kType>
void ReadStandIn(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  DB_StreamRead(atStreamStart, h, static_cast<uint64_t>(DB_GetXAssetTypeSize(kType)));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  DB_StreamLoadString(h + DB_XAssetNameOffsets[kType]);
  DB_StreamLeaveBlock();
}

inline void WriteStandIn(LayoutWriter& lw, XAssetType type, const std::string& name) {
  lw.Emit(Rec(static_cast<size_t>(DB_GetXAssetTypeSize(type))).Ref(DB_XAssetNameOffsets[type]));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  lw.Leave();
}

// An inline asset reference read by the stand-in.
inline void WriteStandInRef(LayoutWriter& lw, XAssetType type, const std::string& name) {
  lw.InlineAsset(type, [&] { WriteStandIn(lw, type, name); });
}

inline ListedAsset StandIn(XAssetType type, const std::string& name) {
  return {type, [type, name](LayoutWriter& lw) { WriteStandIn(lw, type, name); }};
}

// A sound alias field's name record (8-aligned) and its text.
inline void WriteAliasName(LayoutWriter& lw, const std::string& name) {
  lw.Align(8);
  lw.Emit(Rec(8).Ref(0));
  lw.Text(name);
}

inline const uint8_t* FindAsset(XAssetType type, const char* name) {
  XAssetEntry* entry = DB_FindXAssetEntry(type, name);
  return entry ? static_cast<const uint8_t*>(entry->header.data) : nullptr;
}

// The reference marks of these layouts installed while it lives (the table is process-wide).
class LayoutMarkWalks {
 public:
  LayoutMarkWalks() {
    std::memcpy(saved_, DB_XAssetMarkWalks, sizeof(saved_));
    DB_InstallLayoutMarkWalks();
  }
  ~LayoutMarkWalks() { std::memcpy(DB_XAssetMarkWalks, saved_, sizeof(saved_)); }

 private:
  XAssetMarkWalk saved_[ASSET_TYPE_COUNT];
};

}  // namespace layouttest
