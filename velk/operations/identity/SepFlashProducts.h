#pragma once
// The enclosure-processor products the flash knows, by product id: the
// inquiry product identification texts (blank-padded to 16 characters) of
// the processors, backplanes, expanders and switches whose firmware the
// enclosure-processor flash writes, and the library's own id for any other
// processor.

#include <array>

namespace Operations {

extern const char* const SepProduct01;
extern const char* const SepProduct02;
extern const char* const SepProduct03;
extern const char* const SepProduct04;
extern const char* const SepProduct05;
extern const char* const SepProduct06;
extern const char* const SepProduct07;
extern const char* const SepProduct08;
extern const char* const SepProduct09;
extern const char* const SepProduct10;
extern const char* const SepProduct11;
extern const char* const SepProduct12;
extern const char* const SepProduct13;
extern const char* const SepProduct14;
extern const char* const SepProduct15;
extern const char* const SepProduct16;
extern const char* const SepProduct17;
extern const char* const SepProduct18;
extern const char* const SepProduct19;
extern const char* const SepProduct20;
extern const char* const SepProduct21;
extern const char* const SepProduct22;
extern const char* const SepProduct23;
extern const char* const SepProduct24;
extern const char* const SepProduct25;
extern const char* const SepProduct26;
// A family id of the enclosure product normaliser, not a padded product id.
extern const char* const SepProduct27;
extern const char* const SepProduct28;
extern const char* const SepProduct29;
extern const char* const SepProduct30;
extern const char* const SepProduct31;
extern const char* const SepProduct32;
extern const char* const SepProduct33;
// Known only as a processor whose image is binary rather than S-records.
extern const char* const SepProduct34;

// Any processor outside the tables, while the any-processor flash is on.
extern const char* const GenericSepProductId;

// Every product above in order, SepProduct01 first.
extern const std::array<const char*, 34> SepFlashProducts;

}  // namespace Operations
