#pragma once
// Attribute names and values that the controller information read publishes
// on an array controller: identity details, RAID capabilities, cache and
// battery, encryption, modes, feature flags, settings, serial numbers, ports
// and temperatures.

#include "velk/core/AttributeConstants.h"
