#pragma once
// Two files that call into each other: a's main calls b::twice, which calls back a::inc twice;
// main records twice(2) = 4.
inline constexpr const char* kMutualA = R"(
function main
  50
  57
  159 2
  46 b::twice     ; into b, which is compiled after a
  27 1
  105
  52
function inc
  23 1
  50
  116 0
  159 1
  70
  25
)";
inline constexpr const char* kMutualB = R"(
function twice
  23 1
  50
  57
  57
  116 0
  46 a::inc       ; back into a, still being compiled when b links
  46 a::inc
  25
)";
