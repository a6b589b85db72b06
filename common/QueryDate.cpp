#include "common/QueryDate.h"
