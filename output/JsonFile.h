#pragma once
// JSON files: a whole document, indented, with a final newline; or a large
// one written piece by piece.
//
// User text reaches these files (the projection's name in planet.json). Text
// that is not UTF-8 cannot be JSON, and nlohmann's default is to throw on it
// while writing, so every string is written with its malformed bytes replaced
// by U+FFFD instead: a file is always written, and always valid JSON.
#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// A single-precision value as the shortest decimal that reads back as the
// same float (0.2f is written 0.2, not 0.20000000298023224).
double jsonFloat(float value);

// The document as JSON text: indented by `indent` spaces, or on one line
// with no spaces at all when indent is -1. No final newline.
std::string jsonText(const nlohmann::ordered_json& document, int indent);

bool writeJsonFile(const std::string& path, const nlohmann::ordered_json& document, int indent, std::string& reason);

// A JSON file written in pieces, so that a document of any size never has
// to be held whole as a tree or a string. The caller writes the punctuation
// between the pieces. Writing goes on after a failure without effect; finish
// reports the first.
class JsonFileStream {
public:
    JsonFileStream() = default;
    JsonFileStream(const JsonFileStream&) = delete;
    JsonFileStream& operator=(const JsonFileStream&) = delete;
    ~JsonFileStream();

    // False with the system's reason when the file cannot be made.
    bool open(const std::string& path, std::string& reason);
    void write(std::string_view text);
    // A value on one line with no spaces, as jsonText(value, -1) gives it.
    void writeValue(const nlohmann::ordered_json& value);
    // Flushes and closes the file; false with the first failure's reason.
    bool finish(std::string& reason);

private:
    std::FILE* file = nullptr;
    int firstError = 0;
    bool failed = false;
};
