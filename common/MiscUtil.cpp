#include "common/MiscUtil.h"
