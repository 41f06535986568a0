/*
 * Turns simulation events into output lines, readable or JSON, along with the string helpers they
 * rest on. An event reaches emit, which hands it to the observer, applies the quiet filter and
 * writes it through to_text or to_json. On both paths its strings pass through valid_utf8 and have
 * newlines and other bytes below 0x20 escaped, which keeps one event on one line.
 */
#include "timeline.h"

#include <fmt/format.h>

#include <cmath>

namespace boardsim {

namespace {

// Cleaning the text first lets the loop go byte by byte: bytes from 0x80 up belong to whole
// sequences and are copied unchanged.
std::string json_string(const std::string &raw) {
    const std::string text = valid_utf8(raw);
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
                // A plain char may be signed; without the cast a UTF-8 byte such as 0xE2 could be
                // negative and count as a control character.
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// The readable line with every control character escaped as the JSON
// output escapes it: a name or a log text holding a newline, ESC, BEL or NUL
// could otherwise forge a timeline line or drive the terminal.
std::string printable(const std::string &raw) {
    std::string out;
    out.reserve(raw.size());
    for (const char c : valid_utf8(raw)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned>(byte));
        } else {
            out += c;
        }
    }
    return out;
}

struct JsonValue {
    std::string operator()(int64_t v) const { return std::to_string(v); }
    // JSON has no NaN or infinity, so such a value becomes null.
    std::string operator()(double v) const { return std::isfinite(v) ? fmt::format("{}", v) : "null"; }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(const std::string &v) const { return json_string(v); }
    std::string operator()(const std::vector<int64_t> &v) const { return fmt::format("[{}]", fmt::join(v, ",")); }
};

}  // namespace

// Integer division cuts the time to whole microseconds instead of rounding, and the zero padding
// shows 45 of them as 000045.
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

std::string bit_string(const std::vector<int> &bits) {
    std::string text;
    for (const int bit : bits) {
        text += bit != 0 ? '1' : '0';
    }
    return text;
}

// 0x06 gives 01100000, the reverse of the usual binary notation.
std::string bits_lsb_first(uint8_t byte) {
    std::string text;
    for (int k = 0; k < 8; ++k) {
        text += ((byte >> k) & 1u) != 0 ? '1' : '0';
    }
    return text;
}

std::string valid_utf8(const std::string &text) {
    static constexpr const char *kReplacement = "\xEF\xBF\xBD";
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += text[i++];
            continue;
        }
        // Sequence length and the least code point it may carry, by lead byte.
        const bool two = lead >= 0xC2 && lead <= 0xDF;
        const bool three = lead >= 0xE0 && lead <= 0xEF;
        const bool four = lead >= 0xF0 && lead <= 0xF4;
        if (!two && !three && !four) {
            out += kReplacement;
            ++i;
            continue;
        }
        const size_t length = two ? 2 : (three ? 3 : 4);
        const uint32_t min = two ? 0x80u : (three ? 0x800u : 0x10000u);
        // The mask keeps the lead's 5, 4 or 3 payload bits for length 2, 3 or 4. For E2 82 AC the
        // code grows from 0x2 to 0x82 to 0x20AC.
        uint32_t code = lead & (0x7Fu >> length);
        // A sequence cut off by the end of the text fails here, which also keeps the loop from
        // reading past the end.
        bool ok = i + length <= text.size();
        for (size_t k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0u) == 0x80u;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
        ok = ok && code >= min && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (ok) {
            out.append(text, i, length);
            i += length;
        } else {
            out += kReplacement;
            // Only the lead is given up and the bytes after it are examined afresh: in E2 82 41
            // the first two each become a replacement and the A survives.
            ++i;
        }
    }
    return out;
}

// Seconds and nanoseconds are printed as two integers, so no digits are lost to floating point:
// 1500000000 ns reads 1.500000000.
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
        return printable(event.text);
    }
    // The width keeps the texts in one column up to 99999.999999 s, which fills all 14 characters.
    return fmt::format("{:>14}  {}", format_time(event.t), printable(event.text));
}

Event expectation_event(vboard::Cycles at, const std::string &file, int line, const std::string &step_name,
                        const char *what, const std::string &expected, const std::string &actual) {
    // The comparison is of exact text, so 1 and 1.0 differ and callers must format both sides
    // alike.
    const bool ok = expected == actual;
    const std::string where = fmt::format("{}:{}", file, line);
    const std::string step = step_name.empty() ? where : fmt::format("{} ({})", where, step_name);
    Event e{at,
            "expect",
            ok ? fmt::format("expect {} {}: ok", what, expected)
               : fmt::format("FAIL expect {} at {}: expected {}, actual {}", what, step, expected, actual),
            {{"ok", ok}, {"what", what}, {"expected", expected}, {"actual", actual}, {"line", int64_t{line}}}};
    if (!step_name.empty()) e.fields.push_back({"step", step_name});
    e.failure = !ok;
    return e;
}

void Timeline::emit(const Event &event) {
    // The observer comes before the quiet filter, so it also receives events that are not written.
    if (observer_) {
        observer_(event);
    }
    if (quiet_ && !event.failure && !event.summary && !event.warning) {
        return;
    }
    out_ << (format_ == Format::kJson ? to_json(event) : to_text(event)) << '\n' << std::flush;
}

}  // namespace boardsim
