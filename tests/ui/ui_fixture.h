#pragma once
// Test support for the UI: fresh dvars and commands, an empty asset database with one code
// zone, and in-memory raw files, localised texts and string tables entered into it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/dvar_test_fixture.h"
#include "core/structured_data_builder.h"
#include "database/assets/game_data.h"
#include "database/assets/materials.h"
#include "database/assets/ui.h"
#include "live/live_test_assets.h"
#include "renderer/scene/r_asset_data.h"

class UiFixture : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    db_ = std::make_unique<LiveTestAssetDatabase>();
    // Every database holds a default material: a missing material reads as it.
    defaultMaterial_ = {};
    defaultMaterial_.name = "$default";
    SdLinkAsset(ASSET_TYPE_MATERIAL, &defaultMaterial_);
    R_SetDefaultMaterial(&defaultMaterial_);
  }
  void TearDown() override {
    R_SetDefaultMaterial(nullptr);
    db_.reset();
    DvarFixture::TearDown();
  }

  void AddRawFile(const char* name, const std::string& bytes) {
    Stored& s = stored_.emplace_back();
    s.name = name;
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    s.data.resize(size);
    compress2(reinterpret_cast<Bytef*>(s.data.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION);
    s.data.resize(size);
    s.rawfile = RawFile{s.name.c_str(), static_cast<int32_t>(size), static_cast<int32_t>(bytes.size()), s.data.data()};
    SdLinkAsset(ASSET_TYPE_RAWFILE, &s.rawfile);
  }
  void AddLocalize(const char* key, const char* value) {
    Stored& s = stored_.emplace_back();
    s.name = key;
    s.data = value;
    s.localize = LocalizeEntry{s.data.c_str(), s.name.c_str()};
    SdLinkAsset(ASSET_TYPE_LOCALIZE, &s.localize);
  }
  // Rows of cells; the table is named as given.
  void AddTable(const char* name, std::vector<std::vector<const char*>> rows) {
    auto& t = tables_.emplace_back(std::make_unique<LiveTestTable>(name, rows));
    db_->Add(t.get());
  }
  void Add(SdDefSet* set) { db_->Add(set); }

  // Runs the statement at a recovery point: the drop error's message, "" when none.
  template <class F>
  std::string DropMessage(F&& statement) {
    if (!QzTest_Unwound(statement)) return "";
    std::string message = Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
    return message;
  }

 private:
  struct Stored {
    std::string name;
    std::string data;
    RawFile rawfile;
    LocalizeEntry localize;
  };
  std::unique_ptr<LiveTestAssetDatabase> db_;
  Material defaultMaterial_;
  std::deque<Stored> stored_;
  std::deque<std::unique_ptr<LiveTestTable>> tables_;
};
