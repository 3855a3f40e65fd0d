// The writer's command line: key pairs, zones from raw files and csv tables, usage errors;
// and the csv reading behind --stringtable.
#include <cstdio>
#include <string>
#include <vector>

#include "fastfile_writer/fastfile_container_writer.h"
#include "fastfile_writer/writer_command_line.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "ffw_test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the command line in process, with the program name put in front as argv[0], and returns its
// exit code. What it prints goes to a temporary file, and that text is handed back only when the
// caller passes errText.
int RunWriter(std::vector<std::string> args, std::string* errText = nullptr) {
  args.insert(args.begin(), "qz_fastfile_writer");
  std::vector<const char*> argv;
  // These pointers reach into the strings in args, so the program name has to be inserted first:
  // changing args afterwards could leave them dangling.
  for (const std::string& a : args) argv.push_back(a.c_str());
  FILE* err = std::tmpfile();
  const int code = FFW_RunCommandLine(static_cast<int>(argv.size()), argv.data(), err);
  // Writing left the position at the end of the file, so without the rewind the reads below would
  // find nothing.
  std::rewind(err);
  std::string text;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), err)) > 0) text.append(buffer, n);
  std::fclose(err);
  if (errText) *errText = text;
  return code;
}

void WriteText(const fs::path& path, const std::string& text) {
  FfwTest_WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(FastFileWriterCommandLine, WritesKeysAndASignedZoneWithRawFilesAndTables) {
  FfwScratchDir dir;
  const fs::path priv = dir.path() / "priv.der";
  const fs::path pub = dir.path() / "pub.der";
  std::string err;
  ASSERT_EQ(RunWriter({"keys", priv.string(), pub.string()}, &err), 0) << err;
  EXPECT_EQ(fs::file_size(pub), 270u);
  WriteText(dir.path() / "a.cfg", "set a 1\n");
  WriteText(dir.path() / "t.csv", "name,value\nalpha,1\n");
  ASSERT_EQ(RunWriter({"zone", "sample_mp", dir.path().string(), "--key", priv.string(), "--rawfile", "cfg/a.cfg",
                       (dir.path() / "a.cfg").string(), "--stringtable", "mp/t.csv", (dir.path() / "t.csv").string()},
                      &err),
            0)
      << err;
  const std::vector<uint8_t> file = FfwTest_ReadFile(dir.path() / "sample_mp.ff");
  // A signed file holds at least the 24-byte file header and three 8192-byte blocks: signed
  // header, digests, data. That is 24600 bytes, and the check guards the fixed offsets read below.
  ASSERT_GE(file.size(), 24 + 3 * 8192u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "QZff0100");
  EXPECT_EQ(file[13], FFW_COMPRESSION_ZLIB);

  // The same zone built through the library gives the same stream.
  FFWZone zone;
  FFW_InitZone(&zone);
  std::string error;
  // The assets are added in the order of the options above, raw file first, since the order
  // decides where things land in the stream. The size 8 counts the characters of the text without
  // its terminator.
  ASSERT_TRUE(FFW_AddRawFile(&zone, "cfg/a.cfg", "set a 1\n", 8, &error));
  ASSERT_TRUE(FFW_AddStringTable(&zone, FFWStringTable{"mp/t.csv", 2, 2, {"name", "value", "alpha", "1"}}, &error));
  FFWLayout layout;
  ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
  std::vector<uint8_t> inflated;
  // The first data block starts at 24 + 2 * 8192 = 16408, after the file header, signed header and
  // digest block. Only this one block is inflated, so the whole compressed zone has to fit in it.
  ASSERT_TRUE(FfwTest_Inflate(file.data() + 24 + 2 * 8192, 8192, &inflated));
  EXPECT_EQ(inflated, layout.stream);
}

TEST(FastFileWriterCommandLine, UnsignedStoredZone) {
  FfwScratchDir dir;
  WriteText(dir.path() / "a.txt", "abc");
  std::string err;
  ASSERT_EQ(RunWriter({"zone", "plain", dir.path().string(), "--unsigned", "--stored", "--rawfile", "a.txt",
                       (dir.path() / "a.txt").string()},
                      &err),
            0)
      << err;
  const std::vector<uint8_t> file = FfwTest_ReadFile(dir.path() / "plain.ff");
  ASSERT_GT(file.size(), 24u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "QZffu100");
  EXPECT_EQ(file[13], FFW_COMPRESSION_STORED);
  // Block 3's size stands at 16 + 8 * 3 in the stream header. It must be the null script string
  // (8), one asset entry (16), "a.txt" with its terminator (6) and the compressed data, whose
  // length is read from offset 8 of the raw file header. That header follows the 112 fixed bytes
  // and 24 bytes of block 3.
  EXPECT_EQ(FfwTest_U64(file, 24 + 16 + 8 * 3), 8u + 16 + 6 + FfwTest_U32(file, 24 + 112 + 24 + 8));
}

TEST(FastFileWriterCommandLine, BadCommandLinesFailWithoutWritingAFile) {
  FfwScratchDir dir;
  WriteText(dir.path() / "a.txt", "abc");
  WriteText(dir.path() / "bad.csv", "a,\"b\n");
  WriteText(dir.path() / "room.map", "name maps/mp/room.d3dbsp\nworld -512 -512 -64 512 512 256\nmaterial c 0 1\n"
                                     "box -512 -512 -64 512 512 0 mat c\n");
  WriteText(dir.path() / "bad.nodes", "node 1 0 0\n");
  const std::string map = (dir.path() / "room.map").string(), nodes = (dir.path() / "bad.nodes").string();
  const std::string d = dir.path().string();
  const std::string a = (dir.path() / "a.txt").string();
  // Code 2 marks a command line that cannot be understood, such as an option short of an argument;
  // code 1 marks a well-formed one whose work fails, such as a missing input file.
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{}, 2},
      {{"unknown"}, 2},
      {{"keys", "only_one.der"}, 2},
      {{"zone", "z", d}, 2},                                     // neither --key nor --unsigned
      {{"zone", "z", d, "--unsigned", "--key", a}, 2},           // both
      {{"zone", "z", d, "--unsigned", "--bogus"}, 2},
      {{"zone", "z", d, "--unsigned", "--rawfile", "a.txt"}, 2},  // missing the file argument
      {{"zone", "bad name", d, "--unsigned"}, 1},
      {{"zone", "z", d, "--unsigned", "--rawfile", "x", (dir.path() / "missing").string()}, 1},
      {{"zone", "z", d, "--unsigned", "--stringtable", "t.csv", (dir.path() / "bad.csv").string()}, 1},
      {{"zone", "z", d, "--key", (dir.path() / "missing.der").string()}, 1},
      {{"zone", "z", d, "--key", a}, 1},  // not a key
      {{"zone", "z", d, "--unsigned", "--menu", "m", "open x"}, 2},  // missing the item list
      {{"zone", "z", d, "--unsigned", "--menu", "", "open x", "-"}, 1},
      {{"zone", "z", d, "--unsigned", "--levelconststring", "mdl"}, 2},  // missing the names
      {{"zone", "z", d, "--unsigned", "--levelconststring", "model", "body"}, 1},  // no such category
      {{"zone", "z", d, "--unsigned", "--levelconststring", "mdl", "body,body"}, 1},
      {{"zone", "z", d, "--unsigned", "--levelconststring", "mdl", "body,,gun"}, 1},
      {{"zone", "z", d, "--unsigned", "--aipaths", "maps/mp/room.d3dbsp", nodes}, 2},  // missing the map
      {{"zone", "z", d, "--unsigned", "--aipaths", "maps/mp/room.d3dbsp", nodes, map}, 1},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(RunWriter(c.args, &err), c.code) << (c.args.empty() ? "" : c.args.back());
    EXPECT_FALSE(err.empty());
  }
  // The zone cases that name "z" share this folder, so one check after the loop covers them
  // together.
  EXPECT_FALSE(fs::exists(dir.path() / "z.ff"));
}

