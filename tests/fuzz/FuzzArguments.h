#pragma once
// A command line from fuzz input: the bytes split at every zero byte into
// arguments after the program's name, as the shell hands them over (an
// argument never holds a zero byte). Seeds are written with printf:
//   printf -- '--width\0abc' > corpus/geoweave_options/width_text
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FuzzArguments {
public:
    FuzzArguments(const char* program, const std::uint8_t* data, std::size_t size)
    {
        texts.emplace_back(program);
        std::string current;
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == 0) {
                texts.push_back(current);
                current.clear();
            } else {
                current.push_back(static_cast<char>(data[i]));
            }
        }
        texts.push_back(current);
        for (std::string& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(texts.size()); }
    char** argv() { return pointers.data(); }

private:
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

// Aborts, so that libFuzzer keeps the input, when a promise is broken.
inline void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}
