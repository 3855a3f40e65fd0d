#pragma once
// Test support: a test program whose code reads the match rules (bots, agents, recipe in use)
// without loading zones with recipes builds them over an all-zero recipe. Include this
// header in exactly one file of such a test program.
#include <gtest/gtest.h>

#include "ui/match_rules.h"

class EmptyMatchRulesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { MatchRules_UseEmptyRecipesForTest(true); }
  void TearDown() override { MatchRules_UseEmptyRecipesForTest(false); }
};

inline ::testing::Environment* const g_qzEmptyMatchRulesEnvironment =
    ::testing::AddGlobalTestEnvironment(new EmptyMatchRulesEnvironment);
