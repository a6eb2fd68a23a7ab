// Everything the platform stand-in offers.
#pragma once

#include "platform/abandon.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/io_control.h"
#include "platform/module.h"
#include "platform/sockets.h"
#include "platform/sync.h"
#include "platform/storage_ioctl.h"
#include "platform/system_info.h"
#include "platform/thread.h"
#include "platform/types.h"
