#pragma once
// The program version, the project version CMake was given ("1.0.0").
const char* geoweaveVersion();
