#pragma once
// The service name of the PQI controllers' driver, as a controller's driver
// name attribute carries it (in upper or in lower case).

inline constexpr char PqiDriverNameUpper[] = "SMARTPQI";
inline constexpr char PqiDriverNameLower[] = "smartpqi";
