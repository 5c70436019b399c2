/*
 * Turns JSON documents into text and writes them through a stream that remembers its first
 * failure. The calls run open, any number of writes, then finish, the only one that reports write
 * errors. A stream destroyed before finish just closes its file.
 */
#include "JsonFile.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "OutputWriter.h"

double jsonFloat(float value)
{
    char text[32];
    // The last byte is kept free for the terminator, which to_chars does not write and strtod
    // needs.
    const std::to_chars_result end = std::to_chars(text, text + sizeof text - 1, value);
    *end.ptr = '\0';
    return std::strtod(text, nullptr);
}

std::string jsonText(const nlohmann::ordered_json& document, int indent)
{
    return document.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool writeJsonFile(const std::string& path, const nlohmann::ordered_json& document, int indent, std::string& reason)
{
    JsonFileStream file;
    if (!file.open(path, reason))
        return false;
    file.write(jsonText(document, indent));
    file.write("\n");
    return file.finish(reason);
}

JsonFileStream::~JsonFileStream()
{
    if (file)
        std::fclose(file);
}

bool JsonFileStream::open(const std::string& path, std::string& reason)
{
    file = std::fopen(path.c_str(), "wb");
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

void JsonFileStream::write(std::string_view text)
{
    if (!file || failed)
        return;
    // Cleared so that an older error can't pass for this one; if it stays 0, finish falls back to
    // UnknownWriteReason.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        failed = true;
        firstError = errno;
    }
}

void JsonFileStream::writeValue(const nlohmann::ordered_json& value)
{
    write(jsonText(value, -1));
}

bool JsonFileStream::finish(std::string& reason)
{
    if (!file) {
        reason = UnknownWriteReason;
        return false;
    }
    errno = 0;
    // Buffered text may reach the disk only here, so a full disk can first show at this point.
    if (!failed && std::fflush(file) != 0) {
        failed = true;
        firstError = errno;
    }
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    // Keeps the destructor from closing the file a second time.
    file = nullptr;
    if (!failed && !closed) {
        failed = true;
        firstError = errno;
    }
    if (!failed)
        return true;
    reason = firstError ? std::strerror(firstError) : UnknownWriteReason;
    return false;
}
