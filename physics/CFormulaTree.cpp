#include "physics/CFormulaTree.h"

#include "physics/ElementTables.h"


namespace {

bool IsSymbol(std::string_view text) { return ElementTables::FindSymbol(text) != 0; }

bool IsSmall(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

CFormulaTree::CFormulaTree(std::string_view run) : m_run(run), m_nLength(static_cast<int>(run.size())) {
  m_aOne.resize(run.size());
  m_aTwo.resize(run.size());
  for (std::size_t i = 0; i < run.size(); ++i) {
    m_aOne[i] = IsSymbol(run.substr(i, 1));
    m_aTwo[i] = i + 1 < run.size() && IsSymbol(run.substr(i, 2));
  }
}

bool CFormulaTree::Proper(int pos) const {
  return TwoLetter(pos) && !IsSmall(m_run[static_cast<std::size_t>(pos)]) &&
         IsSmall(m_run[static_cast<std::size_t>(pos) + 1]);
}

int CFormulaTree::CountTwoLetterSymbols(const std::vector<std::string>& symbols) {
  int count = 0;
  for (const std::string& s : symbols)
    count += s.size() == 2 && !IsSmall(s[0]) && IsSmall(s[1]);
  return count;
}

int CFormulaTree::CountOneLetterSymbols(const std::vector<std::string>& symbols) {
  int count = 0;
  for (const std::string& s : symbols)
    count += s.size() == 1;
  return count;
}

// Score of taking a step of 1 or 2 letters from (pos, depth), or invalid when the step is no symbol
// or leads to no complete split.
CFormulaTree::SScore CFormulaTree::ChildScore(int pos, int depth, int step) const {
  if (step == 1 ? !OneLetter(pos) : !TwoLetter(pos))
    return {};
  const int next = pos + step;
  SScore score;
  if (next == m_nLength) {
    score.nTwo = 0;
  } else {
    score = m_aBest[static_cast<std::size_t>(depth + 1)][static_cast<std::size_t>(next)];
    if (!score.Valid())
      return {};
  }
  if (step == 1)
    ++score.nOne;
  else if (Proper(pos))
    ++score.nTwo;
  return score;
}

int CFormulaTree::Split() {
  m_bHasCandidate = false;
  m_aChosen.clear();
  m_nDeepestRest = m_nLength;
  m_nNodes = 0;
  if (m_nLength == 0)
    return -2;
  ChooseCandidate();
  FindDeepest();
  return 0;
}

void CFormulaTree::ChooseCandidate() {
  // A node at depth above kMaxSymbols - 1 is not expanded, so a split has at most kMaxSymbols symbols.
  const std::size_t n = static_cast<std::size_t>(m_nLength);
  m_aBest.assign(kMaxSymbols + 1, std::vector<SScore>(n + 1));
  for (int depth = kMaxSymbols - 1; depth >= 0; --depth) {
    for (int pos = m_nLength - 1; pos >= 0; --pos) {
      ++m_nNodes;
      const SScore left = ChildScore(pos, depth, 1);
      const SScore right = ChildScore(pos, depth, 2);
      SScore best = left;
      if (right.Valid() && (!best.Valid() || best < right))
        best = right;
      m_aBest[static_cast<std::size_t>(depth)][static_cast<std::size_t>(pos)] = best;
    }
  }
  const SScore target = m_aBest[0][0];
  if (!target.Valid())
    return;
  // First split in step order that reaches the best score: prefer the one-letter step whenever it can.
  m_bHasCandidate = true;
  int pos = 0;
  SScore need = target;
  for (int depth = 0; pos < m_nLength; ++depth) {
    const SScore left = ChildScore(pos, depth, 1);
    const int step = left.Valid() && left == need ? 1 : 2;
    SScore own;
    own.nTwo = step == 2 && Proper(pos) ? 1 : 0;
    own.nOne = step == 1 ? 1 : 0;
    need.nTwo -= own.nTwo;
    need.nOne -= own.nOne;
    m_aChosen.push_back(m_run.substr(static_cast<std::size_t>(pos), static_cast<std::size_t>(step)));
    pos += step;
  }
}

void CFormulaTree::FindDeepest() {
  // Nodes that are expanded: depth 0..kMaxSymbols-1 with letters left. Among those of the greatest
  // depth, walked in step order, the first one is kept unless a later one (or itself) ends in a proper
  // two-letter symbol, in which case the last such one is.
  const std::size_t n = static_cast<std::size_t>(m_nLength);
  const int maxDepth = kMaxSymbols - 1;
  std::vector<std::vector<bool>> reach(static_cast<std::size_t>(maxDepth + 1), std::vector<bool>(n, false));
  reach[0][0] = true;
  int deepest = 0;
  for (int depth = 0; depth < maxDepth; ++depth) {
    for (int pos = 0; pos < m_nLength; ++pos) {
      ++m_nNodes;
      if (!reach[static_cast<std::size_t>(depth)][static_cast<std::size_t>(pos)])
        continue;
      for (int step = 1; step <= 2; ++step) {
        const int next = pos + step;
        if ((step == 1 ? OneLetter(pos) : TwoLetter(pos)) && next < m_nLength) {
          reach[static_cast<std::size_t>(depth + 1)][static_cast<std::size_t>(next)] = true;
          deepest = depth + 1;
        }
      }
    }
  }
  if (deepest == 0) {
    m_nDeepestRest = m_nLength;
    return;
  }
  // canReach[d][pos]: from this expanded node a path reaches an expanded node at the deepest depth;
  // canEndProper[d][pos]: likewise, its last step being a proper two-letter symbol.
  std::vector<std::vector<bool>> canReach(static_cast<std::size_t>(deepest + 1), std::vector<bool>(n, false));
  std::vector<std::vector<bool>> canEndProper = canReach;
  for (int pos = 0; pos < m_nLength; ++pos)
    canReach[static_cast<std::size_t>(deepest)][static_cast<std::size_t>(pos)] = true;
  auto stepOk = [&](int pos, int step) { return (step == 1 ? OneLetter(pos) : TwoLetter(pos)) && pos + step < m_nLength; };
  for (int depth = deepest - 1; depth >= 0; --depth) {
    for (int pos = 0; pos < m_nLength; ++pos) {
      ++m_nNodes;
      bool reachable = false, proper = false;
      for (int step = 1; step <= 2; ++step) {
        if (!stepOk(pos, step))
          continue;
        const std::size_t next = static_cast<std::size_t>(pos + step);
        reachable = reachable || canReach[static_cast<std::size_t>(depth + 1)][next];
        if (depth == deepest - 1)
          proper = proper || (step == 2 && Proper(pos));
        else
          proper = proper || canEndProper[static_cast<std::size_t>(depth + 1)][next];
      }
      canReach[static_cast<std::size_t>(depth)][static_cast<std::size_t>(pos)] = reachable;
      canEndProper[static_cast<std::size_t>(depth)][static_cast<std::size_t>(pos)] = proper;
    }
  }
  int pos = 0;
  if (canEndProper[0][0]) {
    // Last such node in step order: prefer the two-letter step.
    for (int depth = 0; depth < deepest; ++depth) {
      const bool last = depth == deepest - 1;
      if (stepOk(pos, 2) && (last ? Proper(pos) : canEndProper[static_cast<std::size_t>(depth + 1)][static_cast<std::size_t>(pos + 2)]))
        pos += 2;
      else
        pos += 1;
    }
  } else {
    // First node in step order: prefer the one-letter step.
    for (int depth = 0; depth < deepest; ++depth) {
      if (stepOk(pos, 1) && canReach[static_cast<std::size_t>(depth + 1)][static_cast<std::size_t>(pos + 1)])
        pos += 1;
      else
        pos += 2;
    }
  }
  m_nDeepestRest = m_nLength - pos;
}
