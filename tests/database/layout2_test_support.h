#pragma once
// Test support for the layouts of game data, menus, weapons and the map's assets: assets of
// other types that a layout refers to are read by a stand-in (the whole header record and its
// name; their own layouts are tested elsewhere).
#include <random>

#include "database/asset_mark.h"
#include "database/layout_test_writer.h"
#include "database/load/layouts.h"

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

// Layout tests that also load damaged copies of their cases' streams.
class DamagedLayoutTest : public LayoutTest {
 protected:
  // Bytes of each case's stream after the asset list are overwritten at random (a fixed seed);
  // every load ends in success, the damaged-stream error, or (when the damage hit the default
  // asset's name) the lookup's missing-default error, never anywhere else.
  void ExpectDamageHandled(const std::vector<LayoutCase>& cases, int32_t rounds) {
    std::mt19937 random(12345);
    for (const LayoutCase& c : cases) {
      SCOPED_TRACE(c.name);
      LayoutWriter lw;
      Bytes stream = WriteLayoutZone(lw, c.strings, c.assets);
      for (int32_t round = 0; round < rounds; ++round) {
        Bytes damaged = stream;
        int32_t changes = 1 + static_cast<int32_t>(random() % 4);
        for (int32_t i = 0; i < changes; ++i) {
          size_t at = 112 + random() % (damaged.size() - 112);
          static const uint8_t kValues[] = {0x00, 0xFF, 0xFD, 0x01, 0x80, 0x7F};
          damaged[at] = random() % 2 ? kValues[random() % sizeof(kValues)] : static_cast<uint8_t>(random());
        }
        Fresh();
        std::string result = Load(damaged);
        bool clean = result.empty() || result == DiscReadError() || result.rfind("Could not load default asset", 0) == 0;
        ASSERT_TRUE(clean) << "round " << round << ": " << result;
      }
    }
  }
};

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

// The in-use mark of the entry of that name (0xFF when there is none).
inline uint32_t InUseMark(XAssetType type, const char* name) {
  XAssetEntry* entry = DB_FindXAssetEntry(type, name);
  return entry ? entry->flags & ASSET_ENTRY_IN_USE : 0xFFu;
}

// Clears every entry's in-use mark, then runs the pass from the entry of that name.
inline int32_t MarkFromUnmarked(XAssetType type, const char* name, int32_t markWhileIdle) {
  for (int32_t i = 1; i < XASSET_ENTRY_POOL_SIZE; ++i) g_assetEntryPool[i].flags &= ~ASSET_ENTRY_IN_USE;
  DB_LockWrite();
  int32_t result = DB_RunMarkPass(DB_FindXAssetEntry(type, name), 1, markWhileIdle);
  DB_UnlockWrite();
  return result;
}

}  // namespace layouttest
