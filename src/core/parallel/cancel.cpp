#include "parallel/cancel.hpp"

namespace vkt::parallel {

CancelToken::CancelToken(Check check, void *ctx, std::chrono::nanoseconds period)
    : check_(check), ctx_(ctx), period_(period) {}

bool CancelToken::check_due() {
    if (cancelled()) {
        return true;
    }
    if (check_ == nullptr) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (due_ == std::chrono::steady_clock::time_point{}) {
        due_ = now + period_; // the first poll starts the clock: a short call never reads it
        return false;
    }
    if (now < due_) {
        return false;
    }
    if (check_(ctx_)) {
        cancel();
    }
    due_ = std::chrono::steady_clock::now() + period_;
    return cancelled();
}

} // namespace vkt::parallel