TEST(FastFileWriterCommandLine, CsvRowsCellsAndQuotes) {
  // Rows shorter than the widest one are filled with empty cells: "a,b,c" followed by "d" gives 3
  // columns and six cells, the last two empty. A line with nothing on it adds no row, and a
  // missing final newline loses nothing.
  struct Case {
    const char* text;
    int columns;
    std::vector<std::string> cells;
  } cases[] = {
      {"a,b\nc,d\n", 2, {"a", "b", "c", "d"}},
      {"a,b\r\nc,d", 2, {"a", "b", "c", "d"}},
      {"a,b,c\nd\n", 3, {"a", "b", "c", "d", "", ""}},
      {"\"x,y\",\"say \"\"hi\"\"\"\n", 2, {"x,y", "say \"hi\""}},
      {"\"two\nlines\",z\n", 2, {"two\nlines", "z"}},
      {"a,\n\n,b\n", 2, {"a", "", "", "b"}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    FFWStringTable table;
    std::string error;
    ASSERT_TRUE(FFW_ParseCsv(c.text, "t.csv", &table, &error)) << c.text << ": " << error;
    EXPECT_EQ(table.name, "t.csv");
    EXPECT_EQ(table.columns, c.columns) << c.text;
    EXPECT_EQ(table.cells, c.cells) << c.text;
    EXPECT_EQ(static_cast<size_t>(table.columns) * static_cast<size_t>(table.rows), table.cells.size());
  }
  FFWStringTable table;
  std::string error;
  // A quoted cell may run over line ends, so the newline does not close this one and the text ends
  // inside the quotes.
  EXPECT_FALSE(FFW_ParseCsv("a,\"open\n", "t.csv", &table, &error));
  EXPECT_NE(error.find("quote"), std::string::npos);
}

}  // namespace
