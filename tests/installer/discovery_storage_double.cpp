// The device layer's scripted storage interface, built into this test
// executable too for the tests that need devices.
#include "hal/storage_api_double.cpp"
