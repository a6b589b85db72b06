#include "common/PScan.h"
