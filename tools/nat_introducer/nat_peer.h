#pragma once
// One peer of a NAT traversal test: learns its public address from the introducer, runs
// a NAT traversal client with that introducer and, when given a target, traverses to it.
#include <cstdint>
#include <string>

#include "online/qvNet/qvInAddr.h"

struct QzNATPeerOptions {
  qvAddr bind;
  qvAddr introducer;
  qvAddr targetLocal;   // blank: only answer
  qvAddr targetPublic;  // blank: none
  double seconds = 20;
};

// Prints "PUBLIC <addr>", then "FOUND <addr>" or "FAILED" for a target; returns the exit
// code (0 when the traversal succeeded or no target was given).
int QzNATPeer_Run(const QzNATPeerOptions& options);
