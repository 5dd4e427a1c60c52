#include "tool_api.h"
