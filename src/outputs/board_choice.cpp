#include "outputs/board_choice.h"

namespace thermavik::outputs {

BoardChoice::Verdict BoardChoice::frame(const std::string& id) {
    if (id != candidate_) {
        candidate_ = id;
        held_ = 0;
    }
    if (held_ >= steadyFrames_) {
        return Verdict::Kept; // judged already
    }
    if (++held_ < steadyFrames_ || id == board_) {
        return Verdict::Kept;
    }
    if (taken_.count(id) == 0 && taken_.size() >= maxBoards_) {
        const bool first = !saidRefusal_;
        saidRefusal_ = true;
        return first ? Verdict::FirstRefused : Verdict::Refused;
    }
    taken_.insert(id);
    board_ = id;
    return Verdict::Switched;
}

} // namespace thermavik::outputs
