#pragma once

#include "physics/CFormulaTree.h"
#include "physics/CMolecula.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Turns a chemical formula typed by the user (Fe2O3, Ca(CO3)2, fe2o3; CP1251 bytes) into a compound
// with one element per distinct element and its atom count, and rewrites the formula with the table's
// symbols. A number multiplies the element just before it or the bracket just closed.
class CFormulaParser {
public:
  // Parse results besides 0 (success) and a positive 0-based start of a letter run that is no symbol.
  enum EResult {
    eOk = 0,
    eNoSingleLevel = -2,
    eNothingFound = -3,
    eOpenBracket = -4,
    eCloseBracket = -5,
    eUnknown = -6,  // empty text, a character that belongs to no formula, or an unknown symbol at the start
    eBadCount = -10,
  };

  virtual ~CFormulaParser() = default;

  // Fills the compound (emptied first); on success the text becomes the rewritten formula, on failure
  // it is left as it was.
  int Parse(std::string& text, CMolecula& compound);
  int LastError() const { return m_nLastError; }              // 0, a negative code or a 1-based position
  const std::string& LastErrorText() const { return m_strLastError; }  // UTF-8

  // 0 digit, 1 capital A-Z, 2 small a-z, 3 "(", 4 ")", 5 anything else (bytes above 127 included).
  static int CharClass(char c);

private:
  struct SLevel {
    std::vector<int> aZ;
    std::vector<std::int64_t> aCount;  // may exceed INT_MAX until checked
  };

  bool BuildTree(std::string_view run);
  std::string EmitSegment();
  static std::int64_t ReadNumber(std::string_view text, std::size_t start, std::size_t& end);
  void PushLevel() { m_aLevels.emplace_back(); }
  void MultiplyCounts(std::int64_t factor);
  void CollapseLevels();
  static void MergeDuplicates(SLevel& level);
  int ReportUnknownElement(std::string_view run, int nRunStart);
  int Fail(int nCode, int nLastError, std::string text);

  std::optional<CFormulaTree> m_tree;
  std::vector<SLevel> m_aLevels;
  int m_nLastError = 0;
  std::string m_strLastError;
};
