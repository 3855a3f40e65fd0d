// Search order, lookups along the search paths and their fallbacks.
#include <gmock/gmock.h>

#include "core/fs_internal.h"
#include "fs_test_env.h"

namespace {
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST_F(FsTest, DefaultOrderIsGameFirstThenRawFoldersThenExistingLanguageFolders) {
  MakeDir(base_ + "/main/english");
  // MakeDir creates the parents as well, so main and raw exist on disk here but main_shared does
  // not.
  MakeDir(base_ + "/raw/english");
  StartFs();
  // Plain folders are listed whether they exist or not: main_shared is there without ever being
  // created. A language folder needs to exist, so main/english and raw/english appear and no
  // main_shared/english does.
  EXPECT_THAT(Order(), ElementsAre("base:main", "base:main_shared", "base:players2", "base:raw", "base:raw_shared",
                                   "base:devraw", "base:devraw_shared", "base:main/english", "base:raw/english"));
  EXPECT_STREQ(FS_GetCurrentGameFolder(), "main");
  EXPECT_TRUE(FS_IsInitialized());
  FS_Shutdown();
  EXPECT_FALSE(FS_IsInitialized());
  EXPECT_EQ(FS_GetSearchPaths(), nullptr);
}

TEST_F(FsTest, HomeAndCdFoldersAndTheModFolderTakeTheirPlaces) {
  MakeDir(root_ + "/home");
  MakeDir(root_ + "/cd");
  StartFs(root_ + "/home", root_ + "/cd", "mods/x");
  // The mod folder comes before the ordinary folders in all three roots, in the order home, base,
  // cd. After that the groups are interleaved: the cd folders stand between base:main_shared and
  // home:raw, and players2 is listed for the base root alone.
  EXPECT_THAT(Order(), ElementsAre("home:mods/x", "base:mods/x", "cd:mods/x", "home:main", "home:main_shared",
                                   "base:main", "base:main_shared", "cd:main", "cd:raw", "cd:raw_shared", "cd:devraw",
                                   "cd:devraw_shared", "home:raw", "home:raw_shared", "home:devraw",
                                   "home:devraw_shared", "base:players2", "base:raw", "base:raw_shared", "base:devraw",
                                   "base:devraw_shared"));
  // Writes go to the folder added last.
  EXPECT_STREQ(FS_GetCurrentGameFolder(), "mods/x");
}

TEST_F(FsTest, TheSameFolderIsAddedOnce) {
  StartFs();
  size_t before = Order().size();
  // Folder names are compared without regard to case, so "MAIN" is the main folder that is already
  // listed. The next call checks the same rule for a folder added directly as a search path.
  FS_AddGameDirectory(base_.c_str(), "MAIN");
  FS_AddSearchPath(base_.c_str(), "raw", false);
  EXPECT_EQ(Order().size(), before);
}

TEST_F(FsTest, ReadsTakeTheFirstFolderThatHoldsTheFile) {
  MakeDir(root_ + "/home");
  // The same name stands in three folders with different text, so the text read back tells which
  // folder won. The order in which they are written here plays no part.
  Put("base/raw/a.cfg", "raw");
  Put("base/main/a.cfg", "main");
  Put("home/main/a.cfg", "home");
  Put("base/devraw_shared/only.cfg", "last");
  Put("base/main/english/loc.cfg", "english");
  StartFs(root_ + "/home");
  EXPECT_EQ(ReadGame("a.cfg"), "home");
  EXPECT_EQ(ReadGame("only.cfg"), "last");
  EXPECT_EQ(ReadGame("loc.cfg"), "english");
  EXPECT_EQ(ReadGame("none.cfg"), "<missing>");
  // With no handle to fill in, the call answers 1 for a file that exists and not its length, which
  // would be 4.
  EXPECT_EQ(FS_OpenForRead("only.cfg", nullptr, FS_HANDLE_MAIN), 1);
  EXPECT_EQ(FS_OpenForRead("none.cfg", nullptr, FS_HANDLE_MAIN), -1);

  // The handle remembers the name and the folder it came from.
  FsHandle h = 0;
  ASSERT_EQ(FS_OpenForRead("/only.cfg", &h, FS_HANDLE_MAIN), 4);
  const FsHandleRecord* record = FS_GetHandleRecord(h);
  EXPECT_STREQ(record->name, "only.cfg");
  EXPECT_STREQ(record->searchPath->dir, "devraw_shared");
  FS_FCloseFile(h);
  // The record can still be looked up after the close; its null file marks the handle as free.
  EXPECT_EQ(FS_GetHandleRecord(h)->file, nullptr);
}

TEST_F(FsTest, LanguageFoldersAreSkippedWhenLocalizedFilesAreIgnored) {
  Put("base/main/english/loc.cfg", "english");
  StartFs();
  // The dvar is changed after the search paths were built and takes effect at the next read, so no
  // restart is needed in either direction.
  Dvar_SetBool(Dvar_Find("fs_ignoreLocalized"), true);
  EXPECT_EQ(ReadGame("loc.cfg"), "<missing>");
  Dvar_SetBool(Dvar_Find("fs_ignoreLocalized"), false);
  EXPECT_EQ(ReadGame("loc.cfg"), "english");
}

TEST_F(FsTest, NamesMatchIgnoringCaseButAnExactNameWins) {
  Put("base/main/Maps/MP/Depot.CFG", "mixed");
  // These two names differ in case alone, so the test needs a scratch folder on a file system that
  // tells them apart. Otherwise the second write would replace the first.
  Put("base/main/x.cfg", "lower");
  Put("base/main/X.cfg", "upper");
  StartFs();
  EXPECT_EQ(ReadGame("maps/mp/depot.cfg"), "mixed");
  EXPECT_EQ(ReadGame("MAPS\\mp\\DEPOT.cfg"), "mixed");
  EXPECT_EQ(ReadGame("x.cfg"), "lower");
  EXPECT_EQ(ReadGame("X.cfg"), "upper");
}

TEST_F(FsTest, NamesThatClimbOutOfTheGameFoldersAreRefused) {
  // Both files really exist one and two levels above base/main, so "<missing>" below means that
  // the name was refused and not that there was nothing to find.
  Put("secret.txt", "secret");
  Put("base/secret.txt", "secret");
  Put("base/main/etc/passwd", "inside");
  StartFs();
  for (const char* name : {"../secret.txt", "../../secret.txt", "main/../../secret.txt", "a::b", "..\\secret.txt"})
    EXPECT_EQ(ReadGame(name), "<missing>") << name;
  // A leading separator does not make a name absolute: it stays below the game folders.
  EXPECT_EQ(ReadGame("/etc/passwd"), "inside");
  // The handle starts at 7 to show that a failed open sets it to 0, the value for no handle.
  FsHandle h = 7;
  EXPECT_EQ(FS_OpenForRead("../secret.txt", &h, FS_HANDLE_MAIN), -1);
  EXPECT_EQ(h, 0);
}

TEST_F(FsTest, AFolderNamedLikeTheFileIsNotAFile) {
  // main is searched before raw, so the lookup meets the folder first and has to pass over it and
  // go on to the real file.
  MakeDir(base_ + "/main/dir.cfg");
  Put("base/raw/dir.cfg", "file");
  StartFs();
  EXPECT_EQ(ReadGame("dir.cfg"), "file");
}

TEST_F(FsTest, WholeFileReadsEndWithATerminator) {
  Put("base/main/empty.cfg", "");
  Put("base/main/three.cfg", "abc");
  StartFs();
  void* buffer = nullptr;
  // An empty file gives length 0 and a buffer that holds just the terminator, while a missing file
  // gives -1 and a null buffer. Callers can tell the two apart by the length.
  ASSERT_EQ(FS_ReadFile("empty.cfg", &buffer), 0);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(static_cast<char*>(buffer)[0], 0);
  FS_FreeFile(buffer);
  ASSERT_EQ(FS_ReadFile("three.cfg", &buffer), 3);
  EXPECT_STREQ(static_cast<char*>(buffer), "abc");
  FS_FreeFile(buffer);
  // Without a buffer to fill in, the call returns the length alone and there is nothing to free.
  EXPECT_EQ(FS_ReadFile("three.cfg", nullptr), 3);
  // Here this is simply a pointer that is not null, to show that a failed read overwrites it.
  buffer = this;
  EXPECT_EQ(FS_ReadFile("gone.cfg", &buffer), -1);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_THAT(QzTest_FatalMessage([] { FS_ReadFile("", nullptr); }), HasSubstr("FS_ReadFile with empty name"));
}

TEST_F(FsTest, LinesAndPiecesReadThroughAHandle) {
  Put("base/main/lines.txt", "one\ntwo\n");
  StartFs();
  FsHandle h = 0;
  // The result is the file's length: two lines of three letters and a newline each make 8.
  ASSERT_EQ(FSH_FOpenFile("lines.txt", &h, FS_MODE_READ), 8);
  EXPECT_EQ(FS_GetFileLength(h), 8);
  char line[16];
  ASSERT_NE(FS_Gets(line, sizeof(line), h), nullptr);
  EXPECT_STREQ(line, "one\n");
  // The zeroed array supplies the terminator that the string comparison below needs after the four
  // bytes read.
  char rest[16] = {};
  EXPECT_EQ(FS_Read(rest, 10, h), 4);  // asks for more than is left: what is there
  EXPECT_STREQ(rest, "two\n");
  FS_FCloseFile(h);
  // Handle 0 means no file, and each of these calls reports that in its own way: 0 bytes, a null
  // line and a length of -1.
  EXPECT_EQ(FS_Read(rest, 4, 0), 0);
  EXPECT_EQ(FS_Gets(line, sizeof(line), 0), nullptr);
  EXPECT_EQ(FS_GetFileLength(0), -1);
}

TEST_F(FsTest, TheMainThreadHas48ReadHandlesAndTheServerOne) {
  Put("base/main/f.txt", "x");
  StartFs();
  std::vector<FsHandle> handles;
  for (int i = 0; i < 48; ++i) {
    FsHandle h = 0;
    ASSERT_EQ(FS_OpenForRead("f.txt", &h, FS_HANDLE_MAIN), 1);
    EXPECT_GE(h, 1);
    EXPECT_LE(h, 48);
    handles.push_back(h);
  }
  FsHandle extra = 0;
  // Running out of main handles raises an error that leaves the open call, unlike a missing file,
  // which returns -1.
  EXPECT_TRUE(QzTest_Unwound([&] { FS_OpenForRead("f.txt", &extra, FS_HANDLE_MAIN); }));
  // The literal is split because F is a hexadecimal digit: written in one piece, the escape would
  // take in the F of the function name.
  EXPECT_STREQ(Com_GetErrorMessage(), "\x1f" "FS_HandleForFile: none free");
  // The raised error has to be cleared before the calls below run.
  Com_ResetErrorStateForTest();

  FsHandle server = 0, second = 9;
  ASSERT_EQ(FS_OpenForReadServer("f.txt", &server), 1);
  EXPECT_EQ(server, 65);
  // The one server handle is still open. This second open returns -1 and clears the handle instead
  // of raising an error as the main range does.
  EXPECT_EQ(FS_OpenForReadServer("f.txt", &second), -1);
  EXPECT_EQ(second, 0);
  // Looking for a handle does not reserve it, so two lookups in a row can both give 63. The
  // database and other kinds share that handle.
  EXPECT_EQ(FS_HandleForFile(FS_HANDLE_DATABASE), 63);
  EXPECT_EQ(FS_HandleForFile(FS_HANDLE_OTHER), 63);
  EXPECT_EQ(FS_HandleForFile(FS_HANDLE_BACKEND), 64);
  EXPECT_EQ(FS_HandleForFile(FS_HANDLE_SPARE), 49);
  // Shutting down closes whatever is still open.
  FS_Shutdown();
  for (FsHandle h : handles) EXPECT_EQ(FS_GetHandleRecord(h)->file, nullptr);
}

TEST_F(FsTest, GameFolderValuesThatClimbOutAreRefusedAndNamesAreNormalised) {
  StartFs();
  const Dvar* game = Dvar_Find("fs_game");
  for (const char* bad : {"../other", "mods/../..", "a::b", "/etc"}) {
    // The bad value raises an error while it is being set, so the dvar keeps its old value, the
    // empty string checked below.
    EXPECT_TRUE(QzTest_Unwound([&] { Dvar_SetFromString(game, bad); })) << bad;
    EXPECT_STREQ(Com_GetErrorMessage(), (std::string("ERROR: Invalid server value '") + bad + "' for 'fs_game'\n\n").c_str());
    Com_ResetErrorStateForTest();
    EXPECT_STREQ(game->current.string, "");
  }
  Dvar_SetFromString(game, "Mods\\MyMod");
  // After this call the value has forward slashes and lower case letters, so different spellings
  // of one mod folder become the same text.
  FS_NormalizeGameDvar();
  EXPECT_STREQ(game->current.string, "mods/mymod");
}
TEST_F(FsTest, StartUpSearchesMainAndARestartWithoutTheDefaultConfigGoesBack) {
  // The dvars have to be registered before they can be found and set. StartFs is not used because
  // FS_InitFilesystem builds the search paths itself.
  FS_RegisterDvars();
  Dvar_SetFromString(Dvar_Find("fs_basepath"), base_.c_str());
  Dvar_SetFromString(Dvar_Find("fs_homepath"), base_.c_str());
  FS_InitFilesystem();
  ASSERT_FALSE(Order().empty());
  EXPECT_EQ(Order().front(), "base:main");

  // No zone holds default_mp.cfg here: the restart puts the last good base path back and, as
  // that one lacks it too, gives up.
  std::string other = root_ + "/other";
  Dvar_SetFromString(Dvar_Find("fs_basepath"), other.c_str());
  EXPECT_THAT(QzTest_FatalMessage([] { FS_RestartFileSystem(); }),
              HasSubstr("Couldn't load default_mp.cfg.  Make sure"));
  // The old base path is back although the restart ended in a fatal error, so the path was
  // restored before the error was raised.
  EXPECT_STREQ(Dvar_Find("fs_basepath")->current.string, base_.c_str());
  EXPECT_EQ(Order().front(), "base:main");
}
}  // namespace
