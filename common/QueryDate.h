#pragma once

// Common unit QueryDate of the product family. The program is built with it but uses nothing
// of it, so it holds no values and has no start-up or exit work.
