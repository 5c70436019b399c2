/*
 * Splits a definition once, at construction, into key and value pairs in written order, which the
 * lookups then scan from the front.
 */
#include "ProjParameters.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include <proj.h>

ProjParameters::ProjParameters(const std::string& definition)
{
    std::istringstream words(definition);
    std::string word;
    bool pipeline = false;
    while (words >> word) {
        if (word[0] == '+')
            word.erase(0, 1);
        const std::size_t equals = word.find('=');
        std::string key = word.substr(0, equals);
        std::string value = equals == std::string::npos ? std::string() : word.substr(equals + 1);
        if (key == "proj") {
            // Tested before name is overwritten, so a second proj= also marks a pipeline.
            pipeline = pipeline || !name.empty() || value == "pipeline";
            name = value;
        }
        pipeline = pipeline || key == "step";
        values.emplace_back(std::move(key), std::move(value));
    }
    // Waits for the loop's end, since a later proj= would set the name again; the pairs stay
    // searchable.
    if (pipeline)
        name.clear();
}

bool ProjParameters::has(const std::string& key) const
{
    for (const auto& [k, v] : values)
        if (k == key)
            return true;
    return false;
}

double ProjParameters::degrees(const std::string& key, double fallback) const
{
    for (const auto& [k, v] : values) {
        // An empty value is passed over, but the first non-empty one settles the answer, even if
        // unreadable.
        if (k != key || v.empty())
            continue;
        // Plain decimals exactly as written; PROJ's degrees, minutes and
        // seconds through its own reader.
        double value = 0.0;
        const char* end = v.data() + v.size();
        // For "150d30'W" this stops at the d, short of end, so PROJ's reader gets the whole text.
        const auto [stop, failure] = std::from_chars(v.data(), end, value);
        if (failure == std::errc() && stop == end && std::isfinite(value))
            return value;
        char* rest = nullptr;
        const double radians = proj_dmstor(v.c_str(), &rest);
        if (rest && *rest == '\0' && std::isfinite(radians) && radians != HUGE_VAL)
            return proj_todeg(radians);
        return fallback;
    }
    return fallback;
}
