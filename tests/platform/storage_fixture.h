// A machine with one SCSI disk on a plain adapter, reached through
// DeviceIoControl and IOCTL_SCSI_PASS_THROUGH_DIRECT as the component reaches
// its disks.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/io_control.h"
#include "platform/storage_ioctl.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/testing.h"
#include "sim/scsi_disk.h"
#include "sim/topology.h"

namespace storagetest {

// The record with room for sense data after it, as callers lay it out.
struct PassThrough {
    SCSI_PASS_THROUGH_DIRECT record;
    ULONG filler;
    UCHAR sense[32];
};

struct Exchange {
    BOOL ok = FALSE;
    DWORD error = 0;
    DWORD returned = 0;
    SCSI_PASS_THROUGH_DIRECT record{};
    std::vector<uint8_t> data;   // the data buffer after the call
    std::vector<uint8_t> sense;  // SenseInfoLength bytes
};

inline Exchange send(HANDLE device, std::vector<uint8_t> cdb, uint32_t dataInLength,
                     std::vector<uint8_t> dataOut = {}, UCHAR address[3] = nullptr) {
    PassThrough p{};
    Exchange e;
    e.data = dataOut.empty() ? std::vector<uint8_t>(dataInLength, 0xEE) : std::move(dataOut);
    p.record.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    if (address != nullptr) {
        p.record.PathId = address[0];
        p.record.TargetId = address[1];
        p.record.Lun = address[2];
    }
    p.record.CdbLength = static_cast<UCHAR>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), p.record.Cdb);
    p.record.DataIn = dataInLength > 0 || e.data.empty() ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_OUT;
    p.record.DataTransferLength = static_cast<ULONG>(e.data.size());
    p.record.DataBuffer = e.data.empty() ? nullptr : e.data.data();
    p.record.TimeOutValue = 30;
    p.record.SenseInfoLength = sizeof p.sense;
    p.record.SenseInfoOffset = offsetof(PassThrough, sense);
    e.ok = DeviceIoControl(device, IOCTL_SCSI_PASS_THROUGH_DIRECT, &p, sizeof p, &p, sizeof p, &e.returned, nullptr);
    e.error = e.ok ? 0 : GetLastError();
    e.record = p.record;
    if (p.record.DataIn == SCSI_IOCTL_DATA_IN) {
        e.data.resize(std::min<size_t>(e.data.size(), p.record.DataTransferLength));
    }
    e.sense.assign(p.sense, p.sense + std::min<size_t>(p.record.SenseInfoLength, sizeof p.sense));
    return e;
}

// WRITE BUFFER (0x3B) or READ BUFFER (0x3C): the mode (with any mode-specific
// bits), the buffer id, the 24-bit buffer offset and length.
inline std::vector<uint8_t> bufferCdb(uint8_t opcode, uint8_t mode, uint32_t offset, uint32_t length,
                                      uint8_t bufferId = 0) {
    return {opcode,
            mode,
            bufferId,
            static_cast<uint8_t>(offset >> 16),
            static_cast<uint8_t>(offset >> 8),
            static_cast<uint8_t>(offset),
            static_cast<uint8_t>(length >> 16),
            static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(length),
            0};
}

// Runs each caller on a stand-in thread of its own and waits for them all.
template <class Caller>
void runOnThreads(std::vector<Caller>& callers, DWORD (*run)(void*)) {
    std::vector<HANDLE> threads;
    for (Caller& caller : callers) {
        threads.push_back(CreateThread(nullptr, 0, run, &caller, 0, nullptr));
        ASSERT_NE(threads.back(), nullptr);
    }
    for (HANDLE thread : threads) {
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        CloseHandle(thread);
    }
}

inline sim::ScsiDiskSettings diskSettings() {
    sim::ScsiDiskSettings s;
    s.identity = {"SIMVEND", "SIMDISK 1200", "A100", "S1MD0000001", 0x5000C5001234ABCDull};
    s.blocks = 2344225968ull;  // 1.2 TB of 512-byte blocks
    s.blockLength = 512;
    return s;
}

class OneDisk : public ::testing::Test {
protected:
    void SetUp() override {
        plat::test::resetMachine();
        storage = sim::storage();
        adapter = storage->addAdapter("sas0", {0x1000, 0x0097, 0x1590, 0x00E4}, "plainsas");
        disk = std::make_shared<sim::ScsiDisk>("disk0", settings());
        adapter->attach({0, 1, 0}, disk);
        storage->addObject("\\\\.\\Scsi0:", adapter);
        storage->addObject("\\\\.\\PhysicalDrive0", adapter, sim::ScsiAddress{0, 1, 0});
        drive = open("\\\\.\\PhysicalDrive0");
        ASSERT_NE(drive, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        CloseHandle(drive);
        plat::test::resetMachine();
    }
    virtual sim::ScsiDiskSettings settings() { return diskSettings(); }

    static HANDLE open(const char* name) {
        return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }

    std::shared_ptr<sim::Storage> storage;
    std::shared_ptr<sim::Adapter> adapter;
    std::shared_ptr<sim::ScsiDisk> disk;
    HANDLE drive = INVALID_HANDLE_VALUE;
};

} // namespace storagetest
