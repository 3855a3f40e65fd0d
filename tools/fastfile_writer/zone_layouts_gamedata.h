#pragma once
// Described layouts of raw files, script files, string tables, leaderboards, structured data
// definitions, net constant strings and scriptables (see zone_layouts_common.h).
#include <cstddef>

constexpr size_t FFW_SCRIPTFILE_SIZE = 40;
constexpr size_t FFW_LEADERBOARDDEF_SIZE = 40;
constexpr size_t FFW_LEADERBOARD_COLUMN_SIZE = 56;
constexpr size_t FFW_STRUCTUREDDATADEF_SIZE = 24;
constexpr size_t FFW_STRUCTURED_DATA_DEF_SIZE = 88;
constexpr size_t FFW_STRUCTURED_DATA_ENUM_SIZE = 16;
constexpr size_t FFW_STRUCTURED_DATA_STRUCT_SIZE = 24;
constexpr size_t FFW_STRUCTURED_DATA_ENTRY_SIZE = 8;
constexpr size_t FFW_STRUCTURED_DATA_MEMBER_SIZE = 20;
constexpr size_t FFW_NETCONSTSTRINGS_SIZE = 32;
constexpr size_t FFW_SCRIPTABLE_SIZE = 64;
constexpr size_t FFW_SCRIPTABLE_PART_SIZE = 16;   // scriptable/1
constexpr size_t FFW_SCRIPTABLE_STATE_SIZE = 24;  // scriptable/3
constexpr size_t FFW_SCRIPTABLE_EVENT_SIZE = 40;  // scriptable/4: kind at +0, data embedded at +8
constexpr size_t FFW_SCRIPTABLE_NOTE_SIZE = 24;   // scriptable/2: kind at +4, data embedded at +8
