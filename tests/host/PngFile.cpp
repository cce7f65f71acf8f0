/*
 * Writes 0xAARRGGBB pixels to a PNG file through libpng's simplified png_image API, reordering
 * each pixel into RGBA bytes first.
 */
#include "PngFile.h"

#include <png.h>

bool writePng (const std::string& path, int width, int height, const std::vector<std::uint32_t>& argb)
{
    if (width <= 0 || height <= 0 || argb.size() != (size_t) width * (size_t) height)
        return false;

    // Bytes in file order, whatever this machine's byte order is.
    std::vector<png_byte> rgba;
    rgba.reserve (argb.size() * 4);

    for (const auto pixel : argb)
        for (const auto shift : { 16, 8, 0, 24 })
            rgba.push_back ((png_byte) (pixel >> shift));

    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32) width;
    image.height = (png_uint_32) height;
    image.format = PNG_FORMAT_RGBA;

    // A row stride of 0 lets libpng derive the stride from the width and format.
    const auto written = png_image_write_to_file (&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    png_image_free (&image);
    return written;
}
