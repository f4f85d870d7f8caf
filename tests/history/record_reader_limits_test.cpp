// How a record is opened and how far one line of it is read: the reader never waits on what
// is not a regular file, and a line without end costs no more memory than a block.

#include "history/record_reader.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace thermavik::history {
namespace {

const std::string kHeader = "time,temperature,sensor_id,sensor_status,alarm,link,port,note\r\n";
const std::string kRow =
    "2026-01-01T00:00:00.125Z,25.5,28 0A C5 3E 04 00 00 9B,ok,none,ok,COM3,\r\n";
const std::string kLater =
    "2026-01-01T00:00:01.125Z,25.5,28 0A C5 3E 04 00 00 9B,ok,none,ok,COM3,\r\n";

TEST(RecordReaderLimits, ALineTooLongToBeARowIsOneRowNotUnderstoodAndTheRestIsRead) {
    testing::TempDir dir;
    const auto path = dir.path() / "record.csv";
    testing::WriteBytes(path, kHeader + kRow + std::string(300'000, 'x') + "\r\n" + kLater);
    for (const std::size_t block :
         {std::size_t(4096), std::size_t(100'000), std::size_t(8) << 20}) {
        const LoadedRecord r = LoadRecord(path.string(), block);
        EXPECT_EQ(r.error, "") << block;
        EXPECT_EQ(r.rows, 2) << block;
        EXPECT_EQ(r.notUnderstood, 1) << block;
        EXPECT_EQ(r.firstBadLine, 3) << block;
        EXPECT_EQ(r.firstBadText, std::string(80, 'x') + "...") << block;
    }
}

#ifndef _WIN32
TEST(RecordReaderLimits, WhatIsNoRegularFileIsRefusedAtOnce) {
    testing::TempDir dir;
    const auto pipe = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe.string(), std::string("/dev/zero"), dir.path().string()}) {
        EXPECT_EQ(LoadRecord(path).error, "cannot be read: not a regular file") << path;
    }
}

// A quarter of a gigabyte of zeros (a hole, so it costs no disk) between two rows, read with
// the default blocks: the process's peak stays far below the line's size.
TEST(RecordReaderLimits, AnEndlessLineCostsNoMoreMemoryThanABlock) {
    testing::TempDir dir;
    const auto path = dir.path() / "record.csv";
    constexpr std::uintmax_t kZeros = std::uintmax_t(256) << 20;
    testing::WriteBytes(path, kHeader + kRow);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) + kZeros);
    std::ofstream(path, std::ios::app | std::ios::binary) << "\r\n" << kLater;
    const LoadedRecord r = LoadRecord(path.string());
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(r.notUnderstood, 1);
    EXPECT_LT(usage.ru_maxrss * 1024, long(kZeros / 4)) << "peak in bytes";
}
#endif

} // namespace
} // namespace thermavik::history
