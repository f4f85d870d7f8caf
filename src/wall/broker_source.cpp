/*
 * Turns the messages of a broker subscription into board updates. A topic is split into a board
 * word and a rest, the rest decides whether the payload is read as a state, as one monitor's
 * availability or as that of a monitor of many boards, and an understood message goes out through
 * onUpdate. Messages are judged one by one: between them only the prefix and the kinds of problem
 * already said are kept. onUpdate has to be set before the first message, since it is called
 * without a test, while onProblem may stay empty.
 */
#include "wall/broker_source.h"

#include "history/time_text.h"

#include <algorithm>
#include <array>

namespace thermavik::wall {

namespace {

constexpr std::size_t kMostMonitorWord = 255;
// PREFIX/monitor/MONITOR/availability: a monitor of many boards says its own availability.
constexpr std::string_view kProcessWord = "monitor";
constexpr std::string_view kProcessEnd = "/availability";

// Plain ASCII ranges, so the answer does not hang on the locale and a negative char is simply
// refused.
bool WordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '_' || c == '.';
}

// Finds the value by asking `name` for the word of each one, so no second list of spellings has to
// be kept in step. A missing text and an unknown word both give none.
template <class E, std::size_t N>
std::optional<E> Named(const std::optional<std::string>& text, const std::array<E, N>& values,
                       std::string_view (*name)(E)) {
    for (const E value : values) {
        if (text && *text == name(value)) {
            return value;
        }
    }
    return std::nullopt;
}

// stateOf refuses a whole state whose alarm or link is not in these two arrays, so a new
// enumerator has to be added here as well.
constexpr std::array kAlarms{app::Alarm::None, app::Alarm::High, app::Alarm::Low};
constexpr std::array kLinks{ui::LinkState::Ok, ui::LinkState::Timeout, ui::LinkState::Sync,
                            ui::LinkState::Checksum, ui::LinkState::Closed};
// What a sensor of the board can report, with room to spare; anything else is garbage.
constexpr double kColdest = -100;
constexpr double kHottest = 200;

// What a tile may show of a text the broker gave: printable ASCII of a sensible length, so no
// control or direction character garbles or disguises a name; anything else is not shown.
constexpr std::size_t kMostShownText = 64;
bool Showable(const std::string& text) {
    // A byte from 0x80 up fails whether char is signed (it is below 0x20) or unsigned (it is above
    // 0x7E). An empty text passes.
    return text.size() <= kMostShownText &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// No object at all gives none; an object that lacks some figures still gives a quality, with those
// figures empty.
std::optional<LinkQuality> QualityOf(const JsonValue& state) {
    const JsonValue* q = state.member("link_quality");
    if (q == nullptr || q->kind != JsonValue::Kind::Object) {
        return std::nullopt;
    }
    LinkQuality quality;
    quality.framesPerSecond = q->numberAt("frames_per_second");
    quality.checksumErrorsPerMinute = q->numberAt("checksum_errors_per_minute");
    quality.syncErrorsPerMinute = q->numberAt("sync_errors_per_minute");
    quality.secondsSinceReading = q->numberAt("seconds_since_reading");
    quality.degrading = q->booleanAt("degrading").value_or(false);
    return quality;
}

// The monitor of PREFIX/monitor/MONITOR/availability, from the board word and the rest of the
// topic; empty for any other topic.
std::string_view ProcessMonitor(std::string_view word, std::string_view rest) {
    // "desk/availability" has its slash at 4 and gives "desk". "availability/desk" has it at 12,
    // and the "/desk" left over is not the ending, so that topic goes on as one of a board whose
    // word is "monitor".
    const std::size_t end = rest.find('/');
    if (word != kProcessWord || end == 0 || end > kMostMonitorWord ||
        end == std::string_view::npos || rest.substr(end) != kProcessEnd) {
        return {};
    }
    return rest.substr(0, end);
}

} // namespace

// With prefix "home/wall", "home/wall/280A/availability/desk" gives "280A" and sets `rest` to
// "availability/desk". Both are views into the topic's bytes and last no longer than those; `rest`
// is left alone when the result is empty.
std::string_view BoardWord(std::string_view topic, std::string_view prefix,
                           std::string_view& rest) {
    // The length test comes first, so that the character after the prefix exists. That character
    // must be a slash, or prefix "wall" would also take the topics of "wall2".
    if (topic.size() <= prefix.size() + 1 || topic.substr(0, prefix.size()) != prefix ||
        topic[prefix.size()] != '/') {
        return {};
    }
    topic.remove_prefix(prefix.size() + 1);
    const std::size_t slash = topic.find('/');
    const std::string_view word = topic.substr(0, slash);
    if (slash == std::string_view::npos || word.empty() || word.size() > kMostBoardWord ||
        !std::all_of(word.begin(), word.end(), WordCharacter)) {
        return {};
    }
    rest = topic.substr(slash + 1);
    return word;
}

BrokerSource::BrokerSource(std::string prefix) : prefix_(std::move(prefix)) {}

// A '+' stands for exactly one topic level, so the process availability, with its fixed word
// before the monitor, needs a filter of its own.
std::vector<std::string> BrokerSource::topics() const {
    return {prefix_ + "/+/state", prefix_ + "/+/availability/+",
            prefix_ + "/" + std::string(kProcessWord) + "/+/availability"};
}

void BrokerSource::problem(const std::string& kind, const std::string& what) {
    if (std::find(said_.begin(), said_.end(), kind) != said_.end()) {
        return;
    }
    // The kind counts as said even when nobody listens, so a handler set later does not hear of
    // it.
    said_.push_back(kind);
    if (onProblem) {
        onProblem(what);
    }
}

// The alarm, link and temperature are checked before anything is written, so a refused state
// leaves `update` as it was.
bool BrokerSource::stateOf(std::string_view payload, BoardUpdate& update) {
    const JsonRead read = ReadJson(payload, JsonLimits{kMostPayload});
    if (!read.value || read.value->kind != JsonValue::Kind::Object) {
        // The reader's error is empty when the text was good JSON but, say, an array or a number.
        problem("json", "a state that is not a JSON object (" +
                            (read.error.empty() ? std::string("another value") : read.error) +
                            ") is passed over");
        return false;
    }
    const JsonValue& state = *read.value;
    const std::optional<app::Alarm> alarm = Named(state.textAt("alarm"), kAlarms, &app::AlarmName);
    const std::optional<ui::LinkState> link = Named(state.textAt("link"), kLinks, &app::LinkName);
    const std::optional<double> temperature = state.numberAt("temperature");
    // A state must have an alarm and a link but may lack a temperature, and a null one counts as
    // lacking. Both bounds are allowed: 200 passes, 200.5 refuses the whole state.
    if (!alarm || !link || (temperature && (*temperature < kColdest || *temperature > kHottest))) {
        problem("fields", "a state without a known alarm and link, or with a temperature no sensor "
                          "sends, is passed over");
        return false;
    }
    update.alarm = *alarm;
    update.link = *link;
    update.temperature = temperature;
    update.sensorError = state.textAt("sensor_status") == std::optional<std::string>("error");
    update.reading = state.booleanAt("reading").value_or(false);
    if (const std::optional<std::string> time = state.textAt("reading_time")) {
        update.readingTime = history::ParseRecordTime(*time);
    }
    update.sensorId = state.textAt("sensor_id").value_or(std::string());
    update.port = state.textAt("port").value_or(std::string());
    // Only the two texts are dropped, both of them even if one is at fault; the rest of the state
    // still counts.
    if (!Showable(update.sensorId) || !Showable(update.port)) {
        problem("text", "a sensor ID or port that is not printable ASCII of at most " +
                            std::to_string(kMostShownText) + " characters is not shown");
        update.sensorId.clear();
        update.port.clear();
    }
    update.quality = QualityOf(state);
    return true;
}

void BrokerSource::message(std::string_view topic, std::string_view payload, bool tooLarge,
                           bool retained) {
    std::string_view rest;
    const std::string_view word = BoardWord(topic, prefix_, rest);
    BoardUpdate update;
    update.id = std::string(word);
    update.retained = retained;
    if (word.empty()) {
        problem("topic", "a message on a topic that names no board is passed over");
        return;
    }
    // This has to come before the payload is looked at: one that the transport kept back could
    // look empty and be taken for a board that is gone.
    if (tooLarge || payload.size() > kMostPayload) {
        problem("size", "a message larger than " + std::to_string(kMostPayload / 1024) +
                            " KiB is passed over");
        return;
    }
    constexpr std::string_view kAvailability = "availability/";
    if (const std::string_view monitor = ProcessMonitor(word, rest); !monitor.empty()) {
        // The word here is the fixed "monitor" and not a board, so it must not go out as an ID.
        update.id.clear();
        update.kind = BoardUpdate::Kind::Process;
        update.monitor = std::string(monitor);
        if (availabilityOf(payload, update)) {
            onUpdate(update);
        }
        return;
    }
    if (rest == "state") {
        // An empty payload is how a retained state is cleared on the broker, so it means the board
        // is gone and is not parsed.
        update.kind = payload.empty() ? BoardUpdate::Kind::Gone : BoardUpdate::Kind::State;
        if (payload.empty() || stateOf(payload, update)) {
            onUpdate(update);
        }
        return;
    }
    // What follows the 13 characters of "availability/" must be one level: "availability/desk"
    // gives "desk", while "availability/" and "availability/a/b" are refused.
    if (rest.substr(0, kAvailability.size()) != kAvailability ||
        rest.size() == kAvailability.size() ||
        rest.size() - kAvailability.size() > kMostMonitorWord ||
        rest.find('/', kAvailability.size()) != std::string_view::npos) {
        problem("topic",
                "a message on a topic that is neither a state nor an availability is passed "
                "over");
        return;
    }
    update.kind = BoardUpdate::Kind::Availability;
    update.monitor = std::string(rest.substr(kAvailability.size()));
    if (availabilityOf(payload, update)) {
        onUpdate(update);
    }
}

bool BrokerSource::availabilityOf(std::string_view payload, BoardUpdate& update) {
    // The match is exact, so "Online" is refused. An empty payload is accepted and leaves `online`
    // without a value, which tells that the word was cleared.
    if (payload == "online" || payload == "offline") {
        update.online = payload == "online";
    } else if (!payload.empty()) {
        problem("availability",
                "an availability that is neither online nor offline is passed over");
        return false;
    }
    return true;
}

} // namespace thermavik::wall
