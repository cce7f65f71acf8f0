#include "X11HostWindow.h"

#include <juce_graphics/juce_graphics.h>

bool writePng (const std::string& path, int width, int height, const std::vector<std::uint32_t>& argb)
{
    if (argb.size() != (size_t) width * (size_t) height)
        return false;

    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour (argb[(size_t) y * (size_t) width + (size_t) x]));

    juce::File file (path);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
