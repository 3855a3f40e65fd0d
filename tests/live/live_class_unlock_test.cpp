// The unlock check that companion-class merges make through the menus' unlock-table query,
// over the sample unlock table: an item missing from the table passes, a row that names the
// item and its type decides, and names compare exactly.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/dvar_test_fixture.h"
#include "live/live_class_blob_fixture.h"
#include "live/live_class_validation.h"
#include "live/live_social_config.h"
#include "live/live_storage.h"
#include "live/live_test_assets.h"
#include "ui/ui_menus.h"

namespace {

using L = ClassBlobLayout;

// The sample table's rows, plus the rows a test adds.
std::vector<std::vector<std::string>> SampleRows() {
  std::ifstream file(std::string(QZ_SOURCE_DIR) + "/content/tables/unlocktable.csv");
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(file, line)) {
    std::vector<std::string> cells;
    std::stringstream fields(line);
    std::string cell;
    while (std::getline(fields, cell, ',')) cells.push_back(cell);
    cells.resize(22);
    rows.push_back(cells);
  }
  return rows;
}

std::vector<std::vector<const char*>> Pointers(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::vector<const char*>> out;
  for (const auto& row : rows) {
    std::vector<const char*> cells;
    for (const std::string& cell : row) cells.push_back(cell.c_str());
    out.push_back(cells);
  }
  return out;
}

class LiveClassUnlockTest : public DvarFixture {
 public:
  void SetUp() override {
    DvarFixture::SetUp();
    rows_ = SampleRows();
    ASSERT_FALSE(rows_.empty());
    db_ = std::make_unique<LiveTestAssetDatabase>();
    db_->Add(defs_.blobSet.get());
    db_->Add(defs_.playerSet.get());
    for (LiveTestTable* t : {&items_, &backings_, &abilities_, &weapons_, &reticles_}) db_->Add(t);
    LiveStorage_ResetForTest();
    LiveStorage_Init();
    Live_ResetSocialConfigForTest();
    blob_.assign(L::kBlobSize, 0);
    player_.assign(LIVE_PLAYER_DATA_SIZE, 0);
    ClassBlob_WriteValid(blob_.data());
  }
  void TearDown() override {
    Live_ResetSocialConfigForTest();
    LiveStorage_ResetForTest();
    db_.reset();
    DvarFixture::TearDown();
  }
  void UseTable() {
    table_ = std::make_unique<LiveTestTable>("mp/unlocktable.csv", Pointers(rows_));
    db_->Add(table_.get());
  }
  bool Rejected() {
    const StructuredDataDef* def = &defs_.blobSet->set.defs[0];
    StructuredDataBuffer blob{blob_.data(), L::kBlobSize};
    StructuredDataBuffer player{player_.data(), LIVE_PLAYER_DATA_SIZE};
    StructuredDataCursor members, extra;
    StructuredData_BeginPath(def, &members);
    extra = members;
    StructuredData_StepByScriptKey(&members, ScrStr_FromText("squadMembers", 4));
    StructuredData_StepByScriptKey(&extra, ScrStr_FromText("squadMembers_ex", 4));
    return LiveStorage_ValidateClassBlob(&members, 0, &blob, &extra, &player);
  }

  ClassBlobDefs defs_;
  // The other tables a class check reads, with nothing locked.
  LiveTestTable items_{"mp/squadUnlockTable.csv", {{"none", "", "", ""}}};
  LiveTestTable backings_{"mp/cac/patchbackings.csv", {{"plain"}, {"stripes"}}};
  LiveTestTable abilities_{"mp/cacAbilityTable.csv", std::vector<std::vector<const char*>>(9, std::vector<const char*>(9, "ability"))};
  LiveTestTable weapons_{"mp/statsTable.csv", {{"", "", "gun", "", "gun"}}};
  LiveTestTable reticles_{"mp/reticleTable.csv", {{"dot"}}};
  std::vector<std::vector<std::string>> rows_;
  std::unique_ptr<LiveTestTable> table_;
  std::unique_ptr<LiveTestAssetDatabase> db_;
  std::vector<uint8_t> blob_;
  std::vector<uint8_t> player_;
};

TEST_F(LiveClassUnlockTest, ItemsMissingFromTheSampleTablePass) {
  UseTable();
  EXPECT_FALSE(Rejected());
  EXPECT_TRUE(UI_IsUnlockTableItemUnlocked(0, "no_such_item", "weapon"));
  // The item exists, but not with that type.
  EXPECT_TRUE(UI_IsUnlockTableItemUnlocked(0, "ak47", "equipment"));
  // Names compare exactly: a different letter case finds no row.
  EXPECT_TRUE(UI_IsUnlockTableItemUnlocked(0, "AK47", "weapon"));
}

TEST_F(LiveClassUnlockTest, AnItemLockedForThePlayerIsRefused) {
  // A head part that the table locks; the player's data is not loaded, so it stays locked.
  std::vector<std::string> head = {"0", "Head", "4"};
  head.resize(22);
  rows_.push_back(head);
  UseTable();
  EXPECT_FALSE(UI_IsUnlockTableItemUnlocked(0, "ak47", "weapon"));
  EXPECT_FALSE(UI_IsUnlockTableItemUnlocked(0, "0", "Head"));
  EXPECT_TRUE(Rejected());
}

}  // namespace
