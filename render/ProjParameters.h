#pragma once
// The parameters of one PROJ operation as PROJ spells its definition
// ("proj=moll lon_0=150 R=1", with or without '+'): which projection it is
// and where it is centred, for the choice of a map's frame and default
// region.
#include <string>
#include <utility>
#include <vector>

class ProjParameters {
public:
    explicit ProjParameters(const std::string& definition);

    // The projection's name ("moll"); empty for a pipeline, or anything
    // else that is not one projection.
    const std::string& projection() const { return name; }
    bool has(const std::string& key) const;
    // An angle in degrees, written as PROJ reads it ("150", "-40.5",
    // "150d30'W"); fallback when the key is absent or unreadable.
    double degrees(const std::string& key, double fallback) const;

private:
    std::vector<std::pair<std::string, std::string>> values; // key, value ("" for a flag)
    std::string name;
};
