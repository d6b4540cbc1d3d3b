// The kernel's IPv4 interface subnets and neighbour (ARP) entries, read and
// changed through rtnetlink. Every answer is awaited a bounded time.
#pragma once

#include "helper/ipv4_address.h"

#include <cstdint>
#include <vector>

struct InterfaceSubnet {
    int interface = 0; // index
    Ipv4Subnet subnet;
};

struct NeighbourEntry {
    int interface = 0;     // index
    std::uint16_t state = 0; // NUD_* bits
    // Set by an administrator (PERMANENT) or kept without resolution (NOARP):
    // never the stale entry of a box that was swapped.
    bool IsStatic() const;
};

class NeighbourTable {
public:
    NeighbourTable();
    ~NeighbourTable();
    NeighbourTable(const NeighbourTable&) = delete;
    NeighbourTable& operator=(const NeighbourTable&) = delete;

    // 0 when the kernel can be asked, else an errno value.
    int OpenError() const { return openError_; }

    // Each call: 0 or an errno value.
    int Subnets(std::vector<InterfaceSubnet>& subnets);
    int EntriesOf(std::uint32_t address, std::vector<NeighbourEntry>& entries);
    // Removes the entry of address on interface; an entry already gone counts as removed.
    int Remove(std::uint32_t address, int interface);

private:
    struct Reply;
    int Ask(void* request, std::uint32_t size, const Reply& reply);

    int fd_ = -1;
    int openError_ = 0;
    std::uint32_t sequence_ = 0;
};
