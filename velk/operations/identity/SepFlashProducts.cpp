#include "velk/operations/identity/SepFlashProducts.h"

#include "velk/operations/identity/EnclosureProductFamilies.h"

namespace Operations {

const char* const SepProduct01 = "PID-01          ";
const char* const SepProduct02 = "PID-02          ";
const char* const SepProduct03 = "PID-03          ";
const char* const SepProduct04 = "PID-04          ";
const char* const SepProduct05 = "PID-05          ";
const char* const SepProduct06 = "PID-06          ";
const char* const SepProduct07 = "PID-07          ";
const char* const SepProduct08 = "PID-08          ";
const char* const SepProduct09 = "PID-09          ";
const char* const SepProduct10 = "PID-10          ";
const char* const SepProduct11 = "PID-11          ";
const char* const SepProduct12 = "PID-12          ";
const char* const SepProduct13 = "PID-13          ";
const char* const SepProduct14 = "PID-14          ";
const char* const SepProduct15 = "PID-15          ";
const char* const SepProduct16 = "PID-16          ";
const char* const SepProduct17 = "PID-17          ";
const char* const SepProduct18 = "PID-18          ";
const char* const SepProduct19 = "PID-19          ";
const char* const SepProduct20 = "PID-20          ";
const char* const SepProduct21 = "PID-21          ";
const char* const SepProduct22 = "PID-22          ";
const char* const SepProduct23 = "PID-23          ";
const char* const SepProduct24 = "PID-24          ";
const char* const SepProduct25 = "PID-25          ";
const char* const SepProduct26 = "PID-26          ";
const char* const SepProduct27 = SixBayBackplaneFamilyId;
const char* const SepProduct28 = "PID-28          ";
const char* const SepProduct29 = "PID-29          ";
const char* const SepProduct30 = "PID-30          ";
const char* const SepProduct31 = "PID-31          ";
const char* const SepProduct32 = "PID-32          ";
const char* const SepProduct33 = "PID-33          ";
const char* const SepProduct34 = "PID-34          ";

const char* const GenericSepProductId = "GENERIC SEP     ";

const std::array<const char*, 34> SepFlashProducts = {{
    SepProduct01, SepProduct02, SepProduct03, SepProduct04,
    SepProduct05, SepProduct06, SepProduct07, SepProduct08,
    SepProduct09, SepProduct10, SepProduct11, SepProduct12,
    SepProduct13, SepProduct14, SepProduct15, SepProduct16,
    SepProduct17, SepProduct18, SepProduct19, SepProduct20,
    SepProduct21, SepProduct22, SepProduct23, SepProduct24,
    SepProduct25, SepProduct26, SepProduct27, SepProduct28,
    SepProduct29, SepProduct30, SepProduct31, SepProduct32,
    SepProduct33, SepProduct34,
}};

}  // namespace Operations
