#pragma once

#include <string>
#include <string_view>
#include <vector>

// The splits of one run of letters into element symbols (one or two letters each, any case). Each step
// tries a one-letter symbol before a two-letter one; a split may hold at most 21 symbols. Among the
// complete splits the one with the most proper two-letter symbols (capital + small letter) wins, then
// the one with the most one-letter symbols, then the first in that step order.
//
// Splits are evaluated per (position, depth) instead of walking the binary tree of every path: a long
// run would otherwise take 2^21 nodes; the choice and the deepest point reached are the same.
class CFormulaTree {
public:
  static constexpr int kMaxSymbols = 21;

  explicit CFormulaTree(std::string_view run);

  // 0 when the run was split (with or without a complete split), -2 for an empty run.
  int Split();
  bool HasCandidate() const { return m_bHasCandidate; }
  // Symbols of the chosen split, as written in the run.
  const std::vector<std::string>& Chosen() const { return m_aChosen; }
  // Letters not yet split at the deepest point any split reached (where an unknown symbol starts).
  int DeepestRestLength() const { return m_nDeepestRest; }
  // (position, depth) nodes the last Split looked at: a few per letter and depth, where a walk of every
  // split would look at up to 2^kMaxSymbols.
  int NodesVisited() const { return m_nNodes; }

  static int CountTwoLetterSymbols(const std::vector<std::string>& symbols);
  static int CountOneLetterSymbols(const std::vector<std::string>& symbols);

private:
  struct SScore {
    int nTwo = -1;  // -1: no complete split from here
    int nOne = 0;
    bool Valid() const { return nTwo >= 0; }
    bool operator<(const SScore& o) const { return nTwo != o.nTwo ? nTwo < o.nTwo : nOne < o.nOne; }
    bool operator==(const SScore& o) const { return nTwo == o.nTwo && nOne == o.nOne; }
  };

  bool OneLetter(int pos) const { return m_aOne[static_cast<std::size_t>(pos)]; }
  bool TwoLetter(int pos) const { return m_aTwo[static_cast<std::size_t>(pos)]; }
  bool Proper(int pos) const;
  SScore ChildScore(int pos, int depth, int step) const;
  void ChooseCandidate();
  void FindDeepest();

  std::string m_run;
  int m_nLength = 0;
  std::vector<bool> m_aOne;
  std::vector<bool> m_aTwo;
  // m_aBest[depth][pos]: best score completing the run from pos after depth symbols.
  std::vector<std::vector<SScore>> m_aBest;
  bool m_bHasCandidate = false;
  std::vector<std::string> m_aChosen;
  int m_nDeepestRest = 0;
  int m_nNodes = 0;
};
