// Formula parser on arbitrary bytes: no crash, no hang, no leak; a success gives positive atom counts,
// and the rewritten formula parses again to the same compound.
#include "physics/CFormulaParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const std::string original = text;
  CFormulaParser parser;
  CMolecula compound;
  const int result = parser.Parse(text, compound);
  if (result != 0) {
    if (text != original)
      std::abort();
    return 0;
  }
  for (int i = 0; i < compound.GetElementCount(); ++i) {
    if (compound.Element(i)->m_nAtomCount < 1)
      std::abort();
  }
  std::string again = text;
  CMolecula second;
  if (parser.Parse(again, second) != 0 || again != text || second.GetElementCount() != compound.GetElementCount())
    std::abort();
  for (int i = 0; i < compound.GetElementCount(); ++i) {
    if (second.Element(i)->Number() != compound.Element(i)->Number() ||
        second.Element(i)->m_nAtomCount != compound.Element(i)->m_nAtomCount)
      std::abort();
  }
  return 0;
}
