/*
 * Builds the names of per-screen settings sections by appending width "x" height to a base section
 * name.
 */
#include "settings/resolution.h"

namespace settings {

std::string resolutionSuffix(int screenWidth, int screenHeight)
{
    return std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
}

std::string sectionFor(const std::string& base, int screenWidth, int screenHeight)
{
    return base + resolutionSuffix(screenWidth, screenHeight);
}

} // namespace settings
