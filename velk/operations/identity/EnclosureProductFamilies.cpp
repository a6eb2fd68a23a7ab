#include "velk/operations/identity/EnclosureProductFamilies.h"

namespace Operations {

const char* const InternalEnclosureFamilyId = "IE FAMILY";
const char* const ExternalEnclosureFamilyId = "EE FAMILY";
const char* const SixBayBackplaneFamilyId = "BPE FAMILY";

namespace {
const char* const BackplaneFamilyA = "BP FAMILY A";
const char* const BackplaneFamilyB = "BP FAMILY B";
const char* const BackplaneFamilyC = "BP FAMILY C";
const char* const BackplaneFamilyD = "BP FAMILY D";
}  // namespace

const std::array<EnclosureProductFamily, 20> EnclosureProductFamilies = {{
    {"ENCL 12LFF I", InternalEnclosureFamilyId},
    {"ENCL 24SFF I", InternalEnclosureFamilyId},
    {"ENCL 24SFF X", ExternalEnclosureFamilyId},
    {"BPA 4LFF", BackplaneFamilyA},
    {"BPA 8SFF", BackplaneFamilyA},
    {"BPA 8SFF R", BackplaneFamilyA},
    {"BPA 12LFF", BackplaneFamilyA},
    {"BPA 2SFF", BackplaneFamilyA},
    {"BPB 8SFF", BackplaneFamilyB},
    {"BPB 8SFF R", BackplaneFamilyB},
    {"BPB 10SFF", BackplaneFamilyB},
    {"BPB 2NVME", BackplaneFamilyB},
    {"BPC 8LFF", BackplaneFamilyC},
    {"BPC 12LFF", BackplaneFamilyC},
    {"BPC 4LFF", BackplaneFamilyC},
    {"BPD 24SFF", BackplaneFamilyD},
    {"BPD 16SFF", BackplaneFamilyD},
    {"BPD 8NVME", BackplaneFamilyD},
    {"BPE 6SFF", SixBayBackplaneFamilyId},
    {"BPE 6SFF R", SixBayBackplaneFamilyId},
}};

}  // namespace Operations
