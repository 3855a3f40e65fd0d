// The zone queue: which variants a request brings along, in which order, and its limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error_trap.h"
#include "database/db_queue.h"
#include "database/zone_table.h"

namespace {

struct QueueCase {
  const char* name;
  uint32_t allocFlags;
  std::vector<std::string> expected;  // names in queue order
};

std::vector<XZoneQueueEntry> Build(std::vector<XZoneInfo> infos) {
  std::vector<XZoneQueueEntry> entries(DB_ZONE_QUEUE_SIZE);
  int32_t n = DB_BuildZoneQueue(infos.data(), static_cast<int32_t>(infos.size()), entries.data(), DB_ZONE_QUEUE_SIZE);
  entries.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return entries;
}

std::vector<std::string> Names(const std::vector<XZoneQueueEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.emplace_back(e.name);
  return names;
}

TEST(ZoneQueue, VariantsAndTheirOrder) {
  const QueueCase cases[] = {
      // An ordinary zone's variants are tried before it, so the patch wins.
      {"mp_foo", 4, {"patch_mp_foo", "eng_patch_mp_foo", "eng_mp_foo", "mp_foo"}},
      // A code zone's language copy comes first, its patches after it.
      {"code_post_gfx_mp", 1, {"eng_code_post_gfx_mp", "code_post_gfx_mp", "eng_patch_code_post_gfx_mp", "patch_code_post_gfx_mp"}},
      {"code_pre_gfx_mp", 1, {"eng_code_pre_gfx_mp", "code_pre_gfx_mp", "eng_patch_code_pre_gfx_mp", "patch_code_pre_gfx_mp"}},
      // Transient zones have no variants.
      {"tr_head_a", 0x40, {"tr_head_a"}},
      // Group 8 gets no language variants.
      {"mp_group", 8, {"patch_mp_group", "mp_group"}},
      // Patch zones and the patch of the day bring none.
      {"patch_mp_foo", 4, {"patch_mp_foo"}},
      {"ffotd_mp", 4, {"ffotd_mp"}},
      // The variant test is case-sensitive: "Patch_" is an ordinary name.
      {"Patch_x", 4, {"patch_Patch_x", "eng_patch_Patch_x", "eng_Patch_x", "Patch_x"}},
  };
  for (const QueueCase& c : cases) {
    EXPECT_EQ(Names(Build({{c.name, c.allocFlags, 0}})), c.expected) << c.name;
  }
}

TEST(ZoneQueue, MayBeMissingIsTakenOffTheFlagsAndKeptOnlyForTheZoneItself) {
  auto entries = Build({{"mp_map", 0x24, 0}});
  ASSERT_EQ(entries.size(), 4u);
  for (const auto& e : entries) EXPECT_EQ(e.flags, 4u) << e.name;
  EXPECT_EQ(entries[3].mayBeMissing, 1u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(entries[i].mayBeMissing, 0u) << entries[i].name;
}

TEST(ZoneQueue, RequestsWithoutANameAreSkippedAndEmptyTransientNamesQueuedAsThey) {
  EXPECT_TRUE(Build({{nullptr, 4, 0x44}}).empty());
  EXPECT_EQ(Names(Build({{"", 0x40, 0}})), std::vector<std::string>{""});
}

TEST(ZoneQueue, LongNamesAreCutToTheNameField) {
  std::string name(70, 'z');
  auto entries = Build({{name.c_str(), 4, 0}});
  ASSERT_EQ(entries.size(), 4u);
  for (const auto& e : entries) EXPECT_EQ(std::string(e.name).size(), 63u);
}

TEST(ZoneQueue, PatchAndLocalisedNames) {
  struct Case {
    const char* name;
    bool localised;
    bool patch;
  };
  const Case cases[] = {{"eng_mp_foo", true, false}, {"ENG_patch_mp", true, true}, {"patch_mp_foo", false, true},
                        {"PATCH_x", false, true},     {"english_x", false, false},  {"mp_eng_x", false, false},
                        {"eng", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(DB_IsLocalizedZoneName(c.name), c.localised) << c.name;
    EXPECT_EQ(DB_IsPatchZoneName(c.name), c.patch) << c.name;
  }
}

class ZoneQueueLimits : public ErrorTrapFixture {
 protected:
  void TearDown() override {
    g_zoneCount = 0;
    ErrorTrapFixture::TearDown();
  }
};

TEST_F(ZoneQueueLimits, ABatchPastFortyEntriesIsFatal) {
  // Ten ordinary zones take exactly 40 entries; an eleventh does not fit.
  std::vector<std::string> names;
  for (int i = 0; i < 11; ++i) names.push_back("mp_zone" + std::to_string(i));
  std::vector<XZoneInfo> infos;
  for (const auto& n : names) infos.push_back({n.c_str(), 4, 0});
  std::vector<XZoneQueueEntry> entries(DB_ZONE_QUEUE_SIZE);
  EXPECT_EQ(DB_BuildZoneQueue(infos.data(), 10, entries.data(), DB_ZONE_QUEUE_SIZE), 40);
  EXPECT_EQ(DB_BuildZoneQueue(infos.data(), 11, entries.data(), DB_ZONE_QUEUE_SIZE), -1);
  std::string message = QzTest_FatalMessage([&] { DB_QueueZones(infos.data(), 11, 0); });
  EXPECT_EQ(message, ERR_LITERAL "DB_QueueZones: more than 40 zones queued at once");
  EXPECT_EQ(g_zoneQueueCount, 0);  // nothing reached the database thread
}

TEST_F(ZoneQueueLimits, QueueingWithEightyZonesLoadedIsFatal) {
  g_zoneCount = DB_MAX_ZONES;
  XZoneInfo info = {"mp_foo", 4, 0};
  EXPECT_EQ(QzTest_FatalMessage([&] { DB_QueueZones(&info, 1, 0); }), ERR_LITERAL "Max zone count exceeded");
}

}  // namespace
