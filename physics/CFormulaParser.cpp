/*
 * Parses a formula in one left-to-right pass over a stack of levels. Each letter run between
 * digits and brackets is split by CFormulaTree, and each chosen symbol is pushed as its own
 * one-atom level, so a following number multiplies only that symbol or the bracket just collapsed.
 * An opening bracket pushes an empty level where a collapse stops; the final collapse merges all
 * down to one level and folds duplicates. The text is rewritten alongside with table symbols.
 */
#include "physics/CFormulaParser.h"

#include "physics/ElementTables.h"

#include <algorithm>
#include <climits>

namespace {

// Counts are kept below this bound so that products and sums cannot overflow; anything at the bound
// is reported as a bad atom count.
constexpr std::int64_t kCountLimit = static_cast<std::int64_t>(INT_MAX) + 1;

// Capping at INT_MAX + 1 keeps each product of two counts below 2^62, and a count at the cap fails
// the final check.
std::int64_t Saturate(std::int64_t value) { return std::min(value, kCountLimit); }

std::string UnknownElementText(int nPosition) {
  return "Неопознанный элемент в позиции " + std::to_string(nPosition);
}

}  // namespace

int CFormulaParser::CharClass(char c) {
  if (c >= '0' && c <= '9')
    return 0;
  if (c >= 'A' && c <= 'Z')
    return 1;
  if (c >= 'a' && c <= 'z')
    return 2;
  if (c == '(')
    return 3;
  if (c == ')')
    return 4;
  return 5;
}

// Stores the LastError value, which may differ from the returned code, and the text, then returns
// the code.
int CFormulaParser::Fail(int nCode, int nLastError, std::string text) {
  m_nLastError = nLastError;
  m_strLastError = std::move(text);
  return nCode;
}

bool CFormulaParser::BuildTree(std::string_view run) {
  m_tree.emplace(run);
  // False for an empty run (Split gives -2) or a run with no complete split into symbols.
  return m_tree->Split() == 0 && m_tree->HasCandidate();
}

std::string CFormulaParser::EmitSegment() {
  std::string out;
  if (m_tree && m_tree->HasCandidate()) {
    for (const std::string& symbol : m_tree->Chosen()) {
      const int z = ElementTables::FindSymbol(symbol);
      // The table's own symbol, so a typed fe is written back as Fe.
      out += ElementTables::kElements[static_cast<std::size_t>(z - 1)].symbol;
      SLevel level;
      level.aZ.push_back(z);
      level.aCount.push_back(1);
      m_aLevels.push_back(std::move(level));
    }
  }
  m_tree.reset();
  return out;
}

std::int64_t CFormulaParser::ReadNumber(std::string_view text, std::size_t start, std::size_t& end) {
  std::int64_t value = 0;
  end = start;
  while (end < text.size() && CharClass(text[end]) == 0) {
    // Saturates digit by digit, so a long number reads as the cap.
    value = Saturate(value * 10 + (text[end] - '0'));
    ++end;
  }
  return value;
}

void CFormulaParser::MultiplyCounts(std::int64_t factor) {
  if (m_aLevels.empty())
    return;
  for (std::int64_t& count : m_aLevels.back().aCount)
    count = Saturate(count * factor);
}

