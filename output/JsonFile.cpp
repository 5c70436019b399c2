#include "JsonFile.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

double jsonFloat(float value)
{
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text - 1, value);
    *end.ptr = '\0';
    return std::strtod(text, nullptr);
}

bool writeJsonFile(const std::string& path, const nlohmann::ordered_json& document, int indent, std::string& reason)
{
    const std::string text = document.dump(indent) + "\n";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    int error = errno;
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    if (!closed && error == 0)
        error = errno;
    if (written && closed)
        return true;
    reason = error ? std::strerror(error) : "write failed";
    return false;
}
