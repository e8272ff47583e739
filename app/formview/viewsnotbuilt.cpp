// The answers of the data views and of forms at run time while they are not
// built: statements raise 17 naming themselves; windows show no records.
#include <cstdio>
#include <cstring>

#include "formview/forms/forminstance.h"
#include "formview/views.h"
#include "formview/forms/forms.h"
#include "qx/errortext.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "exchange/exchange.h"
#include "editors/editors.h"
#include "interp/hostport.h"

using namespace qx::host;

namespace qx::formview {

namespace {

[[noreturn, maybe_unused]] void not_built(const char* statement) {
    qx::host::RAISEERRORTEXT(statement, qx::msg::kInvalidStatement);
}

}  // namespace

void bump_form_changes(WINDOWCONTEXT*, uint16_t) {}
void mark_form_refresh(WINDOWCONTEXT*) {}

}  // namespace qx::formview

using qx::formview::not_built;

// The form parts built later: no start-up processing.
// ---- Services of open forms ----

extern "C" {


void DEFAULTPAGESIZE(uint16_t* width, uint16_t* height) {
    *width = 768;
    *height = 960;
}


}  // extern "C"
