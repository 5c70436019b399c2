#pragma once
// The stage messages every driver reports with. One text object per stage,
// shared by every variant's driver (inline variables have one definition in
// the program): front ends may compare messages by identity.
inline constexpr const char* MsgNeighbours = "Prestoring neighbors and move fractions";
inline constexpr const char* MsgRoughness = "Creating roughness";
inline constexpr const char* MsgElevation = "Creating terrain elevations";
inline constexpr const char* MsgSeaLevel = "Calibrating sea level";
inline constexpr const char* MsgTemperatures = "Tweaking temperatures";
inline constexpr const char* MsgIterationSetUp = "Setting up iterations";
inline constexpr const char* MsgIterating = "Iterating";
inline constexpr const char* MsgRivers = "Making rivers";
inline constexpr const char* MsgDone = "Done generating planet";
