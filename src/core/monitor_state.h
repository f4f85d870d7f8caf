#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace thermavik::core {

// A flag holds -1 for true and 0 for false, as the rest of the monitor compares it.
using Flag = std::int16_t;
constexpr Flag kTrue = -1;
constexpr Flag kFalse = 0;

constexpr Flag ToFlag(bool b) {
    return b ? kTrue : kFalse;
}

constexpr int kTrendPoints = 300;

// Everything the monitor remembers from one event to the next. One instance lives for the
// whole run; every handler reads and writes it directly. The widths are kept where they
// matter: bytes wrap as bytes, counters are 32-bit signed.
struct MonitorState {
    std::uint8_t PortNumber = 0;
    std::string LogoText;
    std::string MakerText;

    std::vector<std::uint8_t> RxBytes;
    std::string RxText;
    std::int16_t FramePos = 0;
    std::string MarkerText;
    Flag Synced = kFalse;
    std::int16_t SyncFrameCount = 0;
    std::int32_t SyncErrCount = 0;
    std::int32_t SumErrCount = 0;
    std::int32_t IdleTicks = 0;

    std::uint8_t ModelCode = 0;
    std::uint8_t SensorStatus = 0;
    std::uint8_t ExtraByte = 0;
    std::uint8_t SignFlag = 0;
    std::uint8_t TempWhole = 0;
    std::uint8_t TempFrac = 0;
    std::array<std::uint8_t, 8> SensorId{};
    Flag SensorFault = kFalse;
    std::int32_t FrameSum = 0;
    std::int32_t RawSum = 0;
    std::string SensorIdText;
    std::string RawDataText;

    std::uint8_t FmtSignFlag = 0;
    std::uint8_t FmtTempWhole = 0;
    std::uint8_t FmtTempFrac = 0;
    double TempWholeValue = 0;
    double TempFracValue = 0;
    double TempStep = 0;
    double TempValue = 0;
    std::string TempText;
    std::string CurTempText;
    std::string UpperLimitText;
    std::string LowerLimitText;
    Flag HighAlarm = kFalse;
    Flag LowAlarm = kFalse;
    Flag AnyAlarm = kFalse;
    std::string StatusText;

    Flag LinkTimeout = kFalse;
    Flag SyncFault = kFalse;
    Flag SumFault = kFalse;
    Flag CommFault = kFalse;
    Flag BlinkPhase = kFalse;

    // HistX(n) and HistY(n) count from 1: HistX(n) is HistX[n - 1]. HistY has one entry more
    // than the curve, the 301st, which is never written and stays 0.
    std::array<std::int32_t, kTrendPoints> HistX{};
    std::array<std::int32_t, kTrendPoints + 1> HistY{};
    Flag HistReady = kFalse;
};

// Adds one to a counter, stopping at the largest value instead of wrapping to negative.
constexpr void SaturatingIncrement(std::int32_t& counter) {
    if (counter < INT32_MAX) {
        ++counter;
    }
}

} // namespace thermavik::core
