// A program whose version section is no valid resource: its translation is too short.
#include "platform/version/VersionResource.h"

namespace {
[[gnu::section(KELDROW_VERSION_SECTION), gnu::used]] const char kResource[] =
    "KELDROW-VERSIONINFO 1\n"
    "Translation=0409\n";
}  // namespace

int main() {
    return 0;
}
