// What the ports share: the records their operations carry, and the two
// macros that turn a port's rows into its members and its calls.
//
// The ports are the way up for the parts below the interpreter (forms and
// data views, query and data exchange, editors, objects): each a record of
// named operations on one concern, filled at start-up by the part that
// serves it (qx::shell::install_ports: the shell's, then
// qx::interp::install_host_ports). A row is (result, name, parameters,
// arguments): it gives the port's member and a function of that name in
// qx::host that calls it.
#pragma once
#include <cstdint>
#include <string>

#include "qx/acclist.h"
#include "qx/crunched.h"
#include "qx/dialg.h"
#include "qx/dlgctl.h"
#include "qx/dmlvalue.h"
#include "qx/fileengine.h"
#include "qx/hostrec.h"
#include "qx/iconbarrec.h"
#include "qx/program.h"
#include "qx/query.h"
#include "qx/util_buffile.h"
#include "qx/variables.h"
#include "qx/wincontext.h"
#include "qxplat/dialogs.h"
#include "qxplat/error.h"
#include "qxplat/wintypes.h"

struct MESSAGEARGS;
struct MENUTREELIST;
struct MENUBARRECORD;

#define QX_PORT_MEMBER(result, name, params, args) result(*name) params;
#define QX_PORT_CALL(result, name, params, args) \
    inline result name params { return QX_PORT_INSTANCE.name args; }

namespace qx::host {

// The crunched-code readers, in the parts' vocabulary.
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

// A text value and the shared text buffer hold at most this many characters.
inline constexpr uint16_t kMaxText = 4000;

}  // namespace qx::host
