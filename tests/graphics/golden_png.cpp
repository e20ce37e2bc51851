// Golden PNG files through libpng's simplified reader and writer.
#include "golden_png.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace golden {

namespace {

// Any channel count other than 3 maps to 8-bit grey, so a Picture with channels 1 is grey and 3 is
// RGB, as the header declares.
uint32_t FormatOf(int channels) { return channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY; }

// A file that exists but cannot be opened for reading counts as missing, and Check would then try
// to write a new golden over it.
bool Exists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

}  // namespace

// The row stride of 0 lets libpng take the stride from width and format, so bytes must hold width
// × height × channels samples, rows top-down.
bool WritePng(const std::string& path, const Picture& picture) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = FormatOf(picture.channels);
    // Written to a temporary name and renamed, so no half file is left.
    const std::string temp = path + ".tmp";
    if (!png_image_write_to_file(&image, temp.c_str(), 0, picture.bytes.data(), 0, nullptr))
        return false;
    // std::rename onto an existing file is implementation-defined, so the old golden is removed
    // first.
    std::remove(path.c_str());
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

bool ReadPng(const std::string& path, int channels, Picture& picture) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The format is set between begin and finish so libpng converts the file to the requested
    // channels whatever it stores, and PNG_IMAGE_SIZE then sizes the buffer for that format: a 4x3
    // RGB read takes 36 bytes.
    image.format = FormatOf(channels);
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.channels = channels;
    picture.bytes.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, picture.bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

std::string Check(const std::string& name, const Picture& picture) {
    const std::string path = std::string(KS_GOLDEN_DIR) + "/" + name + ".png";
    if (!Exists(path)) {
        if (!WritePng(path, picture))
            return "cannot write the golden " + path;
        std::printf("golden %s written\n", path.c_str());
        return "";
    }
    Picture expected;
    // The golden is read with the picture's channel count, so a colour golden checked against a
    // grey picture is converted to grey before comparing.
    if (!ReadPng(path, picture.channels, expected))
        return "cannot read the golden " + path;
    std::string why;
    if (expected.width != picture.width || expected.height != picture.height)
        why = "size " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
              " against " + std::to_string(expected.width) + "x" +
              std::to_string(expected.height);
    else if (expected.bytes != picture.bytes) {
        // Sizes and channels match here, so both vectors have the same length and the count covers
        // every byte.
        size_t n = 0;
        for (size_t i = 0; i < picture.bytes.size(); ++i)
            n += picture.bytes[i] != expected.bytes[i];
        why = std::to_string(n) + " bytes differ";
    }
    if (!why.empty())
        WritePng(name + ".actual.png", picture);
    return why;
}

}  // namespace golden
