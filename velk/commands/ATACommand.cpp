#include "velk/commands/ATACommand.h"

ATACommand::ATACommand() : returnedRegisters{}, request{}, timeout(0) {}

ATACommand::~ATACommand() = default;
