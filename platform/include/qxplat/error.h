// The system's deep unwinding (Catch/Throw) as one exception type carrying a
// message number. It never crosses a library boundary: callers get numbers.
#pragma once
#include <cstdint>
#include <exception>

#define QXPLAT_API __attribute__((visibility("default")))

namespace qxplat {

class QXPLAT_API QxError : public std::exception {
public:
    explicit QxError(uint16_t msg) noexcept : msg_(msg) {}
    ~QxError() override;
    uint16_t msg() const noexcept { return msg_; }
    const char* what() const noexcept override;

private:
    uint16_t msg_;
};

// Unwinds to the innermost catch with the message number.
[[noreturn]] QXPLAT_API void Throw(uint16_t msg);

// Runs f and returns 0, or the number of the QxError it threw.
template <typename F>
uint16_t Catch(F&& f) {
    try {
        f();
        return 0;
    } catch (const QxError& e) {
        return e.msg();
    }
}

}  // namespace qxplat
