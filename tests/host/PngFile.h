#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes 0xAARRGGBB pixels, row by row, as a PNG file; false when the file cannot be written.
// Free of JUCE, so that hosts of the built bundles keep the plug-in's JUCE the only one in the process.
bool writePng (const std::string& path, int width, int height, const std::vector<std::uint32_t>& argb);
