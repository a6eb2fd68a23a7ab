// A controller's "identifyDetails": its identify details and the fields of
// SENSE CONTROLLER PARAMETERS, SENSE MNP STATUS and SENSE CONTROLLER CACHE
// CONFIGURATION STATUS that go with them.
#include "storage_fields.h"

namespace sim::description {
namespace {

void readIdentify(Object& o, CissControllerSettings::IdentifyDetails& d) {
    o.optional("extendedLength", [&](const Value& f) { d.extendedLength = f.integer<uint32_t>(); });
    o.field("featureBits", d.featureBits);
    o.field("extendedFeatureBits", d.extendedFeatureBits);
    o.field("moreFeatureBits", d.moreFeatureBits);
    o.field("immediateFlash", d.immediateFlash);
    o.field("directFlash", d.directFlash);
    o.field("largeScripts", d.largeScripts);
    o.field("configurationFlags", d.configurationFlags);
    o.field("cpuRevision", d.cpuRevision);
    o.field("hardwareRevision", d.hardwareRevision);
    o.field("drivesPerPort", d.drivesPerPort);
    o.field("cpldRevision", d.cpldRevision);
    o.field("zeroMemoryRaidBlock", d.zeroMemoryRaidBlock);
    o.field("raidConfigurationFlags", d.raidConfigurationFlags);
    o.field("familyFlags", d.familyFlags);
    o.optional("inactiveFirmware", [&](const Value& f) { d.inactiveFirmware = readText(f, 4); });
    o.field("recoveryRom", d.recoveryRom);
    o.field("memorySize", d.memorySize);
    o.optional("ddffVersion", [&](const Value& f) { d.ddffVersion = readText(f, 4); });
    o.field("maxDrivesPerArray", d.maxDrivesPerArray);
    o.field("firmwareBuild", d.firmwareBuild);
    o.field("maxSafeFullStripe", d.maxSafeFullStripe);
    o.field("raid01StripeSize", d.raid01StripeSize);
    o.field("raid45StripeSize", d.raid45StripeSize);
    o.field("raid6StripeSize", d.raid6StripeSize);
    o.field("zmrConfigurationFlags", d.zmrConfigurationFlags);
    o.field("bootMode", d.bootMode);
    o.optional("compileStamp", [&](const Value& f) { d.compileStamp = readText(f, 24); });
    o.optional("optionRomRevision", [&](const Value& f) { d.optionRomRevision = readText(f, 4); });
    o.field("optionRomBuild", d.optionRomBuild);
    o.field("pcieGeneration", d.pcieGeneration);
    o.field("pcieWidth", d.pcieWidth);
    o.optional("partNumber", [&](const Value& f) { d.partNumber = readText(f, 32); });
    o.optional("firmwareTag", [&](const Value& f) { d.firmwareTag = readText(f, 32); });
    o.field("minRaid01StripSize", d.minRaid01StripSize);
    o.field("minParityStripSize", d.minParityStripSize);
    o.optional("firstDriveMap", [&](const Value& f) { d.firstDriveMap = readDriveNumbers(f); });
    o.optional("secondDriveMap", [&](const Value& f) { d.secondDriveMap = readDriveNumbers(f); });
    o.optional("thirdDriveMap", [&](const Value& f) { d.thirdDriveMap = readDriveNumbers(f); });
}

void readReplies(Object& o, CissControllerSettings::IdentifyDetails& d) {
    o.field("configuredMode", d.configuredMode);
    o.field("bypassThreshold", d.bypassThreshold);
    o.field("mnpDelay", d.mnpDelay);
    o.field("backupPowerStatus", d.backupPowerStatus);
    o.field("backupCount", d.backupCount);
    o.field("lastBackupTime", d.lastBackupTime);
    o.field("lastRestoreTime", d.lastRestoreTime);
    o.field("greenBackupMajor", d.greenBackupMajor);
    o.field("greenBackupMinor", d.greenBackupMinor);
    o.field("backupHardwareErrors", d.backupHardwareErrors);
    o.field("greenBackupPreservation", d.greenBackupPreservation);
}

} // namespace

void readIdentifyDetailsFields(Object& o, CissControllerSettings& s) {
    o.optional("identifyDetails", [&](const Value& f) {
        f.object([&](Object& d) {
            readIdentify(d, s.identifyDetails);
            readReplies(d, s.identifyDetails);
        });
    });
}

} // namespace sim::description
