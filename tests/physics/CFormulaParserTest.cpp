#include "physics/CFormulaParser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct SAtoms {
  int z;
  int count;
  bool operator==(const SAtoms&) const = default;
};

std::vector<SAtoms> Atoms(const CMolecula& m) {
  std::vector<SAtoms> atoms;
  for (int i = 0; i < m.GetElementCount(); ++i)
    atoms.push_back({m.Element(i)->Number(), m.Element(i)->m_nAtomCount});
  return atoms;
}

TEST(CFormulaParser, Formulas) {
  struct Case {
    std::string text;
    int result;
    std::vector<SAtoms> atoms;
    std::string rewritten;  // text after Parse (unchanged on failure)
  };
  const Case cases[] = {
      {"H2O", 0, {{1, 2}, {8, 1}}, "H2O"},
      {"h2o", 0, {{1, 2}, {8, 1}}, "H2O"},
      {"CO", 0, {{6, 1}, {8, 1}}, "CO"},
      {"Co", 0, {{27, 1}}, "Co"},
      {"Fe(OH)3", 0, {{26, 1}, {8, 3}, {1, 3}}, "Fe(OH)3"},
      {"(OH)2Fe", 0, {{8, 2}, {1, 2}, {26, 1}}, "(OH)2Fe"},
      {"fe2o3", 0, {{26, 2}, {8, 3}}, "Fe2O3"},
      {"Ca(CO3)2", 0, {{20, 1}, {6, 2}, {8, 6}}, "Ca(CO3)2"},
      {"Fe02", 0, {{26, 2}}, "Fe2"},
      {"2H", 0, {{1, 1}}, "2H"},
      {"FeFe", 0, {{26, 2}}, "FeFe"},
      {"Fe)(", 0, {{26, 1}}, "Fe)("},
      {")H(", 0, {{1, 1}}, ")H("},
      {"((Fe)2O)3", 0, {{26, 6}, {8, 3}}, "((Fe)2O)3"},
      {"()", 0, {}, "()"},
      {"Fe O", -6, {}, "Fe O"},
      {"Fe2(O", -4, {}, "Fe2(O"},
      {"Fe)", -5, {}, "Fe)"},
      {"Fe0", -10, {}, "Fe0"},
      {"2", -3, {}, "2"},
      {"", -6, {}, ""},
      {"Fe99999999999", -10, {}, "Fe99999999999"},
      {"((Fe9999)9999)9999", -10, {}, "((Fe9999)9999)9999"},
      {"Fe2147483647", 0, {{26, 2147483647}}, "Fe2147483647"},
      {"Fe2147483647Fe", -10, {}, "Fe2147483647Fe"},
      {"Xx", -6, {}, "Xx"},
      {"Fe2Xx", 3, {}, "Fe2Xx"},
  };
  CFormulaParser parser;
  for (const Case& c : cases) {
    std::string text = c.text;
    CMolecula compound;
    compound.SetElementCount(3);
    EXPECT_EQ(parser.Parse(text, compound), c.result) << c.text;
    EXPECT_EQ(Atoms(compound), c.atoms) << c.text;
    EXPECT_EQ(text, c.rewritten) << c.text;
  }
}

TEST(CFormulaParser, ErrorTextsAndPositions) {
  struct Case {
    std::string text;
    int lastError;
    std::string message;
  };
  const Case cases[] = {
      {"Fe O", 3, "Неопознанный элемент в позиции 2"},
      {"Fe.H2O", 3, "Неопознанный элемент в позиции 2"},
      {"Fe*2", 3, "Неопознанный элемент в позиции 2"},
      {"\xC0l", 1, "Неопознанный элемент в позиции 0"},  // a CP1251 letter is no formula character
      {"", -6, "Пустая строка"},
      {"Fe2(O", -4, "Лишняя открывающая скобка"},
      {"Fe)", -5, "Лишняя закрывающая скобка"},
      {"Fe0", -10, "Ошибочное число атомов"},
      {"2", -3, "Не идентифицированно ни одного элемента"},
      {"Xx", 1, "Неопознанный элемент в позиции 0"},
      {"FeXx", 3, "Неопознанный элемент в позиции 2"},
      {"Fe2Xx", 4, "Неопознанный элемент в позиции 3"},
      {"H2O", 0, ""},
  };
  CFormulaParser parser;
  for (const Case& c : cases) {
    std::string text = c.text;
    CMolecula compound;
    parser.Parse(text, compound);
    EXPECT_EQ(parser.LastError(), c.lastError) << c.text;
    EXPECT_EQ(parser.LastErrorText(), c.message) << c.text;
  }
}

