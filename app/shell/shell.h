// The application shell as the rest of the main program sees it.
#pragma once
#include "shell/context.h"
#include "shell/frame.h"
#include "shell/hostsvc.h"
#include "shell/menubars.h"
#include "shell/msgbox.h"
#include "shell/msgloop.h"
#include "shell/ports.h"
#include "qx/appstate.h"
#include "shell/startup.h"
#include "shell/textarea.h"
