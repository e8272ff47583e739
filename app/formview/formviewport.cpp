// The port of the forms, views and reports to the editors above them.
#include "formview/formviewport.h"

namespace qx::formview {

FormviewPort g_above{};

}  // namespace qx::formview
