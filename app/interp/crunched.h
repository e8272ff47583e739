// The crunched-code readers in the interpreter's namespace.
#pragma once
#include "qx/crunched.h"

namespace qx::interp {

using qx::at_token;
using qx::kIndentCode;
using qx::kRefField;
using qx::kRefLateBound;
using qx::kRefObjectType;
using qx::kRefQualField;
using qx::kRefSize;
using qx::kRefVariable;
using qx::kTokenLead;
using qx::next_element;
using qx::reference_at;
using qx::token_at;

}  // namespace qx::interp
