#pragma once
// Writes a JSON document, indented, with a final newline.
#include <string>

#include <nlohmann/json.hpp>

// A single-precision value as the shortest decimal that reads back as the
// same float (0.2f is written 0.2, not 0.20000000298023224).
double jsonFloat(float value);

bool writeJsonFile(const std::string& path, const nlohmann::ordered_json& document, int indent, std::string& reason);
