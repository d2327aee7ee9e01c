/*
 * Builds the state that both link forms share, and answers Inspect from the connection's parts.
 */
#include "driverlink/device_link.h"

namespace driverlink {

// platform_ is declared first, so it is built first; connection_ keeps a reference to it.
DeviceLink::DeviceLink(LinkForm form, ConnectionPlatform platform)
    : platform_(std::move(platform)),
      channel_(form, platform_.allocateBlock),
      connection_(platform_) {}

ConnectionInventory DeviceLink::Inspect() const {
    ConnectionInventory inventory;
    connection_.FillInventory(inventory);
    return inventory;
}

}  // namespace driverlink
