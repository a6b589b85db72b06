#include "common/Chronos.h"
