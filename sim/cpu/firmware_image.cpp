/*
 * Loads the firmware module into this process and serves its statics, handlers and symbols to the
 * CPU front end. The constructor copies each writable segment right after loading, before any
 * handler runs, and restore_statics() writes those copies back over the live memory. Names are
 * resolved through the dynamic linker's tables. A name that must exist throws when it is missing,
 * while symbol_name() and writable_end() answer "?" and null for an address they cannot place.
 */
#include "cpu/firmware_image.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <stdexcept>

namespace vboard {

namespace {

struct SegmentSearch {
    uintptr_t base;
    std::vector<std::pair<uint8_t *, size_t>> writable;
};

// Called once per loaded module: returning 0 moves on to the next one, and 1 ends the walk once
// the module with the wanted load base has been read.
int collect_writable(dl_phdr_info *info, size_t, void *data) {
    auto *search = static_cast<SegmentSearch *>(data);
    if (info->dlpi_addr != search->base) {
        return 0;
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_W) != 0) {
            // p_memsz, unlike p_filesz, also covers the zero-initialised statics, so these are
            // restored too.
            search->writable.emplace_back(reinterpret_cast<uint8_t *>(info->dlpi_addr + ph.p_vaddr), ph.p_memsz);
        }
    }
    return 1;
}

// Plain byte copy: the firmware's segment includes sanitizer redzones that an
// instrumented memcpy would report.
__attribute__((no_sanitize("address"))) void copy_bytes(uint8_t *to, const uint8_t *from, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        to[i] = from[i];
    }
}

}  // namespace

FirmwareImage::FirmwareImage(const std::string &path) : path_(path) {
    // RTLD_NOW binds the module's functions before the copy below is taken, so the copy holds
    // resolved addresses.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        throw std::runtime_error(std::string("cannot load firmware module: ") + dlerror());
    }
    link_map *map = nullptr;
    dlinfo(handle_, RTLD_DI_LINKMAP, &map);
    SegmentSearch search{map->l_addr, {}};
    dl_iterate_phdr(collect_writable, &search);
    for (auto [start, size] : search.writable) {
        Segment segment{start, std::vector<uint8_t>(size)};
        copy_bytes(segment.image.data(), start, size);
        segments_.push_back(std::move(segment));
    }
    vectors_ = static_cast<const uintptr_t *>(lookup("__Vectors"));
    attach_ = reinterpret_cast<void (*)(HostPort *)>(lookup("vboard_attach"));
}

FirmwareImage::~FirmwareImage() {
    // The module stays loaded: sanitizer runtimes keep pointers into it.
}

void *FirmwareImage::lookup(const char *name) const {
    void *address = dlsym(handle_, name);
    if (address == nullptr) {
        throw std::runtime_error(std::string("firmware has no symbol ") + name);
    }
    return address;
}

// Each size is looked up once and then kept in the mutable map; a failed lookup throws before
// anything is stored.
size_t FirmwareImage::object_size(const char *name) const {
    const auto known = sizes_.find(name);
    if (known != sizes_.end()) {
        return known->second;
    }
    Dl_info info;
    void *entry = nullptr;
    if (dladdr1(lookup(name), &info, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr) {
        throw std::runtime_error(std::string("firmware symbol without an entry: ") + name);
    }
    return sizes_[name] = static_cast<const ElfW(Sym) *>(entry)->st_size;
}

// Writes in place, so pointers to firmware objects stay valid. Anything attach() left in a static
// is undone, hence HostCpu attaches its port after this.
void FirmwareImage::restore_statics() {
    for (Segment &segment : segments_) {
        copy_bytes(segment.start, segment.image.data(), segment.image.size());
    }
}

void FirmwareImage::attach(HostPort *port) { attach_(port); }

// The index is not checked: callers keep it within the vector table.
FirmwareImage::Handler FirmwareImage::vector(int exception) const {
    return reinterpret_cast<Handler>(vectors_[exception]);
}

// Of several symbols at one address, a global one before weak aliases (the
// dynamic linker names any of them).
std::string FirmwareImage::symbol_name(const void *address) const {
    Dl_info info{};
    void *entry = nullptr;
    if (dladdr1(address, &info, &entry, RTLD_DL_SYMENT) == 0 || info.dli_sname == nullptr) {
        return "?";
    }
    const auto *found = static_cast<const ElfW(Sym) *>(entry);
    if (found == nullptr || ELF64_ST_BIND(found->st_info) != STB_WEAK) {
        return info.dli_sname;
    }
    link_map *map = nullptr;
    dlinfo(handle_, RTLD_DI_LINKMAP, &map);
    const ElfW(Sym) *symbols = nullptr;
    const char *names = nullptr;
    // Both table pointers are used as they stand, with no load base added: the dynamic linker has
    // already relocated them.
    for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_SYMTAB) {
            symbols = reinterpret_cast<const ElfW(Sym) *>(d->d_un.d_ptr);
        } else if (d->d_tag == DT_STRTAB) {
            names = reinterpret_cast<const char *>(d->d_un.d_ptr);
        }
    }
    // The dynamic symbols end where their names begin, as the linker lays them out.
    for (const ElfW(Sym) *s = symbols;
         symbols != nullptr && names != nullptr && reinterpret_cast<const char *>(s + 1) <= names; ++s) {
        // Both st_value fields are relative to the same module, so they compare directly. With a
        // weak alias and a global function both at 0x1200, the global name is returned; undefined
        // entries are imports and don't count.
        if (s->st_value == found->st_value && s->st_shndx != SHN_UNDEF && ELF64_ST_BIND(s->st_info) == STB_GLOBAL &&
            ELF64_ST_TYPE(s->st_info) == STT_FUNC) {
            return names + s->st_name;
        }
    }
    return info.dli_sname;
}

// The end is exclusive: for a segment of 0x200 bytes at 0x1000, address 0x11FF gives 0x1200, but
// 0x1200 itself gives null.
const uint8_t *FirmwareImage::writable_end(const void *address) const {
    const auto *p = static_cast<const uint8_t *>(address);
    for (const Segment &segment : segments_) {
        if (p >= segment.start && p < segment.start + segment.image.size()) {
            return segment.start + segment.image.size();
        }
    }
    return nullptr;
}

std::string FirmwareImage::default_path() {
    // A set variable wins without a check that the file exists.
    if (const char *env = std::getenv("VBOARD_FIRMWARE")) {
        return env;
    }
    // Next to the running program, where the build puts it.
    char self[PATH_MAX] = {};
    // readlink() adds no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    // Keeps the trailing slash: "/b/sim/tool" becomes "/b/sim/". With no slash, npos + 1 wraps to
    // 0 and the candidates are relative to the working directory.
    dir.resize(dir.find_last_of('/') + 1);
    for (const char *candidate : {"libfirmware_host.so", "../libfirmware_host.so", "../sim/libfirmware_host.so"}) {
        const std::string path = dir + candidate;
        if (access(path.c_str(), R_OK) == 0) {
            return path;
        }
    }
    // No candidate was readable: the first one is returned anyway, so that loading it fails with
    // an error.
    return dir + "libfirmware_host.so";
}

}  // namespace vboard
