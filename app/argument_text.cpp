// SPDX-License-Identifier: MIT
#include "app/argument_text.h"

#include <array>
#include <cstdint>

namespace skitter {

namespace {

// Carries raw bytes into a QString and back, and spells bytes out for messages. argumentText() and
// printable() walk their input with decode(), which gives either one valid sequence or length 0;
// on 0 both take a single byte by itself, so each pass consumes input and the next try starts one
// byte on. argumentBytes() goes the other way, turning escape units back into bytes and the rest
// into UTF-8 through appendUtf8().
constexpr char16_t escaped_byte = 0xdc00; // + a byte of 0x80..0xff

bool continuation(unsigned char c) {
    return (c & 0xc0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of `s` and its code point; length 0 when
// the first byte begins none (overlong forms, surrogates and code points past U+10FFFF are not
// valid).
std::size_t decode(std::string_view s, char32_t& code) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char first = at(0);
    if (first < 0x80) {
        code = first;
        return 1;
    }
    std::size_t length = 0;
    char32_t low = 0;
    // 0xc0 and 0xc1 could begin only overlong forms, and lead bytes past 0xf4 only values beyond
    // U+10FFFF.
    if (first >= 0xc2 && first <= 0xdf) {
        length = 2;
        low = 0x80;
    } else if (first >= 0xe0 && first <= 0xef) {
        length = 3;
        low = 0x800;
    } else if (first >= 0xf0 && first <= 0xf4) {
        length = 4;
        low = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    // Keeps the lead byte's payload bits: 0x1f, 0x0f or 0x07 for lengths 2, 3 and 4. For e2 82 ac
    // the value goes 0x2, 0x82, 0x20ac.
    char32_t value = first & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if (!continuation(at(k))) return 0;
        value = value << 6 | (at(k) & 0x3f);
    }
    // ed a0 80 would give 0xd800; refused here, its three bytes are escaped one by one, so a lone
    // surrogate from argumentText() stands only for a raw byte.
    if (value < low || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
    code = value;
    return length;
}

void appendUtf8(std::string& out, char32_t c) {
    const auto byte = [&](char32_t v) { out += static_cast<char>(v); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xc0 | c >> 6);
        byte(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        byte(0xe0 | c >> 12);
        byte(0x80 | (c >> 6 & 0x3f));
        byte(0x80 | (c & 0x3f));
    } else {
        byte(0xf0 | c >> 18);
        byte(0x80 | (c >> 12 & 0x3f));
        byte(0x80 | (c >> 6 & 0x3f));
        byte(0x80 | (c & 0x3f));
    }
}

void appendEscaped(std::string& out, unsigned char c) {
    constexpr std::string_view digits = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
}

} // namespace

QString argumentText(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    while (!bytes.empty()) {
        char32_t code = 0;
        std::size_t length = decode(bytes, code);
        if (length == 0) {
            out +=
                QChar(static_cast<char16_t>(escaped_byte + static_cast<unsigned char>(bytes[0])));
            length = 1;
        } else {
            const std::array<char32_t, 1> one{code};
            out += QString::fromUcs4(one.data(), 1);
        }
        bytes.remove_prefix(length);
    }
    return out;
}

std::string argumentBytes(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t unit = text[k].unicode();
        // Pairs are tested first, as a low half can lie in the escape range: U+1F480 is d83d dc80,
        // and its second unit must not become the byte 0x80.
        if (QChar::isHighSurrogate(unit) && k + 1 < text.size() && text[k + 1].isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(unit, text[k + 1].unicode()));
            ++k;
        } else if (unit >= escaped_byte + 0x80 && unit <= escaped_byte + 0xff) {
            out += static_cast<char>(unit - escaped_byte);
        } else if (QChar::isSurrogate(unit)) {
            // argumentText() makes no such lone surrogate, so there is no byte to give back.
            appendUtf8(out, QChar::ReplacementCharacter);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string printable(std::string_view bytes) {
    std::string out;
    while (!bytes.empty()) {
        char32_t code = 0;
        const std::size_t length = decode(bytes, code);
        const bool control = code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0);
        if (length == 0 || control) {
            // A control past 0x7f takes two bytes: U+0085 shows as \xc2\x85.
            const std::size_t shown = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < shown; ++k)
                appendEscaped(out, static_cast<unsigned char>(bytes[k]));
            bytes.remove_prefix(shown);
            continue;
        }
        // Doubled, so that a name spelling out \x1b differs from one holding the byte 0x1b.
        if (code == '\\') out += '\\';
        out.append(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return out;
}

} // namespace skitter
