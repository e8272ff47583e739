// The editors' answers for parts not built yet.
#include "editors/editors.h"

namespace qx::editors {


}  // namespace qx::editors
