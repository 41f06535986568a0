// Which model answers an address: the model table's rows each answer a few
// address windows, and where windows overlap the earlier row answers (the
// NVIC's window holds SysTick's). The walk tests row after row; the page map
// gives the walk's answer for most register accesses with one look-up.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vboard {

struct Window {
    uint32_t begin = 0;
    uint32_t size = 0;
    constexpr bool contains(uint32_t address) const { return address - begin < size; }
    // Whether the window holds every address of [first, first + bytes).
    constexpr bool covers(uint64_t first, uint64_t bytes) const {
        return begin <= first && first + bytes <= uint64_t{begin} + size;
    }
};
using Windows = std::array<Window, 3>;  // unused ones are empty

constexpr bool answers(const Windows &windows, uint32_t address) {
    return windows[0].contains(address) || windows[1].contains(address) || windows[2].contains(address);
}

// The walk: the first row whose windows hold `address`, or -1.
template <size_t N>
constexpr int first_answering(const std::array<Windows, N> &rows, uint32_t address) {
    for (size_t i = 0; i < N; ++i) {
        if (answers(rows[i], address)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// For each 4 KiB page of the peripheral region the walk's answer when it is
// one row for every address of the page: a row that answers all of it while
// no earlier row answers any of it. A page a block shares or only partly
// fills (a gap, a block smaller than a page), a page no row answers, and
// every address outside the region (the memories, the core's registers)
// keep the walk.
struct PageRows {
    static constexpr uint32_t kBase = 0x40000000u;  // the peripheral region
    static constexpr uint32_t kPageBytes = 0x1000u;
    static constexpr uint32_t kPages = 0x800u;  // to 0x4080_0000: every block of this part but the core's
    // What a row's index is looked up in has this many slots; the last is the walk's.
    static constexpr unsigned kSlots = 16;
    static constexpr unsigned kWalk = kSlots - 1;

    // The walk's row for `address`, or kWalk: the map does not know.
    constexpr unsigned find(uint32_t address) const {
        const uint32_t page = (address - kBase) / kPageBytes;
        return page < kPages ? pages[page] : kWalk;
    }

    std::array<uint8_t, kPages> pages{};
};

// Row by row, window by window, over the pages each window meets (a page
// loop over every row would take too many steps for a compile-time constant).
template <size_t N>
constexpr PageRows map_pages(const std::array<Windows, N> &rows) {
    static_assert(N < PageRows::kWalk, "every row has a slot of its own");
    constexpr uint64_t kEnd = PageRows::kBase + uint64_t{PageRows::kPages} * PageRows::kPageBytes;
    constexpr unsigned kNoRow = PageRows::kSlots;  // no row meets the page so far
    std::array<unsigned, PageRows::kPages> first_meeting{};
    first_meeting.fill(kNoRow);
    PageRows map;
    map.pages.fill(PageRows::kWalk);
    for (unsigned row = 0; row < N; ++row) {
        for (const Window &window : rows[row]) {
            const uint64_t end = std::min(uint64_t{window.begin} + window.size, kEnd);
            for (uint64_t first = std::max(uint64_t{window.begin}, uint64_t{PageRows::kBase}); first < end;) {
                const auto page = static_cast<uint32_t>((first - PageRows::kBase) / PageRows::kPageBytes);
                const uint64_t page_begin = PageRows::kBase + uint64_t{page} * PageRows::kPageBytes;
                if (first_meeting[page] == kNoRow) {
                    first_meeting[page] = row;
                }
                // The page's row is the first to meet it, if that row answers all of it.
                if (first_meeting[page] == row && window.covers(page_begin, PageRows::kPageBytes)) {
                    map.pages[page] = static_cast<uint8_t>(row);
                }
                first = page_begin + PageRows::kPageBytes;
            }
        }
    }
    return map;
}

// True when `map` gives `row` for every address of `windows`: they are whole pages the map knows.
constexpr bool maps_whole(const PageRows &map, const Windows &windows, unsigned row) {
    for (const Window &window : windows) {
        for (uint64_t first = window.begin; first < uint64_t{window.begin} + window.size;
             first += PageRows::kPageBytes) {
            if (map.find(static_cast<uint32_t>(first)) != row) {
                return false;
            }
        }
    }
    return true;
}

// True when the walk finds the row `map` gives a page at every address of the
// page: checked where the walk's answer can change (the page's first address
// and each window edge inside it), for a table fixed at compile time.
template <size_t N>
constexpr bool agrees_with_walk(const PageRows &map, const std::array<Windows, N> &rows) {
    for (uint32_t page = 0; page < PageRows::kPages; ++page) {
        const uint32_t first = PageRows::kBase + page * PageRows::kPageBytes;
        const unsigned row = map.pages[page];
        if (row == PageRows::kWalk) {
            continue;
        }
        if (first_answering(rows, first) != static_cast<int>(row)) {
            return false;
        }
        for (const Windows &windows : rows) {
            for (const Window &window : windows) {
                for (const uint32_t edge : {window.begin, window.begin + window.size}) {
                    if (edge - first < PageRows::kPageBytes && first_answering(rows, edge) != static_cast<int>(row)) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

}  // namespace vboard
