#pragma once

// Compile-time building of the module's binary resource records (little-endian, as the resource
// formats are). A record is written by a builder, a callable that takes a ByteWriter; CompileRecord
// runs it once to measure and once to fill an array of exactly that size, both at compile time.

#include <array>
#include <cstddef>
#include <cstdint>

template <std::size_t Capacity>
struct ByteWriter {
    std::array<uint8_t, Capacity> bytes{};
    std::size_t size = 0;

    constexpr void U8(uint32_t value) {
        if (size < Capacity) bytes[size] = static_cast<uint8_t>(value);
        ++size;
    }
    constexpr void U16(uint32_t value) {
        U8(value & 0xFF);
        U8((value >> 8) & 0xFF);
    }
    constexpr void U32(uint32_t value) {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    // An ASCII text as zero-terminated UTF-16.
    constexpr void Utf16(const char* text) {
        for (; *text != '\0'; ++text) U16(static_cast<uint8_t>(*text));
        U16(0);
    }
    // A zero-terminated byte text.
    constexpr void Text(const char* text) {
        for (; *text != '\0'; ++text) U8(static_cast<uint8_t>(*text));
    }
    // Zero bytes up to the next multiple of four.
    constexpr void Align4() {
        while (size % 4 != 0) U8(0);
    }
    constexpr void Patch16(std::size_t offset, uint32_t value) {
        if (offset + 1 < Capacity) {
            bytes[offset] = static_cast<uint8_t>(value & 0xFF);
            bytes[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
        }
    }
};

inline constexpr std::size_t RESOURCE_MEASURE_CAPACITY = 1 << 14;

template <typename Builder>
constexpr std::size_t MeasureRecord(Builder build) {
    ByteWriter<RESOURCE_MEASURE_CAPACITY> writer;
    build(writer);
    return writer.size;
}

template <typename Builder>
constexpr auto CompileRecord(Builder build) {
    constexpr std::size_t size = MeasureRecord(Builder{});
    static_assert(size <= RESOURCE_MEASURE_CAPACITY, "resource record too large");
    ByteWriter<size> writer;
    build(writer);
    return writer.bytes;
}
