// The host build of the firmware, loaded once as a shared object.
//
// Power-up needs every global and function-local static at its reset value,
// as the target's memory initialisation leaves them. The loader lays the
// module's writable segments out exactly so; we copy that image once after
// loading and copy it back at every power-up. The module is linked without
// RELRO, so its writable segments hold nothing the loader protects later.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vboard {

class HostPort;

class FirmwareImage {
public:
    using Handler = void (*)();

    explicit FirmwareImage(const std::string &path);
    ~FirmwareImage();
    FirmwareImage(const FirmwareImage &) = delete;
    FirmwareImage &operator=(const FirmwareImage &) = delete;

    // Puts every static of the firmware back to its reset value.
    void restore_statics();
    void attach(HostPort *port);

    // Handler in vector slot `exception` (1 = reset), or null for a reserved slot.
    Handler vector(int exception) const;
    // Name of the function at a handler address, for reports.
    std::string symbol_name(const void *address) const;

    void *lookup(const char *name) const;
    // Size in bytes of the firmware object `name`, from the module's symbol table.
    size_t object_size(const char *name) const;
    // End of the writable segment holding `address`, or null when none does.
    const uint8_t *writable_end(const void *address) const;

    const std::string &path() const { return path_; }
    // The module's writable segments: every static the firmware has.
    size_t writable_count() const { return segments_.size(); }
    const uint8_t *writable_start(size_t i) const { return segments_[i].start; }
    size_t writable_size(size_t i) const { return segments_[i].image.size(); }

    // The firmware module built with this simulator.
    static std::string default_path();

private:
    struct Segment {
        uint8_t *start;
        std::vector<uint8_t> image;
    };

    std::string path_;
    void *handle_ = nullptr;
    std::vector<Segment> segments_;
    const uintptr_t *vectors_ = nullptr;
    void (*attach_)(HostPort *) = nullptr;
    mutable std::unordered_map<std::string, size_t> sizes_;  // object_size() by name
};

}  // namespace vboard
