#pragma once

namespace thermavik::ui {

// The link as the window shows it after a tick, and as the record, the messages and the
// history report it. When several faults hold, the one whose message the tick writes last
// stays on screen: checksum over marker over silence; a closed port, reported after the
// faults, over all.
enum class LinkState { Ok, Timeout, Sync, Checksum, Closed };

} // namespace thermavik::ui
