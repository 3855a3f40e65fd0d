// Graph float files: the knot list from text, its limits, and the scaled evaluation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/error_trap.h"
#include "core/graph_float.h"
#include "core/parse.h"

namespace {

// Blank-separated tokens of a text held in memory (the token parser's default mode).
struct TextTokens {
  std::string text;
  size_t pos = 0;
  std::string token;

  static const char* Next(void* context) {
    TextTokens* t = static_cast<TextTokens*>(context);
    while (t->pos < t->text.size() && static_cast<unsigned char>(t->text[t->pos]) <= ' ') ++t->pos;
    size_t start = t->pos;
    while (t->pos < t->text.size() && static_cast<unsigned char>(t->text[t->pos]) > ' ') ++t->pos;
    t->token = t->text.substr(start, t->pos - start);
    return t->token.c_str();
  }
};

class GraphFloatTest : public ErrorTrapFixture {
 protected:
  // Parses the text; true when it loaded without an error.
  bool Parse(const std::string& text, const char* path = "vehicles/test.graph") {
    std::memset(&graph, 0, sizeof(graph));
    graph.scale = 1.0f;
    TextTokens tokens{text};
    bool unwound = QzTest_Unwound([&] { GraphFloat_ParseTokens(&graph, path, TextTokens::Next, &tokens); });
    if (unwound) {
      message = Com_GetErrorMessage();
      Com_ResetErrorStateForTest();
    }
    return !unwound;
  }

  static std::string Pairs(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::to_string(i) + " " + std::to_string(i * 2) + "\n";
    return s;
  }

  GraphFloat graph;
  std::string message;
};

TEST_F(GraphFloatTest, LoadsKnotsAndEvaluatesScaled) {
  ASSERT_TRUE(Parse("2\n0 0\n10 100\n"));
  EXPECT_EQ(graph.knotCount, 2);
  EXPECT_STREQ(graph.name, "vehicles/test.graph");
  graph.scale = 0.5f;
  const struct {
    float x, value;
  } cases[] = {{5, 25}, {10, 50}, {11, -0.5f}, {0, 0}, {-4, -20}, {2.5f, 12.5f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(GraphFloat_GetValue(&graph, c.x), c.value) << c.x;
}

TEST_F(GraphFloatTest, ListEnds) {
  // A closing brace ends the list, also between x and y.
  EXPECT_TRUE(Parse("2 0 0 10 100 }"));
  EXPECT_EQ(graph.knotCount, 2);
  EXPECT_TRUE(Parse("2 0 0 10 100 5 }"));
  EXPECT_EQ(graph.knotCount, 2);
  EXPECT_TRUE(Parse("0"));
  EXPECT_EQ(graph.knotCount, 0);
  EXPECT_FLOAT_EQ(GraphFloat_GetValue(&graph, 3), -1.0f);  // no segment to interpolate on
  EXPECT_TRUE(Parse("2 0 0 1 1 }junk 2 2"));  // the brace ends it even with text attached
  EXPECT_EQ(message, "");
}

TEST_F(GraphFloatTest, CountMustMatchThePairs) {
  const char* const bad[] = {"3 0 0 10 100", "1 0 0 10 100", "two 0 0", "2 0 0 10"};
  for (const char* text : bad) {
    EXPECT_FALSE(Parse(text)) << text;
    EXPECT_NE(message.find("GraphFloat_ParseBuffer: Error parsing graph file [vehicles/test.graph]"),
              std::string::npos)
        << text << ": " << message;
  }
}

TEST_F(GraphFloatTest, AtMostThirtyTwoKnots) {
  ASSERT_TRUE(Parse("32\n" + Pairs(32)));
  EXPECT_EQ(graph.knotCount, 32);
  EXPECT_FLOAT_EQ(graph.knots[31][0], 31.0f);
  EXPECT_FLOAT_EQ(GraphFloat_GetValue(&graph, 30.5f), 61.0f);

  EXPECT_FALSE(Parse("33\n" + Pairs(33)));
  EXPECT_NE(message.find("has too many knots.  Max is [32]"), std::string::npos) << message;
  // A smaller count does not let extra pairs through either.
  EXPECT_FALSE(Parse("2\n" + Pairs(40)));
  EXPECT_NE(message.find("too many knots"), std::string::npos) << message;
}

TEST_F(GraphFloatTest, LongPathsAreCutInTheName) {
  std::string path(100, 'p');
  ASSERT_TRUE(Parse("1 0 0", path.c_str()));
  EXPECT_EQ(std::strlen(graph.name), 63u);
}

// The same text through the token parser, as loaded files are read.
TEST_F(GraphFloatTest, ParsedFromTextWithTheTokenParser) {
  Com_InitParse();
  GraphFloat g;
  std::memset(&g, 0, sizeof(g));
  g.scale = 2.0f;
  GraphFloat_ParseBuffer(&g, "// designer notes\n3\n0 0\n5 10 /* knee */\n10 30\n}\n", "vehicles/parsed.graph");
  EXPECT_EQ(Com_GetParseDepth(), 0);  // the session is closed again
  EXPECT_EQ(g.knotCount, 3);
  EXPECT_STREQ(g.name, "vehicles/parsed.graph");
  EXPECT_FLOAT_EQ(GraphFloat_GetValue(&g, 7.5f), 40.0f);

  EXPECT_TRUE(QzTest_Unwound([&] { GraphFloat_ParseBuffer(&g, "4 0 0 1 1", "vehicles/short.graph"); }));
  EXPECT_NE(std::string(Com_GetErrorMessage()).find("[vehicles/short.graph]"), std::string::npos);
  Com_ResetErrorStateForTest();
  Com_ResetParseSessions();  // as error recovery does
}

}  // namespace
