// The answers of the interpreter's parts that are not built yet: none are
// left; the declarations of app/interp/notbuilt.h are served by the
// debugger (debugger.cpp), the recorder (recorder.cpp) and REQUEST.
#include "interp/notbuilt.h"
