// Menu headers for the zone writer, laid out as the menu reader expects them.
#include "fastfile_writer/zone_menu_builder.h"

#include <cstring>

#include "fastfile_writer/zone_layouts_ui.h"

namespace {

// Builds a menu as a tree of nodes: the header points to a data record and to an array of item
// pointers, and an optional open script hangs from the data record. Children are filled in before
// they are attached to their parents.
constexpr uint32_t kMenuData = 0;
constexpr uint32_t kMenuWindow = 8;
constexpr uint32_t kMenuItemCount = 184;
constexpr uint32_t kMenuItems = 192;
constexpr uint32_t kDataOnOpen = 24;
constexpr uint32_t kItemType = 196;
constexpr uint32_t kWindowDynamicFlags = 80;
constexpr uint32_t kVisible = 0x4;

// Copies in host byte order without a range check, so at + 4 must lie within the node.
void Put32(FFWNode* node, uint32_t at, uint32_t value) { std::memcpy(node->bytes.data() + at, &value, 4); }

// A handler set of one script handler.
FFWNode ScriptSet(const std::string& script) {
  FFWNode handler = FFW_MakeNode(FFW_MENU_HANDLER_SIZE);
  FFW_NodeString(&handler, 0, script.c_str());
  handler.bytes[8] = 0;  // kind: script
  FFWNode pointer = FFW_MakeNode(8);
  FFW_NodeRecord(&pointer, 0, handler);
  FFWNode set = FFW_MakeNode(FFW_MENU_HANDLER_SET_SIZE);
  // The count has to equal the number of 8-byte pointer records attached at 8, here one.
  Put32(&set, 0, 1);
  FFW_NodeRecord(&set, 8, pointer);
  return set;
}

}  // namespace

bool FFW_BuildMenu(const std::string& name, const std::string& openScript, const std::vector<std::string>& items,
                   FFWNode* header, std::string* error) {
  // Checked first, so a refused menu leaves the header untouched.
  if (name.empty()) {
    *error = "a menu needs a name";
    return false;
  }
  *header = FFW_MakeNode(FFW_MENU_SIZE);
  FFWNode data = FFW_MakeNode(FFW_MENU_DATA_SIZE);
  if (!openScript.empty()) FFW_NodeRecord(&data, kDataOnOpen, ScriptSet(openScript));
  FFW_NodeRecord(header, kMenuData, data);
  FFW_NodeString(header, kMenuWindow, name.c_str());
  Put32(header, kMenuItemCount, static_cast<uint32_t>(items.size()));
  if (!items.empty()) {
    FFWField& field = FFW_NodeField(header, kMenuItems);
    // Each array entry is an 8-byte pointer record, not the item itself. Two names give the count
    // 2 and two pointers.
    for (const std::string& itemName : items) {
      FFWNode item = FFW_MakeNode(FFW_MENU_ITEM_SIZE);
      FFW_NodeString(&item, 0, itemName.c_str());
      Put32(&item, kItemType, 0);
      // The flag offset counts from the start of a window. It can be used unchanged because an
      // item's window begins at 0, whereas the menu's own begins at 8.
      Put32(&item, kWindowDynamicFlags, kVisible);
      FFWNode pointer = FFW_MakeNode(8);
      FFW_NodeRecord(&pointer, 0, item);
      field.records.push_back(pointer);
    }
  }
  return true;
}
