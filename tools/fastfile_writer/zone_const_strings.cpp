/*
 * Turns lists of names, keyed by category, into one net constant string asset per category and
 * adds them to a zone. All lists are checked before the first asset is built, so a bad list leaves
 * the zone unchanged. The assets are then made in the order of the category table, not of the
 * caller's map, and a category without a list still gets an asset with a count of zero.
 */
#include "fastfile_writer/zone_const_strings.h"

#include <set>

#include "database/asset_types.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_layouts_common.h"
#include "fastfile_writer/zone_layouts_gamedata.h"
#include "fastfile_writer/zone_weapon_builder.h"

// The position in this list is the category number written at 8 of each header: "mdl" is 0, "mat"
// 1, "rmb" 2. Reordering or inserting names renumbers the categories behind them.
const std::vector<std::string>& FFW_LevelConstStringCategories() {
  static const std::vector<std::string> kShortNames = {"mdl", "mat", "rmb", "veh", "vfx", "loc", "snd", "snl",
                                                       "shk", "mnu", "tag", "hic", "sic", "nps", "mic", "sel",
                                                       "wep", "hnt", "anm", "fxt", "acl", "lui"};
  return kShortNames;
}

bool FFW_AddLevelConstStrings(FFWZone* zone, const std::map<std::string, std::vector<std::string>>& lists,
                              std::string* error) {
  const std::vector<std::string>& categories = FFW_LevelConstStringCategories();
  for (const auto& [shortName, names] : lists) {
    bool known = false;
    for (const std::string& c : categories) known = known || c == shortName;
    if (!known) {
      *error = "'" + shortName + "' is no net constant string category";
      return false;
    }
    // The set is made anew for each list, so a name may appear in two categories but not twice in
    // one.
    std::set<std::string> seen;
    for (const std::string& name : names) {
      if (name.empty() || !seen.insert(name).second) {
        *error = "the " + shortName + " list has an empty or repeated name '" + name + "'";
        return false;
      }
    }
  }
  for (size_t category = 0; category < categories.size(); ++category) {
    const std::string assetName = "ncs_" + categories[category] + "_level";
    FFWNode header = FFW_MakeNode(FFW_NETCONSTSTRINGS_SIZE);
    FFW_NodeString(&header, 0, assetName.c_str());
    FFW_PutI32(&header.bytes, 8, static_cast<int32_t>(category));
    FFW_PutI32(&header.bytes, 12, 0);  // the level's own lists are of sub-list kind 0
    const auto it = lists.find(categories[category]);
    const size_t count = it == lists.end() ? 0 : it->second.size();
    FFW_PutI32(&header.bytes, 16, static_cast<int32_t>(count));
    // Each entry is an 8-byte record holding just the pointer to its name. The field at 24 exists
    // only when the count at 16 is not zero.
    if (count) {
      std::vector<FFWNode> strings;
      for (const std::string& name : it->second) {
        FFWNode entry = FFW_MakeNode(8);
        FFW_NodeString(&entry, 0, name.c_str());
        strings.push_back(entry);
      }
      FFW_NodeField(&header, 24).records = strings;
    }
    if (!FFW_AddDescribedAsset(zone, ASSET_TYPE_NETCONSTSTRINGS, header, error)) return false;
  }
  return true;
}
