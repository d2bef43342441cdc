#include "parallel/cancel.hpp"

namespace vkt::parallel {

CancelToken::CancelToken(Check check, void *ctx, std::chrono::nanoseconds period)
    : check_(check), ctx_(ctx), period_(period), due_(std::chrono::steady_clock::now() + period) {}

bool CancelToken::check_due() {
    if (cancelled()) {
        return true;
    }
    if (check_ == nullptr || std::chrono::steady_clock::now() < due_) {
        return false;
    }
    if (check_(ctx_)) {
        cancel();
    }
    due_ = std::chrono::steady_clock::now() + period_;
    return cancelled();
}

} // namespace vkt::parallel
