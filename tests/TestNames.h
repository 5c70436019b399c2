#pragma once
// Names for the cases of a parameterized suite, so that a failure says which
// case failed instead of dumping its bytes:
//   INSTANTIATE_TEST_SUITE_P(Table, SomeTest, ::testing::Values(...),
//       NamedBy([](const SomeCase& c) { return c.what; }));
// A case is described in words; testNameOf makes the words a valid test name
// (letters, digits and underscores): each run of other characters becomes one
// underscore, none at either end, and a minus sign before a digit is spelt
// out. Examples: "-w256 -z0.5" gives "w256_z0_5", "-a-1" gives "a_minus1",
// "no land" gives "no_land". gtest refuses two cases of the same name, so a
// description that loses a difference is found at once.
#include <cctype>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

inline std::string testNameOf(const std::string& text)
{
    std::string name;
    bool separated = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool minus = c == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
        if (!std::isalnum(c) && !minus) {
            separated = true;
            continue;
        }
        if ((separated || minus) && !name.empty() && name.back() != '_')
            name += '_';
        separated = false;
        if (minus)
            name += "minus";
        else
            name += static_cast<char>(c);
    }
    return name;
}

// Words for a description: numbers as they are printed ("0.75", "1e-30"),
// strings as they are, joined by spaces.
template <typename... Parts> std::string describe(const Parts&... parts)
{
    std::ostringstream text;
    ((text << parts << ' '), ...);
    return text.str();
}

// An argument list as one text: {"-w256", "-o"} gives "-w256 -o".
inline std::string argumentsText(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args)
        text += (text.empty() ? "" : " ") + arg;
    return text;
}

// A name generator from a function that describes a case in words. A
// description that leaves no letter or digit, or one too long to read, is
// cut and given the case's number.
template <typename Describe> auto NamedBy(Describe description)
{
    return [description](const auto& info) {
        std::string name = testNameOf(description(info.param));
        constexpr std::size_t Longest = 100;
        if (!name.empty() && name.size() <= Longest)
            return name;
        std::string cut = name.substr(0, 80);
        if (!cut.empty() && cut.back() != '_')
            cut += '_';
        return cut + "case" + std::to_string(info.index);
    };
}