void CFormulaParser::MergeDuplicates(SLevel& level) {
  // From the back, each later duplicate folds into its first earlier occurrence, keeping
  // first-seen order; e.g. Fe2 O3 Fe1 becomes Fe3 O3.
  for (std::size_t i = level.aZ.size(); i-- > 1;) {
    const auto first = std::find(level.aZ.begin(), level.aZ.begin() + static_cast<std::ptrdiff_t>(i), level.aZ[i]);
    if (first == level.aZ.begin() + static_cast<std::ptrdiff_t>(i))
      continue;
    const std::size_t j = static_cast<std::size_t>(first - level.aZ.begin());
    level.aCount[j] = Saturate(level.aCount[j] + level.aCount[i]);
    level.aZ.erase(level.aZ.begin() + static_cast<std::ptrdiff_t>(i));
    level.aCount.erase(level.aCount.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void CFormulaParser::CollapseLevels() {
  // Merging into a level stops at the empty level that "(" pushed (or at an empty bracket). With no
  // level at all (a ")" before anything) there is nothing to merge.
  while (m_aLevels.size() >= 2) {
    SLevel top = std::move(m_aLevels.back());
    m_aLevels.pop_back();
    SLevel& below = m_aLevels.back();
    // The stopping level still receives the merged contents; duplicates are folded only when the
    // collapse reaches the bottom level.
    const bool stop = top.aZ.empty() || below.aZ.empty();
    below.aZ.insert(below.aZ.end(), top.aZ.begin(), top.aZ.end());
    below.aCount.insert(below.aCount.end(), top.aCount.begin(), top.aCount.end());
    if (stop)
      return;
  }
  if (!m_aLevels.empty())
    MergeDuplicates(m_aLevels.back());
}

int CFormulaParser::ReportUnknownElement(std::string_view run, int nRunStart) {
  if (m_tree) {
    // 1-based position of the first letter the deepest partial split could not take; e.g. a
    // five-letter run at 2 with two letters left gives 6.
    m_nLastError = nRunStart + (static_cast<int>(run.size()) - m_tree->DeepestRestLength()) + 1;
    m_strLastError = UnknownElementText(m_nLastError - 1);
  }
  m_tree.reset();
  // A failing run at the very start would return 0, the value of success.
  return nRunStart == 0 ? eUnknown : nRunStart;
}

int CFormulaParser::Parse(std::string& text, CMolecula& compound) {
  compound.SetElementCount(0);
  m_aLevels.clear();
  m_tree.reset();
  m_nLastError = 0;
  m_strLastError.clear();
  if (text.empty())
    return Fail(eUnknown, eUnknown, "Пустая строка");
  // Only totals are compared here; brackets out of order, as in Fe)(O, leave two levels and give
  // eNoSingleLevel.
  const auto open = std::count(text.begin(), text.end(), '(');
  const auto close = std::count(text.begin(), text.end(), ')');
  if (open > close)
    return Fail(eOpenBracket, eOpenBracket, "Лишняя открывающая скобка");
  if (close > open)
    return Fail(eCloseBracket, eCloseBracket, "Лишняя закрывающая скобка");
  for (std::size_t p = 0; p < text.size(); ++p) {
    if (CharClass(text[p]) == 5)
      return Fail(eUnknown, static_cast<int>(p) + 1, UnknownElementText(static_cast<int>(p)));
  }

  std::string rewritten;
  std::size_t pos = 0, start = 0;
  // Splits the letters since the run start; false (with the result in nResult) when they are no symbols.
  int result = eOk;
  auto takeRun = [&]() {
    const std::string_view run = std::string_view(text).substr(start, pos - start);
    // An empty run, as between two brackets or after a number, is no failure and emits nothing.
    if (!BuildTree(run) && !run.empty()) {
      result = ReportUnknownElement(run, static_cast<int>(start));
      return false;
    }
    rewritten += EmitSegment();
    return true;
  };
  while (pos < text.size()) {
    switch (CharClass(text[pos])) {
      case 1:
      case 2:
        ++pos;
        break;
      case 0: {
        if (!takeRun())
          return result;
        std::size_t end = pos;
        const std::int64_t n = ReadNumber(text, pos, end);
        // The number as read, so leading zeros drop: Fe02 becomes Fe2.
        rewritten += std::to_string(n);
        pos = start = end;
        // Multiplies the top level, the last symbol or the bracket just collapsed; right after an
        // opening bracket or at the start nothing changes.
        MultiplyCounts(n);
        break;
      }
      case 3:
        if (!takeRun())
          return result;
        start = ++pos;
        PushLevel();
        rewritten += '(';
        break;
      default:  // ")"
        if (!takeRun())
          return result;
        CollapseLevels();
        start = ++pos;
        rewritten += ')';
        break;
    }
  }
  if (!takeRun())
    return result;
  CollapseLevels();

  if (m_aLevels.size() > 1)
    return Fail(eNoSingleLevel, eNoSingleLevel, "Больше одного элемента на вершине стэка");
  if (m_aLevels.empty())
    return Fail(eNothingFound, eNothingFound, "Не идентифицированно ни одного элемента");
  const SLevel& level = m_aLevels.front();
  for (std::int64_t count : level.aCount) {
    // Counts saturated at the cap or multiplied by 0 fail here.
    if (count < 1 || count > INT_MAX)
      return Fail(eBadCount, eBadCount, "Ошибочное число атомов");
  }
  if (!level.aZ.empty()) {
    compound.SetElementCount(static_cast<int>(level.aZ.size()));
    for (std::size_t i = 0; i < level.aZ.size(); ++i) {
      CElement* element = compound.Element(static_cast<int>(i));
      element->Initialize(level.aZ[i]);
      element->m_nAtomCount = static_cast<int>(level.aCount[i]);
    }
  }
  // The text changes only here, so every failure leaves it as typed.
  text = std::move(rewritten);
  return eOk;
}
