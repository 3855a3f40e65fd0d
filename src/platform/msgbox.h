#pragma once
// Message box stand-in: there is no desktop, so the text goes to stderr and the
// box's default answer is returned.
#include <cstdint>

int32_t Plat_MessageBox(const char* text, const char* title, uint32_t style, int32_t defaultAnswer);
