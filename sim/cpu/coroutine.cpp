#include "cpu/coroutine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cpu/asan.h"

#if defined(VBOARD_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

// On x86-64 the switch saves the callee-saved registers and the floating-point
// control words on the stack it leaves and restores them from the other:
// `swapcontext` also saves and restores the signal mask, a system call on
// every switch that the firmware's thread never needs.
#if defined(__x86_64__) && !defined(VBOARD_ASAN)
#define VBOARD_STACK_SWITCH 1
extern "C" void vboard_switch_stack(void **save_sp, void *load_sp);
extern "C" void vboard_stack_start();
asm(R"(
    .text
    .p2align 4
    .globl vboard_switch_stack
    .hidden vboard_switch_stack
    .type vboard_switch_stack, @function
vboard_switch_stack:
    .cfi_startproc
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .cfi_endproc
    .size vboard_switch_stack, .-vboard_switch_stack

    .p2align 4
    .globl vboard_stack_start
    .hidden vboard_stack_start
    .type vboard_stack_start, @function
vboard_stack_start:
    .cfi_startproc
    .cfi_undefined %rip
    movq %r12, %rdi
    callq *%r13
    ud2
    .cfi_endproc
    .size vboard_stack_start, .-vboard_stack_start
)");
#endif

namespace vboard {

Coroutine::Coroutine(size_t stack_bytes) : stack_(new char[stack_bytes]), stack_bytes_(stack_bytes) {}

Coroutine::~Coroutine() = default;

void Coroutine::start(Entry entry, void *arg) {
    entry_ = entry;
    arg_ = arg;
    finished_ = false;
    running_ = false;
#ifdef VBOARD_ASAN
    // A dropped run leaves its frames' poisoning behind on this stack.
    __asan_unpoison_memory_region(stack_.get(), stack_bytes_);
#endif
    started_ = true;
#ifdef VBOARD_STACK_SWITCH
    // A frame as vboard_switch_stack leaves it, returning into vboard_stack_start
    // with the stack 16-byte aligned: control words, r15..r12 (r13 = `run`,
    // r12 = this), rbx, rbp, return address.
    const auto top = (reinterpret_cast<uintptr_t>(stack_.get()) + stack_bytes_) & ~uintptr_t{15};
    auto *frame = reinterpret_cast<uint64_t *>(top - 80);
    uint32_t control[2] = {};
    asm volatile("stmxcsr %0\n\tfnstcw %1" : "=m"(control[0]), "=m"(control[1]));
    std::memcpy(&frame[0], control, sizeof control);
    frame[1] = 0;                                                // r15
    frame[2] = 0;                                                // r14
    frame[3] = reinterpret_cast<uint64_t>(&Coroutine::run);      // r13
    frame[4] = reinterpret_cast<uint64_t>(this);                 // r12
    frame[5] = 0;                                                // rbx
    frame[6] = 0;                                                // rbp
    frame[7] = reinterpret_cast<uint64_t>(&vboard_stack_start);  // return address
    callee_sp_ = frame;
#else
    getcontext(&callee_);
    callee_.uc_stack.ss_sp = stack_.get();
    callee_.uc_stack.ss_size = stack_bytes_;
    callee_.uc_link = nullptr;
    const auto self = reinterpret_cast<uintptr_t>(this);
    makecontext(&callee_, reinterpret_cast<void (*)()>(&Coroutine::trampoline), 2,
                static_cast<unsigned int>(self & 0xFFFFFFFFu), static_cast<unsigned int>(self >> 32));
#endif
}

void Coroutine::run(Coroutine *self) {
    self->entry_(self->arg_);
    self->finished_ = true;
    self->running_ = false;
#ifdef VBOARD_STACK_SWITCH
    vboard_switch_stack(&self->callee_sp_, self->caller_sp_);
#endif
    std::abort();  // unreachable: the caller's context never ends
}

void Coroutine::trampoline(unsigned int low, unsigned int high) {
    auto *self = reinterpret_cast<Coroutine *>((static_cast<uintptr_t>(high) << 32) | low);
#ifdef VBOARD_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &self->caller_stack_bottom_, &self->caller_stack_size_);
#endif
    self->entry_(self->arg_);
    self->finished_ = true;
    self->running_ = false;
#ifdef VBOARD_ASAN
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
#ifdef VBOARD_STACK_SWITCH
    vboard_switch_stack(&caller_sp_, callee_sp_);
#else
    swapcontext(&caller_, &callee_);
#endif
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
    __sanitizer_finish_switch_fiber(fake, &caller_stack_bottom_, &caller_stack_size_);
#elif defined(VBOARD_STACK_SWITCH)
    vboard_switch_stack(&callee_sp_, caller_sp_);
#else
    swapcontext(&callee_, &caller_);
#endif
    running_ = true;
}

}  // namespace vboard
