#pragma once
// Start-up of the online library.

class qvCore {
 public:
  // Starts the library once; with installLibraryMemoryHooks the library's own heap hooks
  // are installed (a host that brings its own allocator passes false and installs its
  // hooks through qvMemory). A second call only warns.
  static void init(bool installLibraryMemoryHooks);
  // Ends the library's started state so init may run again (the hooks stay installed).
  static void quit();
  static bool isInitialized();
};
