#pragma once

// Common unit MiscUtil of the product family. The program is built with it but uses nothing
// of it, so it holds no values and has no start-up or exit work.
