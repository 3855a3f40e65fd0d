#pragma once
// Lines that datagrams from outside cause (refusals, warnings about strangers) are limited per
// kind: at most COM_LIMITED_LINES_PER_INTERVAL lines of one kind in each interval of
// COM_LINE_LIMIT_INTERVAL_MS, so that a flood cannot fill the log; the number held back is
// reported once the interval has ended.
#include <cstdint>

constexpr int32_t COM_LINE_LIMIT_INTERVAL_MS = 10000;
constexpr int32_t COM_LIMITED_LINES_PER_INTERVAL = 10;
constexpr int32_t COM_LINE_LIMIT_KINDS = 64;

// Prints the report of one kind: lines held back in the interval of that many seconds.
using ComHeldBackReport = void (*)(const char* kind, int32_t heldBack, int32_t seconds);

// True when a line of the kind may be printed now; false counts it as held back. The kind is
// static text, told apart by its content; report prints the count when the interval ends.
bool Com_AllowLimitedLine(const char* kind, ComHeldBackReport report);
// The same limit for the lines of one sender (requests that come over its own association):
// a flood from one sender holds back only its own lines. sender keys it; name is the text the
// report gives for it (copied). More senders than the table holds push out the one whose
// interval started first, its held-back count reported then.
// All senders together also share one budget, so that a host with many source ports (each a
// sender of its own) cannot fill the log either: COM_ALL_SENDERS_LINES_PER_SECOND lines a
// second (and a burst of up to COM_ALL_SENDERS_BURST when they have been quiet), the senders'
// own reports included; what it holds back is reported at most once a second, with a null
// kind (all senders) and the seconds since the first line held back. The burst holds two
// senders' allowances, so one sender's flood leaves the others lines to print.
constexpr int32_t COM_LINE_LIMIT_SENDERS = 64;
constexpr int32_t COM_ALL_SENDERS_LINES_PER_SECOND = 4;
constexpr int32_t COM_ALL_SENDERS_BURST = 2 * COM_LIMITED_LINES_PER_INTERVAL;
// A sender left out of the shared budget (sharedBudget false: one of a bounded few, such as
// the consoles that reach the server over associations of their own) keeps only its own limit.
bool Com_AllowSenderLine(uint64_t sender, const char* name, ComHeldBackReport report, bool sharedBudget = true);
// Reports and closes the intervals that have ended with lines held back (once a frame).
void Com_FlushLimitedLines();

// Tests: the clock the limits read (null: Sys_Milliseconds) and a table with no kinds.
void Com_SetLineLimitClockForTest(int32_t (*clock)());
void Com_ResetLimitedLinesForTest();
