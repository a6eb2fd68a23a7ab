/*
 * Turns a box's fault, temperature and valid flag bytes into status texts. The fan and temperature
 * helpers test their validity bit first, and the power-supply helper tests its redundancy bit
 * first. Each then tests its fault bits, and the overall status ranks the resulting texts.
 * MergedOverallStatus ranks texts that callers have combined from several boxes, in a different
 * order.
 */
#include "velk/operations/discover/EnclosureHealth.h"

#include "velk/operations/controller/ReplyFields.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// Bits of the fault flags.
constexpr unsigned kFanFailed = 0;
constexpr unsigned kPowerSupplyRedundancyDegraded = 3;
constexpr unsigned kFanDegraded = 4;
// Bits of the temperature flags.
constexpr unsigned kTemperatureWarning = 0;
constexpr unsigned kTemperatureCritical = 1;
// Bits of the valid flags.
constexpr unsigned kFanStatusValid = 0;
constexpr unsigned kTemperatureStatusValid = 1;
constexpr unsigned kPowerSuppliesRedundant = 3;

std::string FanStatus(uint8_t faultFlags, uint8_t validFlags)
{
    // With the fan-valid bit clear the text is empty, which neither IsCritical nor IsDegraded
    // matches.
    if (!Bit(validFlags, kFanStatusValid)) {
        return std::string();
    }
    // Degraded is tested before failure, so fault flags 0x11 (bits 0 and 4) give degraded, not
    // failure.
    if (Bit(faultFlags, kFanDegraded)) {
        return ATTR_VALUE_FAN_STATUS_DEGRADED;
    }
    return Bit(faultFlags, kFanFailed) ? ATTR_VALUE_FAN_STATUS_FAILURE : ATTR_VALUE_FAN_STATUS_OK;
}

std::string PowerSupplyStatus(uint8_t faultFlags, uint8_t validFlags)
{
    // Without the redundant bit the supplies are reported not redundant, which counts as neither
    // degraded nor critical, and the degraded bit is then ignored.
    if (!Bit(validFlags, kPowerSuppliesRedundant)) {
        return ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT;
    }
    return Bit(faultFlags, kPowerSupplyRedundancyDegraded) ? ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED
                                                            : ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT;
}

std::string TemperatureStatus(uint8_t temperatureFlags, uint8_t validFlags)
{
    if (!Bit(validFlags, kTemperatureStatusValid)) {
        return std::string();
    }
    // Warning is tested before critical, so temperature flags 0x03 give a warning condition.
    if (Bit(temperatureFlags, kTemperatureWarning)) {
        return ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION;
    }
    return Bit(temperatureFlags, kTemperatureCritical) ? ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION
                                                       : ATTR_VALUE_TEMPERATURE_STATUS_OK;
}

bool IsCritical(const EnclosureHealth& health)
{
    return health.fan == ATTR_VALUE_FAN_STATUS_FAILURE ||
           health.temperature == ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION;
}

bool IsDegraded(const EnclosureHealth& health)
{
    return health.fan == ATTR_VALUE_FAN_STATUS_DEGRADED ||
           health.powerSupply == ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED ||
           health.temperature == ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION;
}

}  // namespace

EnclosureHealth ReadEnclosureHealth(uint8_t faultFlags, uint8_t temperatureFlags, uint8_t validFlags)
{
    EnclosureHealth health;
    health.fan = FanStatus(faultFlags, validFlags);
    health.powerSupply = PowerSupplyStatus(faultFlags, validFlags);
    health.temperature = TemperatureStatus(temperatureFlags, validFlags);
    // Critical is checked first here, so a failed fan together with a temperature warning gives
    // critical overall.
    if (IsCritical(health)) {
        health.overall = ATTR_VALUE_STATUS_CRITICAL;
    } else if (IsDegraded(health)) {
        health.overall = ATTR_VALUE_STATUS_DEGRADED;
    } else {
        health.overall = ATTR_VALUE_STATUS_OK;
    }
    return health;
}

std::string MergedOverallStatus(const EnclosureHealth& merged)
{
    // The order is reversed for merged texts: any degraded text makes the result degraded even
    // when another text is critical.
    if (IsDegraded(merged)) {
        return ATTR_VALUE_STATUS_DEGRADED;
    }
    if (IsCritical(merged)) {
        return ATTR_VALUE_STATUS_CRITICAL;
    }
    return merged.overall;
}

}  // namespace Operations
