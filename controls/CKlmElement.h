#pragma once

#include "physics/CElement.h"

#include <cstdint>
#include <memory>
#include <string>

// The element behind the KLM markers of one atomic number: the line energies and intensities the
// spectrum display reads when it marks the element.
class CKlmElement {
public:
    CKlmElement() = default;
    virtual ~CKlmElement() = default;
    CKlmElement(const CKlmElement&) = delete;
    CKlmElement& operator=(const CKlmElement&) = delete;

    virtual void OnChanged() {}

    // Replaces the owned element by a new one of atomic number z (1..99).
    void Initialize(int z);

    int Number() const { return m_nZ; }
    const std::string& Symbol() const { return m_strSymbol; }
    double LineEnergy(int line) const;     // keV; 0 for no line
    double LineIntensity(int line) const;  // relative intensity in percent

private:
    std::unique_ptr<CElement> m_pElement = std::make_unique<CElement>();
    std::int16_t m_nZ = 1;
    std::string m_strSymbol;
};
