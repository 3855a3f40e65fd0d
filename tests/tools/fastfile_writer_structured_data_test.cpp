// Structured-data definitions from a text description: the definition loads as described,
// buffers laid out by it hold their values where the loaded definition reads them, and bad
// descriptions and values are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/structured_data.h"
#include "fastfile_writer/zone_structured_data.h"
#include "script/scr_string.h"
#include "tools/roundtrip_test_support.h"

using namespace roundtrip;

namespace {

// Root's members follow one another without overlap: name takes bytes 8..23, favourite starts at
// 24, the four 4-byte scores take 32..47 and inner 64..79. The bytes before 8 belong to the
// version and the checksum, which the buffer checks below look at. Moving a member means keeping
// it clear of its neighbours and inside the struct's size.
const char* const kDescription =
    "# a small layout\n"
    "version 3 0xABCD\n"
    "enum weapon ak m4 smg\n"
    "enumarray restricted weapon byte 1\n"
    "array scores 4 int 4\n"
    "struct inner 16\n"
    "member flag bool 3\n"
    "member weaponRestricted enumarray:restricted 4\n"
    "struct root 128\n"
    "member name string:16 8\n"
    "member favourite enum:weapon 24\n"
    "member scores array:scores 32\n"
    "member inner struct:inner 64\n"
    "root root 128\n";

class StructuredDataDescription : public RoundTripTest {};

// Walks the path from the root, then reads by the kind of value reached. Text is returned, while a
// bool or an integer goes to *number with "" returned. A failed path returns "<error>" and leaves
// *number as it was.
std::string Read(const StructuredDataDef* def, const uint8_t* buffer, std::vector<const char*> path, int32_t* number) {
  StructuredDataCursor cursor;
  StructuredData_BeginPath(def, &cursor);
  for (const char* key : path) {
    // Keys go in as script strings, array indices included, so element 2 is asked for as "2". The
    // reference taken for the key is given back as soon as the step is done.
    ScrStringId id = ScrStr_FromText(key, 0);
    StructuredData_StepByScriptKey(&cursor, id);
    ScrStr_ReleaseReference(id);
  }
  if (cursor.error) return "<error>";
  // Enum values come out here as well as strings: favourite reads back as "m4", not as its index.
  if (StructuredData_ValueCategory(&cursor) == SD_VALUE_TEXT) return StructuredData_ReadString(&cursor, &buffer);
  if (StructuredData_ValueCategory(&cursor) == SD_VALUE_BOOL) *number = StructuredData_ReadBool(&cursor, &buffer);
  else *number = StructuredData_ReadInt(&cursor, &buffer);
  return "";
}

TEST_F(StructuredDataDescription, TheDefinitionLoadsAndReadsTheBuffersValues) {
  FFWDataDescription* description = nullptr;
  std::string error;
  ASSERT_TRUE(FFW_ParseStructuredDataDescription(kDescription, &description, &error)) << error;
  FFWZone zone;
  ASSERT_TRUE(FFW_AddStructuredDataDef(&zone, "mp/test.def", *description, &error)) << error;
  std::vector<uint8_t> buffer;
  // Each line is a dotted path and a value. A number picks an array element and an enumerator's
  // name picks an enum array's element.
  ASSERT_TRUE(FFW_BuildStructuredDataBuffer(*description,
                                            "name Bob\nfavourite m4\nscores.2 77\ninner.flag 1\n"
                                            "inner.weaponRestricted.smg 1\n",
                                            &buffer, &error))
      << error;
  // Refusals write their message here, so that error keeps to the calls expected to succeed.
  std::string bad;
  // Three values that do not fit: 25 characters for a string of 16, index 4 in an array whose last
  // is 3, and a name the weapon enum lacks.
  EXPECT_FALSE(FFW_BuildStructuredDataBuffer(*description, "name much-too-long-for-sixteen\n", &buffer, &bad));
  EXPECT_FALSE(FFW_BuildStructuredDataBuffer(*description, "scores.4 1\n", &buffer, &bad));
  EXPECT_FALSE(FFW_BuildStructuredDataBuffer(*description, "favourite knife\n", &buffer, &bad));
  // The refused calls were handed the same buffer, so it is built afresh and nothing they did to
  // it can reach the checks below.
  ASSERT_TRUE(FFW_BuildStructuredDataBuffer(*description,
                                            "name Bob\nfavourite m4\nscores.2 77\ninner.flag 1\n"
                                            "inner.weaponRestricted.smg 1\n",
                                            &buffer, &error));
  // Freed before the zone is laid out and the buffer is read: from here on neither may depend on
  // the description.
  FFW_FreeStructuredDataDescription(description);
  ASSERT_EQ(buffer.size(), 128u);
  // The version's low byte comes first, and byte 4 is the low byte of the checksum 0xABCD, stored
  // little-endian.
  EXPECT_EQ(buffer[0], 3);
  EXPECT_EQ(buffer[4], 0xCD);

  FFWLayout layout;
  ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
  Fresh();
  ASSERT_EQ(Load(layout.stream), "");
  const auto* set = reinterpret_cast<const StructuredDataDefSet*>(Found(ASSET_TYPE_STRUCTUREDDATADEF, "mp/test.def"));
  ASSERT_NE(set, nullptr);
  // Sorting changes the loaded set in place, hence the cast. It is done before a definition is
  // picked and any path is read.
  StructuredData_SortDefSet(const_cast<StructuredDataDefSet*>(set));
  ASSERT_EQ(set->defCount, 1u);
  const StructuredDataDef* def = &set->defs[0];
  EXPECT_EQ(def->version, 3);
  EXPECT_EQ(def->size, 128u);
  // Starts at a value that none of the reads should give; the two text reads leave it alone.
  int32_t n = -1;
  EXPECT_EQ(Read(def, buffer.data(), {"name"}, &n), "Bob");
  EXPECT_EQ(Read(def, buffer.data(), {"favourite"}, &n), "m4");
  Read(def, buffer.data(), {"scores", "2"}, &n);
  EXPECT_EQ(n, 77);
  Read(def, buffer.data(), {"inner", "flag"}, &n);
  EXPECT_EQ(n, 1);
  Read(def, buffer.data(), {"inner", "weaponRestricted", "smg"}, &n);
  EXPECT_EQ(n, 1);
  // ak was never set, so 0 here shows that writing smg touched only its own element.
  Read(def, buffer.data(), {"inner", "weaponRestricted", "ak"}, &n);
  EXPECT_EQ(n, 0);
}

TEST_F(StructuredDataDescription, BadDescriptionsAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* part;
  } cases[] = {
      {"version 1\nmember x int 0\nroot r 8\n", "member outside a struct"},
      {"version 1\nstruct r 8\nmember x number 0\nroot r 8\n", "unknown type 'number'"},
      {"version 1\nstruct r 8\n", "no root struct"},
      {"version 1\nstruct r 8\nbogus line\nroot r 8\n", "line 3"},
  };
  for (const Case& c : cases) {
    FFWDataDescription* description = nullptr;
    std::string error;
    EXPECT_FALSE(FFW_ParseStructuredDataDescription(c.text, &description, &error)) << c.text;
    EXPECT_NE(error.find(c.part), std::string::npos) << error;
  }
  // A type naming nothing described fails when the asset is written.
  FFWDataDescription* description = nullptr;
  std::string error;
  // The parser takes the type's name as it stands; it is looked up only when the definition is
  // added. The description therefore exists and must be freed even though the add fails.
  ASSERT_TRUE(FFW_ParseStructuredDataDescription("version 1\nstruct r 8\nmember x enum:none 0\nroot r 8\n",
                                                 &description, &error));
  FFWZone zone;
  EXPECT_FALSE(FFW_AddStructuredDataDef(&zone, "mp/x.def", *description, &error));
  FFW_FreeStructuredDataDescription(description);
}

}  // namespace
