// Descriptions that the layouts cannot write faithfully are refused with a reason, and every
// type that the loader reads has a described layout.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fastfile_writer/zone_layouts_common.h"
#include "fastfile_writer/zone_layouts_materials.h"
#include "fastfile_writer/zone_layouts_models.h"

namespace {

// A case passes when the description is refused and reason occurs somewhere in the error text, so
// a fragment is enough. make receives the zone because labels must come from the zone that is then
// checked.
struct BadCase {
  const char* name;
  XAssetType type;
  std::function<FFWNode(FFWZone*)> make;
  const char* reason;
};

// Puts the name at offset 0. The image case cannot use this, since its name belongs at 48.
FFWNode Named(size_t size, const char* name) {
  FFWNode n = FFW_MakeNode(size);
  FFW_NodeString(&n, 0, name);
  return n;
}

TEST(DescribedAssetTest, FaultyDescriptionsAreRefused) {
  const BadCase cases[] = {
      {"count and data disagree", ASSET_TYPE_XANIM,
       [](FFWZone*) {
         FFWNode n = Named(FFW_XANIM_SIZE, "anim");
         // The count at 30 says 2 while the list at 56 holds one string.
         n.bytes[30] = 2;
         FFW_NodeField(&n, 56).scriptStrings = {"only_one"};
         return n;
       },
       "script strings where the count gives 2"},
      {"bytes and count disagree", ASSET_TYPE_XANIM,
       [](FFWZone*) {
         FFWNode n = Named(FFW_XANIM_SIZE, "anim");
         // The count at 8 asks for 3 bytes at 64 and 4 are attached, so a surplus is refused as
         // well as a shortage.
         n.bytes[8] = 3;
         FFW_NodeBytes(&n, 64, std::vector<uint8_t>(4, 1));
         return n;
       },
       "4 bytes where the count gives 3"},
      {"a field the layout does not read", ASSET_TYPE_PHYSPRESET,
       [](FFWZone*) {
         FFWNode n = Named(FFW_PHYSPRESET_SIZE, "preset");
         FFW_NodeString(&n, 16, "stray");
         return n;
       },
       "the field at +16 is not read by this layout"},
      {"a packed reference where data must follow", ASSET_TYPE_XANIM,
       [](FFWZone* z) {
         FFWNode n = Named(FFW_XANIM_SIZE, "anim");
         n.bytes[8] = 1;
         // The label is a real one from this zone, so the refusal comes from the kind of field and
         // not from a missing label.
         FFW_NodeRef(&n, 64, FFW_NewLabel(z));
         return n;
       },
       "takes no reference"},
      {"a pointer value without a description", ASSET_TYPE_PHYSPRESET,
       [](FFWZone*) {
         FFWNode n = Named(FFW_PHYSPRESET_SIZE, "preset");
         // Writes into the pointer's own bytes without adding a field for offset 32.
         n.bytes[32] = 1;
         return n;
       },
       "pointer at +32 holds a value but has no description"},
      {"a header of the wrong size", ASSET_TYPE_PHYSPRESET, [](FFWZone*) { return Named(80, "preset"); },
       "a record of 80 bytes where the layout has 88"},
      {"a type without a stream layout", ASSET_TYPE_UI_MAP, [](FFWZone*) { return Named(16, "ui"); },
       "no described layout for type 28"},
      {"a shared string", ASSET_TYPE_PHYSPRESET,
       [](FFWZone* z) {
         FFWNode n = Named(FFW_PHYSPRESET_SIZE, "preset");
         // The shared field has its label, which leaves the shared kind itself as the fault.
         FFW_NodeField(&n, 32, FFW_FIELD_SHARED).label = FFW_NewLabel(z);
         return n;
       },
       "cannot be shared"},
      {"a reference without its label", ASSET_TYPE_PHYSPRESET,
       [](FFWZone*) {
         FFWNode n = Named(FFW_PHYSPRESET_SIZE, "preset");
         // The opposite of the case before: a reference is allowed at this offset, but no label
         // says what it refers to.
         FFW_NodeField(&n, 32, FFW_FIELD_REF);
         return n;
       },
       "without a label"},
      {"more root bones than bones", ASSET_TYPE_XMODEL,
       [](FFWZone*) {
         FFWNode n = Named(FFW_XMODEL_SIZE, "model");
         n.bytes[8] = 1;
         n.bytes[9] = 2;
         return n;
       },
       "more root bones than bones"},
      {"image pixels of another size than the record says", ASSET_TYPE_IMAGE,
       [](FFWZone*) {
         FFWNode n = FFW_MakeNode(FFW_IMAGE_SIZE);
         FFW_NodeString(&n, 48, "img");
         FFWField& pixels = FFW_NodeField(&n, 0);
         pixels.records.push_back(FFW_MakeNode(FFW_IMAGE_PIXELS_SIZE));
         // The pixel record announces 4 bytes at +12, and the same field carries 3.
         pixels.records[0].bytes[12] = 4;
         pixels.bytes.assign(3, 0);
         return n;
       },
       "the size at +12 does not match"},
      {"a nested asset with a fault", ASSET_TYPE_XMODEL,
       [](FFWZone*) {
         FFWNode n = Named(FFW_XMODEL_SIZE, "model");
         // The outer model header has the right size. The fault sits one level down, in a 40-byte
         // record under the field at 528, so the check has to descend into nested assets and hand
         // their reason up.
         FFW_NodeField(&n, 528).records.push_back(Named(40, "short_preset"));
         return n;
       },
       "a record of 40 bytes where the layout has 88"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new zone for each row keeps labels and pieces of one refused description away from the
    // next.
    FFWZone zone;
    FFWNode header = c.make(&zone);
    std::string error;
    FFWPieces pieces;
    // EXPECT rather than ASSERT lets the remaining rows run after a failure; SCOPED_TRACE then
    // tells which row it was.
    EXPECT_FALSE(FFW_DescribedAssetPieces(&zone, c.type, header, &pieces, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(DescribedAssetTest, EveryTypeWithAStreamReaderHasALayout) {
  for (int t = 0; t < static_cast<int>(ASSET_TYPE_COUNT); ++t) {
    const XAssetType type = static_cast<XAssetType>(t);
    // Comparing the two answers works both ways: a reader without a layout fails, and so does a
    // layout without a reader. Types that have neither pass.
    EXPECT_EQ(FFW_HasDescribedLayout(type), FFW_TypeHasStreamReader(type)) << "type " << t;
  }
}

}  // namespace
