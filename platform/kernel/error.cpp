/*
 * Gives QxError its destructor and fixed what() text; Throw throws one carrying the given message
 * number.
 */
#include "qxplat/error.h"

namespace qxplat {

QxError::~QxError() = default;

const char* QxError::what() const noexcept { return "QxError"; }

void Throw(uint16_t msg) { throw QxError(msg); }

}  // namespace qxplat
