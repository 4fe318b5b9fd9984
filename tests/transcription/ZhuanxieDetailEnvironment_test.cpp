#include "tests/support/ToolkitTestEnvironment.h"
