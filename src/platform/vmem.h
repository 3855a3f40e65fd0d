#pragma once
// Address space: reserve once, commit pages on demand (fresh pages read as zero).
#include <cstddef>

constexpr size_t PLAT_PAGE_SIZE = 4096;

void* Plat_ReserveMemory(size_t bytes);          // null on failure
bool Plat_CommitMemory(void* address, size_t bytes);   // page-aligned range inside a reservation
void Plat_DecommitMemory(void* address, size_t bytes); // pages read as zero when committed again
void Plat_ReleaseMemory(void* address, size_t bytes);
// Asks for large pages over a reserved range where the kernel offers them (first touch of
// big zone loads then costs far fewer faults); nothing happens where it does not.
void Plat_AdviseLargePages(void* address, size_t bytes);
// Makes the committed pages of a range resident at once, where the kernel offers it: one call
// instead of a fault per page when the range is first filled. Nothing happens where it does not.
void Plat_PrefaultMemory(void* address, size_t bytes);
