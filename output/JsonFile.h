#pragma once
// Writes a JSON document, indented, with a final newline.
#include <string>

#include <nlohmann/json.hpp>

bool writeJsonFile(const std::string& path, const nlohmann::ordered_json& document, int indent, std::string& reason);
