// The page map answers a register access with one look-up where the walk
// over the model table's rows would find one row for the whole page. Where
// it answers, it must name the row the walk finds, whatever the windows are:
// blocks smaller than a page, gaps, windows across pages or across the edges
// of the peripheral region, an earlier row's window inside a later row's page.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "mcu/address_map.h"

namespace {

using namespace vboard;

using Rows = std::array<Windows, 3>;

struct MapCase {
    const char *name;
    Rows rows;
    std::vector<uint32_t> known;  // addresses the map must answer itself
};
std::ostream &operator<<(std::ostream &out, const MapCase &c) { return out << c.name; }

// Every address where the walk's answer may change, and the ends of each page around one.
std::vector<uint32_t> probes(const Rows &rows) {
    std::vector<uint32_t> addresses;
    for (const Windows &windows : rows) {
        for (const Window &window : windows) {
            for (const uint32_t edge : {window.begin, window.begin + window.size}) {
                const uint32_t page = edge & ~(PageRows::kPageBytes - 1u);
                for (const uint32_t address : {edge - 1u, edge, edge + 1u, page, page - 1u, page + PageRows::kPageBytes,
                                               page + PageRows::kPageBytes - 1u}) {
                    addresses.push_back(address);
                }
            }
        }
    }
    return addresses;
}

class PageMapAgainstTheWalk : public ::testing::TestWithParam<MapCase> {};

TEST_P(PageMapAgainstTheWalk, NamesTheWalksRowWhereItAnswers) {
    const Rows &rows = GetParam().rows;
    const PageRows map = map_pages(rows);
    for (const uint32_t address : probes(rows)) {
        const unsigned found = map.find(address);
        if (found != PageRows::kWalk) {
            EXPECT_EQ(static_cast<int>(found), first_answering(rows, address)) << std::hex << address;
        }
    }
    for (const uint32_t address : GetParam().known) {
        EXPECT_NE(map.find(address), PageRows::kWalk) << std::hex << address;
    }
}

constexpr Window kNoWindow{};

INSTANTIATE_TEST_SUITE_P(
    Windows, PageMapAgainstTheWalk,
    ::testing::Values(
        MapCase{"a block of two pages", {Windows{Window{0x40004000u, 0x2000u}}}, {0x40004000u, 0x40005FFCu}},
        MapCase{"a block smaller than its page", {Windows{Window{0x40428004u, 0x70u}}}, {}},
        MapCase{"a block with a gap",
                {Windows{Window{0x400B0000u, 0x380u}, Window{0x400B0384u, 0xC7Cu}}, Windows{Window{0x400B0380u, 4u}}},
                {}},
        MapCase{"an earlier row's window inside a later row's page",
                {Windows{Window{0x40001010u, 0xCu}}, Windows{Window{0x40001000u, 0x1000u}}},
                {}},
        MapCase{"a later row's window inside an earlier row's page",
                {Windows{Window{0x40001000u, 0x1000u}}, Windows{Window{0x40001010u, 0xCu}}},
                {0x40001010u}},
        MapCase{"a window across pages, not on their edges",
                {Windows{Window{0x40010800u, 0x2000u}}, Windows{Window{0x40010000u, 0x800u}}},
                {0x40011000u}},
        MapCase{"windows across the edges of the peripheral region",
                {Windows{Window{0x3FFFF000u, 0x2000u}}, Windows{Window{0x407FF800u, 0x1000u}},
                 Windows{Window{0x407FF000u, 0x800u}, Window{0x20000000u, 0x1000u}}},
                {0x40000000u}},
        MapCase{"a row whose later window covers a page its earlier one meets",
                {Windows{Window{0x40020800u, 0x100u}, Window{0x40020000u, 0x1000u}, kNoWindow},
                 Windows{Window{0x40020000u, 0x2000u}}},
                {0x40020000u, 0x40021000u}},
        MapCase{"rows of one page each, side by side",
                {Windows{Window{0x40084000u, 0x1000u}}, Windows{Window{0x40085000u, 0x1000u}},
                 Windows{Window{0x40083000u, 0x3000u}}},
                {0x40083000u, 0x40084000u, 0x40085000u}}));

}  // namespace
