#pragma once

#include "os_common/operating_system/UnameInterface.h"

// The uname record of the machine: "Windows", the resolved host name, the
// version ("%d.%d"), the service pack and build ("SP %d Build %d"), and the
// processor-architecture number.
class UnameImpl : public UnameInterface {
public:
    bool uname(UnameRecord* record) override;
};

// The process-wide source handed to KernelInfo.
UnameImpl& globalUnameImpl();
