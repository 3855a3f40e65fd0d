#pragma once
// The host's log lines: "[hh:mm:ss.mmm level]: " in UTC, then the message.
#include <cstdint>

constexpr int32_t DS_LOG_LINE_SIZE = 8192;

void DS_Log(const char* level, const char* function, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The line as DS_Log prints it, for a given UTC time of day (always terminated).
void DS_FormatLogLine(char* buffer, int32_t size, uint32_t hour, uint32_t minute, uint32_t second,
                      uint32_t millisecond, const char* level, const char* format, ...)
    __attribute__((format(printf, 8, 9)));
const char* DS_MemberLeftReasonName(int32_t reason);
// Lines that datagrams from outside cause are limited per kind (core/line_limit.h); the
// count held back is logged as a warning when the interval ends.
bool DS_AllowOutsideLine(const char* kind);
