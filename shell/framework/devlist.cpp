// The control device list on ShellHeap.
#include "shell/framework/devlist.h"

#include <cstring>

#include "platform/system.h"
#include "shell/framework/basic.h"

namespace krv {

namespace {

// Collects the devices reported by the input drivers into one table on the shell heap, which grows
// in fixed steps. Enumeration fills the table when it is empty or a rebuild is asked for, and
// otherwise returns the existing count. A later growth can move the table, so pointers to its
// records should not be kept across an enumeration.
struct DeviceListState {
    ControlDevice* table = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
DeviceListState Devices;

}  // namespace

int32_t GrowControlDeviceTable() {
    if (!ShellHeap) return 0;
    int32_t capacity = Devices.capacity + kControlDeviceGrowth;
    size_t bytes = sizeof(ControlDevice) * size_t(capacity);
    void* grown = Devices.table ? pf::HeapRealloc(ShellHeap, Devices.table, bytes) : pf::HeapAlloc(ShellHeap, bytes, true);
    // On failure the old table and capacity stay valid, as nothing has been assigned yet.
    if (!grown) return 0;
    Devices.table = static_cast<ControlDevice*>(grown);
    std::memset(Devices.table + Devices.capacity, 0, sizeof(ControlDevice) * kControlDeviceGrowth);
    Devices.capacity = capacity;
    return capacity;
}

int32_t EnumerateControlDevices(int32_t rebuild) {
    if (rebuild) Devices.count = 0;
    if (Devices.count > 0) return Devices.count;
    for (int32_t d = 0; const InputDriver* driver = InputDriverAt(d); ++d) {
        int32_t n = driver->count ? driver->count() : 0;
        for (int32_t i = 0; i < n; ++i) {
            if (Devices.count >= Devices.capacity && !GrowControlDeviceTable()) return 0;
            // The slot is taken before the driver describes the device into it. A nonzero result
            // gives it back, and the next device reuses it.
            ControlDevice& record = Devices.table[Devices.count++];
            std::memset(&record, 0, sizeof record);
            if (driver->describe && driver->describe(i, &record.device) == 0)
                record.driver = driver;
            else
                --Devices.count;  // given back
        }
    }
    return Devices.count;
}

const ControlDevice* GetControlDevice(int32_t index) {
    return index >= 0 && index < Devices.count ? &Devices.table[index] : nullptr;
}

int32_t ControlDeviceCount() {
    return Devices.count;
}

void CloseControlDevices() {
    // Drivers close their devices first, because the records they are given live in the table
    // freed below.
    for (int32_t i = 0; i < Devices.count; ++i) {
        ControlDevice& r = Devices.table[i];
        if (r.driver && r.driver->close) r.driver->close(&r.device);
    }
    if (Devices.table && ShellHeap) pf::HeapFree(ShellHeap, Devices.table);
    Devices = DeviceListState{};
}

void ResetControlDeviceState() {
    // Forgets the table without closing devices or freeing memory.
    Devices = DeviceListState{};
}

}  // namespace krv
