#pragma once
// State shared by the file system's own files.
#include "core/file_system.h"

struct Dvar;

struct FsDvars {
  const Dvar* debug;
  const Dvar* copyFiles;
  const Dvar* cdPath;
  const Dvar* basePath;
  const Dvar* basePathOutput;
  const Dvar* baseGame;
  const Dvar* game;
  const Dvar* ignoreLocalized;
  const Dvar* homePath;
};

extern FsDvars g_fsDvars;
extern FsSearchPath* g_fsSearchPaths;
extern char g_fsCurrentGameFolder[FS_MAX_OSPATH];

// A string dvar's text, "" when the dvar is missing.
const char* FS_DvarText(const Dvar* dvar);
bool FS_DvarEnabled(const Dvar* dvar);
// Prints why a path built from a name was refused.
void FS_ReportRefusedPath(const char* path);
