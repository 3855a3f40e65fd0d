/*
 * Runs the library's one-time start-up behind a single flag: optional heap hooks first, then
 * registration of the crypto algorithms.
 */
#include "online/qvCore/qvCore.h"

#include "online/qvCore/qvCrypto/qvTomCrypt.h"
#include "online/qvCore/qvMemory/qvMallocMemory.h"
#include "online/qvCore/qvMemory/qvMemory.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvCore/qvCore"

namespace {
bool s_initialized = false;
}

void qvCore::init(bool installLibraryMemoryHooks) {
  // A repeated call returns before looking at its argument, so the hooks chosen first stay until
  // quit allows another init.
  if (s_initialized) {
    QV_LOG_WARN("core", "init() has been called twice without an intermediate quit()");
    return;
  }
  if (installLibraryMemoryHooks) {
    qvMemory::setAllocate(&qvMallocMemory::allocate);
    qvMemory::setAlignedAllocate(&qvMallocMemory::alignedAllocate);
    qvMemory::setDeallocate(&qvMallocMemory::deallocate);
    qvMemory::setAlignedDeallocate(&qvMallocMemory::deallocate);
    qvMemory::setReallocate(&qvMallocMemory::reallocate);
    qvMemory::setAlignedReallocate(&qvMallocMemory::alignedReallocate);
  }
  qvCryptoRegisterAlgorithms();
  // Set last, so isInitialized reports false while registration is still running.
  s_initialized = true;
}

void qvCore::quit() { s_initialized = false; }

bool qvCore::isInitialized() { return s_initialized; }
