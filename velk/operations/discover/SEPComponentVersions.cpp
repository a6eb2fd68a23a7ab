// The firmware versions of the components of an enclosure processor's
// enclosure: read from its vendor version buffer or from its enclosure
// services pages, as its product family reports them.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "velk/commands/EnclosureProductId.h"
#include "velk/commands/ReadEnclosureConfigurationDiagnosticPage.h"
#include "velk/commands/ReadEnclosureSubcomponentVersions.h"
#include "velk/commands/ReadEnclosureSubcomponentVersions2.h"
#include "velk/core/Conversions.h"
#include "velk/core/Device.h"
#include "velk/operations/discover/DiscoverSEP.h"
#include "velk/operations/identity/SEPVersionSources.h"
#include "velk/schema/SEP.h"
#include "velk/schema/SchemaAttributes.h"

namespace Operations {

namespace {

// The names of the vendor buffer's component types, by type.
constexpr std::array<const char*, ReadEnclosureSubcomponentVersions::kComponentTypes> kBufferVersionNames = {
    ATTR_NAME_SEP_VERSION,   ATTR_NAME_BPM_VERSION,
    ATTR_NAME_FCM_VERSION,   ATTR_NAME_HMM_VERSION,
    ATTR_NAME_7_SEGMENT_LED_DISPLAY_VERSION, ATTR_NAME_ISMIC_VERSION,
    ATTR_NAME_POWER_SUPPLY_VERSION,
};

// The names of the element descriptor page's positions, by position.
constexpr std::array<const char*, ReadEnclosureSubcomponentVersions2::kPositions> kPageVersionNames = {
    ATTR_NAME_DRIVE_BAY_VERSION,
    ATTR_NAME_DRIVE_BAY_CONNECTOR_VERSION,
    ATTR_NAME_ENCLOSURE_VERSION,
    ATTR_NAME_POWER_SUPPLY_VERSION,
    ATTR_NAME_FAN_MODULE_1_VERSION,
    ATTR_NAME_FAN_MODULE_2_VERSION,
    ATTR_NAME_PORT_A_ENCLOSURE_LINK_MODULE_VERSION,
    ATTR_NAME_PORT_A1_SAS_EXTERNAL_CONNECTOR_VERSION,
    ATTR_NAME_PORT_A2_SAS_EXTERNAL_CONNECTOR_VERSION,
    ATTR_NAME_PORT_A_SAS_EXPANDER_VERSION,
    ATTR_NAME_PORT_A_ALPHANUMERIC_DISPLAY_VERSION,
    ATTR_NAME_PORT_A_TEMPERATURE_SENSOR_VERSION,
    ATTR_NAME_PORT_B_ENCLOSURE_LINK_MODULE_VERSION,
    ATTR_NAME_PORT_B1_SAS_EXTERNAL_CONNECTOR_VERSION,
    ATTR_NAME_PORT_B2_SAS_EXTERNAL_CONNECTOR_VERSION,
    ATTR_NAME_PORT_B_SAS_EXPANDER_VERSION,
    ATTR_NAME_PORT_B_ALPHANUMERIC_DISPLAY_VERSION,
    ATTR_NAME_PORT_B_TEMPERATURE_SENSOR_VERSION,
    ATTR_NAME_MIDPLANE_LOGIC_VERSION,
    ATTR_NAME_LED_CONTROL_PSOC_VERSION,
    ATTR_NAME_MIDPLANE_TEMPERATURE_SENSOR_VERSION,
    ATTR_NAME_POWER_CONVERTER_BOX_VERSION,
};

bool ReportsInVersionBuffer(const std::string& productId)
{
    return std::any_of(ReadBufferVersionProductIds.begin(), ReadBufferVersionProductIds.end(),
                       [&](const char* id) { return productId == id; });
}

}  // namespace

void DiscoverSEP::PublishSEPComponentVersions(Common::shared_ptr<Core::Device> sep)
{
    if (!sep || !sep->HasAttribute(ATTR_NAME_PRODUCT_ID)) {
        return;
    }
    auto* scsi = dynamic_cast<Schema::SEP*>(sep.get());
    if (scsi == nullptr) {
        return;
    }
    const std::string productId = Common::Trim(NormalizeEnclosureProductId(sep));
    // Each version under its name, in the order of the names; empty ones are
    // left out.
    const auto publish = [&](const auto& read, const auto& names) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            PublishInitialAttribute(*sep, names[i], Core::AttributeValue(read.GetVersion(i)));
        }
    };

    if (ReportsInVersionBuffer(productId)) {
        std::vector<uint8_t> buffer(ReadEnclosureSubcomponentVersions::kLength, 0);
        ReadEnclosureSubcomponentVersions read(buffer.data());
        if (read.Send(*scsi) && read.ParseVersions()) {
            publish(read, kBufferVersionNames);
        }
        return;
    }
    if (productId != DiagnosticPageVersionProductId) {
        return;
    }
    std::vector<uint8_t> configuration(ReadEnclosureConfigurationDiagnosticPage::kLength, 0);
    ReadEnclosureConfigurationDiagnosticPage page1(configuration.data());
    if (!page1.Send(*scsi)) {
        return;
    }
    const std::string revision = page1.GetProductRevisionLevel();
    if (!revision.empty()) {
        PublishInitialAttribute(*sep, ATTR_NAME_SEP_VERSION, Core::AttributeValue("(1) " + revision));
    }
    std::vector<uint8_t> descriptors(ReadEnclosureSubcomponentVersions2::kLength, 0);
    ReadEnclosureSubcomponentVersions2 page7(descriptors.data());
    if (page7.Send(*scsi) && page7.ParseVersions(configuration.data())) {
        publish(page7, kPageVersionNames);
    }
}

}  // namespace Operations
