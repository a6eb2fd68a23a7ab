// A controller's "flags": the identify bits of its feature flags and
// encryption state, and what its encryption, power, I2C and MCTP reads
// report.
#include "storage_fields.h"

namespace sim::description {
namespace {

template <class T, size_t N>
std::array<T, N> readExactly(const Value& v) {
    std::array<T, N> values{};
    size_t count = 0;
    v.array([&](const Value& n) {
        if (count == N) {
            n.fail("more than " + std::to_string(N) + " numbers");
        }
        values[count++] = n.integer<T>();
    });
    if (count != N) {
        v.fail("needs " + std::to_string(N) + " numbers");
    }
    return values;
}

void readIdentifyBits(Object& o, CissControllerSettings::FlagReplies& f) {
    o.field("diagnosticByte41", f.diagnosticByte41);
    o.field("qvrByte117", f.qvrByte117);
    o.field("vodAceByte118", f.vodAceByte118);
    o.field("domainByte119", f.domainByte119);
    o.field("lunByte122", f.lunByte122);
    o.field("nwayByte123", f.nwayByte123);
    o.field("encryptionByte126", f.encryptionByte126);
    o.field("powerModeByte128", f.powerModeByte128);
    o.field("featureWord184", f.featureWord184);
    o.field("extendedWord268", f.extendedWord268);
    o.field("encryptionStatus282", f.encryptionStatus282);
    o.field("extendedWord286", f.extendedWord286);
}

void readEncryption(Object& o, CissControllerSettings::FlagReplies::Encryption& e) {
    o.field("keyCacheFlags", e.keyCacheFlags);
    o.field("keyCacheRetryAttempts", e.keyCacheRetryAttempts);
    o.field("keyCacheRetryInterval", e.keyCacheRetryInterval);
    o.field("keyCacheOptions", e.keyCacheOptions);
    o.optional("recoveryQuestion", [&](const Value& v) { e.recoveryQuestion = readText(v, 512); });
    o.field("bootPassword", e.bootPassword);
    o.optional("ikek", [&](const Value& v) { e.ikek = readExactly<uint8_t, 3>(v); });
    o.field("bootStatusValid", e.bootStatusValid);
    o.field("disabledReasons", e.disabledReasons);
    o.field("passwordStatusValid", e.passwordStatusValid);
    o.optional("passwordCounters", [&](const Value& v) { e.passwordCounters = readExactly<uint32_t, 4>(v); });
    o.field("keyRetrieval", e.keyRetrieval);
    o.field("keyConnection", e.keyConnection);
}

void readPowerAndSideband(Object& o, CissControllerSettings::FlagReplies& f) {
    o.field("boardPower", f.boardPower);
    o.field("operationalPowerMode", f.operationalPowerMode);
    o.field("configuredPowerMode", f.configuredPowerMode);
    o.field("powerWarnings", f.powerWarnings);
    o.field("survivalEnabled", f.survivalEnabled);
    o.field("i2cAddress", f.i2cAddress);
    o.field("i2cClock", f.i2cClock);
    o.optional("mctp", [&](const Value& v) { f.mctp = readExactly<uint8_t, 4>(v); });
}

} // namespace

void readFlagRepliesFields(Object& o, CissControllerSettings& s) {
    o.optional("flags", [&](const Value& v) {
        v.object([&](Object& f) {
            readIdentifyBits(f, s.flagReplies);
            f.optional("encryption", [&](const Value& e) {
                e.object([&](Object& r) { readEncryption(r, s.flagReplies.encryption); });
            });
            readPowerAndSideband(f, s.flagReplies);
        });
    });
}

} // namespace sim::description
