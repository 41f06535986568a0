// A second stack for the firmware's thread of control, switched to and from
// explicitly: only one side runs at any time, so the simulation stays
// deterministic. The firmware side gives control back with `yield`; the
// simulator may also abandon it (power cut, halt) and start it afresh.
#pragma once
#include <ucontext.h>

#include <cstddef>
#include <memory>

namespace vboard {

class Coroutine {
public:
    using Entry = void (*)(void *arg);

    explicit Coroutine(size_t stack_bytes = 1u << 20);
    ~Coroutine();
    Coroutine(const Coroutine &) = delete;
    Coroutine &operator=(const Coroutine &) = delete;

    // Prepares a fresh run of `entry`; the previous run, if any, is dropped.
    void start(Entry entry, void *arg);
    // From the simulator: runs the firmware side until it yields or ends.
    void resume();
    // From the firmware side: back to whoever resumed it.
    void yield();

    bool started() const { return started_; }
    bool finished() const { return finished_; }
    bool running() const { return running_; }
    // One past the highest byte of the firmware side's stack (it grows down).
    const char *stack_top() const { return stack_.get() + stack_bytes_; }

private:
    static void trampoline(unsigned int low, unsigned int high);

    std::unique_ptr<char[]> stack_;
    size_t stack_bytes_;
    static void run(Coroutine *self);

    // The two stack pointers of the x86-64 switch (registers saved on each
    // stack); ucontext elsewhere, where these stay unused.
    [[maybe_unused]] void *caller_sp_ = nullptr;
    [[maybe_unused]] void *callee_sp_ = nullptr;
    ucontext_t caller_{};
    ucontext_t callee_{};
    Entry entry_ = nullptr;
    void *arg_ = nullptr;
    bool started_ = false;
    bool finished_ = false;
    bool running_ = false;
    // AddressSanitizer's view of the two stacks; unused in other builds.
    [[maybe_unused]] void *fake_stack_ = nullptr;
    [[maybe_unused]] const void *caller_stack_bottom_ = nullptr;
    [[maybe_unused]] size_t caller_stack_size_ = 0;
};

}  // namespace vboard
