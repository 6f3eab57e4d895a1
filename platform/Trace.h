#pragma once

// The diagnostic trace of the index fall-backs ("CElement::Line,  nLineNum = %d"): kept at the call
// sites so that each fall-back stays visible in the code, and deliberately does nothing.
template <typename... Args>
inline void Trace(const char* /*format*/, const Args&... /*args*/)
{
}
