// The terminating mark: one lock-free flag for the whole process.
#include "app/Lifecycle.h"

#include <atomic>

namespace tess {

namespace {
std::atomic<bool> gTerminating{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the mark is set from signal handlers");
}  // namespace

void MarkTerminating() { gTerminating.store(true); }
bool IsTerminating() { return gTerminating.load(); }
void ClearTerminatingForTests() { gTerminating.store(false); }

}  // namespace tess
