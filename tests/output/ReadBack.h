#pragma once
// Files read back with their own libraries, to check what the writers made.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PngContents {
    bool ok = false;
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = -1; // PNG_COLOR_TYPE_*
    int channels = 0;
    std::vector<std::vector<std::uint8_t>> rows; // top row first, as stored (16-bit samples big-endian)
    std::map<std::string, std::string> texts;
};

PngContents readPng(const std::string& path);

// The 24-bit pixels of a bitmap file as red, green, blue rows, top row first
// (the layout PNG rows have), empty when the file is not one.
struct BitmapContents {
    int width = 0;
    int height = 0;
    std::vector<std::vector<std::uint8_t>> rows;
};
BitmapContents readBitmap(const std::string& path);
