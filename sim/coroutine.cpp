/*
 * Runs an entry function on its own heap stack, switching to and from it with the ucontext calls.
 * start() only prepares the context; resume() enters it and returns when the entry yields or ends.
 * Each switch saves the side it leaves, in caller_ or callee_, so the next one continues from
 * there.
 */
#include "coroutine.h"

#include <cstdint>
#include <cstdlib>

// GCC announces AddressSanitizer with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VBOARD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VBOARD_ASAN 1
#endif
#endif

#if defined(VBOARD_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace vboard {

Coroutine::Coroutine(size_t stack_bytes) : stack_(new char[stack_bytes]), stack_bytes_(stack_bytes) {}

Coroutine::~Coroutine() = default;

// Starting again drops an unfinished run without unwinding it, so destructors of its locals never
// run.
void Coroutine::start(Entry entry, void *arg) {
    entry_ = entry;
    arg_ = arg;
    finished_ = false;
    running_ = false;
#ifdef VBOARD_ASAN
    // A dropped run leaves its frames' poisoning behind on this stack.
    __asan_unpoison_memory_region(stack_.get(), stack_bytes_);
#endif
    getcontext(&callee_);
    callee_.uc_stack.ss_sp = stack_.get();
    callee_.uc_stack.ss_size = stack_bytes_;
    // With no successor context, returning from the trampoline would end the thread, so it leaves
    // through setcontext.
    callee_.uc_link = nullptr;
    const auto self = reinterpret_cast<uintptr_t>(this);
    // makecontext passes int arguments, so the pointer travels as two 32-bit halves.
    makecontext(&callee_, reinterpret_cast<void (*)()>(&Coroutine::trampoline), 2,
                static_cast<unsigned int>(self & 0xFFFFFFFFu), static_cast<unsigned int>(self >> 32));
    started_ = true;
}

void Coroutine::trampoline(unsigned int low, unsigned int high) {
    auto *self = reinterpret_cast<Coroutine *>((static_cast<uintptr_t>(high) << 32) | low);
#ifdef VBOARD_ASAN
    // A first entry has no fake stack to restore; this call records the caller's stack bounds for
    // the switch back.
    __sanitizer_finish_switch_fiber(nullptr, &self->caller_stack_bottom_, &self->caller_stack_size_);
#endif
    self->entry_(self->arg_);
    self->finished_ = true;
    self->running_ = false;
#ifdef VBOARD_ASAN
    // Null instead of a save slot tells AddressSanitizer to free this finished run's fake stack.
    __sanitizer_start_switch_fiber(nullptr, self->caller_stack_bottom_, self->caller_stack_size_);
#endif
    setcontext(&self->caller_);
    std::abort();  // unreachable: the caller's context never ends
}

void Coroutine::resume() {
    if (!started_ || finished_) {
        return;
    }
    running_ = true;
#ifdef VBOARD_ASAN
    __sanitizer_start_switch_fiber(&fake_stack_, stack_.get(), stack_bytes_);
#endif
    swapcontext(&caller_, &callee_);
#ifdef VBOARD_ASAN
    __sanitizer_finish_switch_fiber(fake_stack_, nullptr, nullptr);
#endif
}

void Coroutine::yield() {
    running_ = false;
#ifdef VBOARD_ASAN
    void *fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, caller_stack_bottom_, caller_stack_size_);
    swapcontext(&callee_, &caller_);
    // The bounds are taken afresh because the next resume() may come from a different stack.
    __sanitizer_finish_switch_fiber(fake, &caller_stack_bottom_, &caller_stack_size_);
#else
    swapcontext(&callee_, &caller_);
#endif
    running_ = true;
}

}  // namespace vboard
