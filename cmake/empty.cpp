// A subsystem with no sources yet still gets a library.
