#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace thermavik::telemetry {

// The board's fixed 30-byte frame: the marker text, fields of one byte at fixed offsets, and
// an additive checksum over everything before it.
constexpr std::string_view kMarker = "KORVEL-TEMP-01";
constexpr std::size_t kFrameLength = 30;

namespace offset {
constexpr std::size_t kModelCode = 14;
constexpr std::size_t kSensorStatus = 15;
constexpr std::size_t kExtraByte = 16;
constexpr std::size_t kSensorId = 17; // eight bytes
constexpr std::size_t kSignFlag = 25;
constexpr std::size_t kTempWhole = 26;
constexpr std::size_t kSpareByte = 27;
constexpr std::size_t kTempFrac = 28;
constexpr std::size_t kChecksum = 29;
} // namespace offset

// The one model the window names; other codes leave its caption as it was.
constexpr std::uint8_t kModelKv2 = 1;
constexpr std::string_view kKv2ModelText = "KV2增强型单片机实验板";

constexpr std::uint8_t kNegativeSign = 0x45; // "E"
constexpr std::uint8_t kSensorWorking = 0x33;
constexpr std::uint8_t kSensorError = 0xFF;

// What the board's sensor can measure, in degrees, both ends included: a temperature outside
// it never came from a frame.
constexpr double kSensorLowest = -55.0;
constexpr double kSensorHighest = 125.0;

// The sum of the bytes before the checksum, modulo 256.
inline std::uint8_t FrameChecksum(const std::uint8_t* frame) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < offset::kChecksum; ++i) {
        sum = (sum + frame[i]) % 256;
    }
    return static_cast<std::uint8_t>(sum);
}

// The fields of one frame as the board sends them.
struct FrameFields {
    std::uint8_t modelCode = 1;
    std::uint8_t sensorStatus = kSensorWorking;
    std::uint8_t extraByte = 0;
    std::array<std::uint8_t, 8> sensorId{0x28, 0x0A, 0xC5, 0x3E, 0x04, 0x00, 0x00, 0x9B};
    std::uint8_t signFlag = 0;
    std::uint8_t tempWhole = 25;
    std::uint8_t spareByte = 0;
    std::uint8_t tempFrac = 8;
};

// A whole frame, marker and checksum included.
inline std::array<std::uint8_t, kFrameLength> EncodeFrame(const FrameFields& f) {
    std::array<std::uint8_t, kFrameLength> frame{};
    for (std::size_t i = 0; i < kMarker.size(); ++i) {
        frame[i] = static_cast<std::uint8_t>(kMarker[i]);
    }
    frame[offset::kModelCode] = f.modelCode;
    frame[offset::kSensorStatus] = f.sensorStatus;
    frame[offset::kExtraByte] = f.extraByte;
    for (std::size_t i = 0; i < f.sensorId.size(); ++i) {
        frame[offset::kSensorId + i] = f.sensorId[i];
    }
    frame[offset::kSignFlag] = f.signFlag;
    frame[offset::kTempWhole] = f.tempWhole;
    frame[offset::kSpareByte] = f.spareByte;
    frame[offset::kTempFrac] = f.tempFrac;
    frame[offset::kChecksum] = FrameChecksum(frame.data());
    return frame;
}

} // namespace thermavik::telemetry
