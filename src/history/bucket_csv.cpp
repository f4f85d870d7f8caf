#include "history/bucket_csv.h"

#include "history/time_text.h"

#include <cstdio>

namespace thermavik::history {

std::string BucketsCsv(const History& history, Millis from, Millis to) {
    std::string text(kBucketsHeader);
    history.forEach(from, to, [&text](Millis start, const Bucket& b) {
        text += UtcMillisText(start);
        char values[48] = ",,,";
        if (b.hasReading()) {
            std::snprintf(values, sizeof values, ",%.2f,%.2f,%.2f", Degrees(b.min), Degrees(b.mean),
                          Degrees(b.max));
        }
        text += values;
        text += ',';
        text += app::AlarmName(b.alarm());
        text += ',';
        text += app::LinkName(b.link());
        text += "\r\n";
    });
    return text;
}

} // namespace thermavik::history
