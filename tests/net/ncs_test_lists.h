#pragma once
// Test support: netconststrings records built in memory, and their entry into the asset
// database as a zone load would make it.
#include <zlib.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "database/asset_link.h"
#include "database/asset_lock.h"
#include "database/assets/game_data.h"
#include "database/db_state.h"

// One list; the record points into the object, which must outlive its use.
struct NcsTestList {
  std::string name;
  std::deque<std::string> texts;
  std::vector<const char*> pointers;
  NetConstStrings record{};

  NcsTestList(const char* listName, int32_t category, int32_t kind, std::vector<std::string> strings) : name(listName) {
    record.name = name.c_str();
    record.category = category;
    record.kind = kind;
    Set(std::move(strings));
  }
  NcsTestList(const NcsTestList&) = delete;
  NcsTestList& operator=(const NcsTestList&) = delete;

  void Set(std::vector<std::string> strings) {
    texts.clear();
    pointers.clear();
    for (auto& text : strings) pointers.push_back(texts.emplace_back(text).c_str());
    record.count = static_cast<uint32_t>(pointers.size());
    record.strings = pointers.empty() ? nullptr : pointers.data();
  }
  // n strings "<prefix>0" .. "<prefix>n-1".
  NcsTestList(const char* listName, int32_t category, int32_t kind, const char* prefix, int32_t n)
      : NcsTestList(listName, category, kind, Numbered(prefix, n)) {}

  static std::vector<std::string> Numbered(const char* prefix, int32_t n) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(std::string(prefix) + std::to_string(i));
    return out;
  }
};

inline void NcsTest_LinkAsset(XAssetType type, void* record, uint32_t zone = 1) {
  XAssetHeader loaded{record};
  g_loadingZoneIndex = zone;
  DB_LockWrite();
  DB_LinkXAssetEntry(type, &loaded);
  DB_UnlockWrite();
}

inline uint32_t NcsTest_Crc(uint32_t crc, const std::string& text) {
  return static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}
