// The resolution suffix of the per-screen sections: width "x" height.
#pragma once

#include <string>

namespace settings {

// "1024x768" for a primary screen of 1024 x 768 pixels.
std::string resolutionSuffix(int screenWidth, int screenHeight);
// base + suffix, e.g. "Fenster1024x768".
std::string sectionFor(const std::string& base, int screenWidth, int screenHeight);

} // namespace settings