// The split exactly as first designed: a binary tree of every path, one-letter step first, nodes
// deeper than 20 not expanded; used to check the position-memoised split against it.
struct SReference {
  std::vector<std::vector<std::string>> candidates;
  const std::vector<std::string>* deepestSymbols = nullptr;
  int deepestDepth = -1;
  int deepestRest = 0;
  std::vector<std::vector<std::string>> keep;  // owns the symbol lists the deepest pointer refers to

  static bool IsSymbol(const std::string& s) {
    CElement e;
    return e.InitializeBySymbol(s);
  }
  static bool Proper(const std::string& s) {
    return s.size() == 2 && !(s[0] >= 'a' && s[0] <= 'z') && s[1] >= 'a' && s[1] <= 'z';
  }
  void Split(int depth, const std::string& rest, const std::vector<std::string>& symbols) {
    if (depth > 20 || rest.empty())
      return;
    if (deepestDepth < depth || (deepestDepth == depth && !symbols.empty() && Proper(symbols.back()))) {
      deepestDepth = depth;
      deepestRest = static_cast<int>(rest.size());
    }
    for (std::size_t step = 1; step <= 2; ++step) {
      if (rest.size() < step || !IsSymbol(rest.substr(0, step)))
        continue;
      std::vector<std::string> child = symbols;
      child.push_back(rest.substr(0, step));
      if (rest.size() == step)
        candidates.push_back(child);
      else
        Split(depth + 1, rest.substr(step), child);
    }
  }
  std::vector<std::string> Choose() const {
    std::vector<std::string> best;
    int bestTwo = -1, bestOne = -1;
    for (const auto& c : candidates) {
      const int two = CFormulaTree::CountTwoLetterSymbols(c), one = CFormulaTree::CountOneLetterSymbols(c);
      if (two > bestTwo || (two == bestTwo && one > bestOne)) {
        best = c;
        bestTwo = two;
        bestOne = one;
      }
    }
    return best;
  }
};

TEST(CFormulaTree, SameChoiceAndStopAsTheFullTree) {
  std::mt19937 random(12345);
  const std::string letters = "CcOoNnSsBbIiFfPpUuYyHhKkWwVvAaXxEe";
  std::vector<std::string> runs = {"CO", "Co", "co", "NiCoCu", "SiNbOs", "CONBiS", "BiNOsc", "COCOCOCOCO",
                                   "Xx", "FeXx", "CCCCCCCCCCCCCCCCCCCCC", "CCCCCCCCCCCCCCCCCCCCCC",
                                   std::string(30, 'C') + "o"};
  std::string co;
  for (int i = 0; i < 30; ++i)
    co += "Co";
  runs.push_back(co);
  for (int i = 0; i < 300; ++i) {
    std::string run;
    const int length = 1 + static_cast<int>(random() % 14);
    for (int k = 0; k < length; ++k)
      run += letters[random() % letters.size()];
    runs.push_back(run);
  }
  for (const std::string& run : runs) {
    SReference reference;
    reference.Split(0, run, {});
    CFormulaTree tree(run);
    ASSERT_EQ(tree.Split(), 0) << run;
    EXPECT_EQ(tree.HasCandidate(), !reference.candidates.empty()) << run;
    EXPECT_EQ(tree.Chosen(), reference.Choose()) << run;
    EXPECT_EQ(tree.DeepestRestLength(), reference.deepestRest) << run;
  }
  EXPECT_EQ(CFormulaTree("").Split(), -2);
}

TEST(CFormulaParser, LongLetterRunIsSplitByAFewStepsPerLetterAndDepth) {
  std::string text;
  for (int i = 0; i < 30; ++i)
    text += "Co";
  CFormulaParser parser;
  CMolecula compound;
  // 30 symbols exceed the 21 a split may hold: reported where the deepest split (20 x Co) stopped.
  EXPECT_EQ(parser.Parse(text, compound), -6);
  EXPECT_EQ(parser.LastError(), 41);
  // Each of the three passes over the (position, depth) table looks at a node once; every letter of
  // this run starts a one- and a two-letter symbol, so a walk of every split would take 2^21 nodes.
  CFormulaTree tree(text);
  EXPECT_EQ(tree.Split(), 0);
  EXPECT_GT(tree.NodesVisited(), 0);
  EXPECT_LE(tree.NodesVisited(), 3 * CFormulaTree::kMaxSymbols * static_cast<int>(text.size()));
}

TEST(CFormulaParser, ParserIsReusable) {
  CFormulaParser parser;
  std::string bad = "Fe0";
  CMolecula compound;
  EXPECT_EQ(parser.Parse(bad, compound), -10);
  std::string good = "nacl";
  EXPECT_EQ(parser.Parse(good, compound), 0);
  EXPECT_EQ(parser.LastError(), 0);
  EXPECT_EQ(good, "NaCl");
  EXPECT_EQ(Atoms(compound), (std::vector<SAtoms>{{11, 1}, {17, 1}}));
}

}  // namespace
