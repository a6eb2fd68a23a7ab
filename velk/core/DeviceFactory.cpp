#include "velk/core/DeviceFactory.h"

#include "velk/core/Device.h"
#include "velk/schema/ModRoot.h"

namespace Core {

DeviceFactory::~DeviceFactory() = default;

Common::shared_ptr<Device> DeviceFactory::GetRootDevice() {
    static Common::shared_ptr<Device> root;
    if (!root) {
        // Stored before the refresh, so that the refresh (and a tree dump in
        // it) finds this root instead of creating another.
        Schema::ModRoot* created = new Schema::ModRoot();
        root = created->GetSharedThis();
        root->Refresh();
    }
    return root;
}

}  // namespace Core
