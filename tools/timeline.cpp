#include "timeline.h"

#include <fmt/format.h>

namespace boardsim {

namespace {

std::string json_string(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

struct JsonValue {
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return fmt::format("{}", v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(const std::string &v) const { return json_string(v); }
    std::string operator()(const std::vector<int64_t> &v) const { return fmt::format("[{}]", fmt::join(v, ",")); }
};

}  // namespace

std::string format_time(vboard::Cycles t) {
    return fmt::format("{:d}.{:06d} s", t / vboard::kCpuHz, (t % vboard::kCpuHz) / vboard::kCyclesPerUs);
}

std::string led_bar(uint8_t leds) {
    std::string bar;
    for (int k = 0; k < 8; ++k) {
        bar += ((leds >> k) & 1u) ? "●" : "○";
    }
    return bar;
}

std::string hex_and_binary(uint8_t byte) { return fmt::format("0x{:02X} 0b{:08b}", byte, byte); }

std::string Timeline::to_json(const Event &event) {
    const uint64_t ns = vboard::to_ns(event.t);
    std::string line =
        fmt::format(R"({{"t":{}.{:09d},"event":{})", ns / 1'000'000'000u, ns % 1'000'000'000u, json_string(event.kind));
    for (const Field &field : event.fields) {
        line += fmt::format(",{}:{}", json_string(field.key), std::visit(JsonValue{}, field.value));
    }
    return line + "}";
}

std::string Timeline::to_text(const Event &event) {
    if (event.summary) {
        return event.text;
    }
    return fmt::format("{:>14}  {}", format_time(event.t), event.text);
}

void Timeline::emit(const Event &event) {
    if (observer_) {
        observer_(event);
    }
    if (quiet_ && !event.failure && !event.summary) {
        return;
    }
    out_ << (format_ == Format::kJson ? to_json(event) : to_text(event)) << '\n';
}

}  // namespace boardsim
