// The editors' answers for parts not built yet.
#include "editors/editors.h"

namespace qx::editors {

bool editors_may_close() { return true; }

}  // namespace qx::editors
