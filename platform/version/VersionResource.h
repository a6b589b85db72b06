#pragma once

// The version resource of a Keldrow executable: a section of the ELF file that the build
// writes (keldrow_add_version_resource in this folder's CMakeLists.txt) and that
// TStVersionInfo reads back from the file.
//
// Section ".keldrow_version" holds UTF-8 text, lines ended by LF. The text ends at the first
// NUL byte or at the end of the section, whichever comes first, so padding after it is ignored.
//
//   KELDROW-VERSIONINFO 1            first line, always
//   FixedFileVersion=2.0.0.10        the fixed numbers: four whole numbers 0..65535
//   FixedProductVersion=2.0.0.10
//   Translation=040904E4             one line per entry of the translation list, in order:
//                                    language (4 hex digits) then code page (4 hex digits)
//   [040904E4]                       starts the string table of that translation
//   FileVersion=2.0.0.10             Key=Value: the key runs to the first "=", the value is
//   ProductVersion=2.0               the rest of the line, unchanged (blanks included)
//
// The header lines (before the first "[") may come in any order; unknown header keys are
// ignored so that later builds can add some. A resource with no Translation line has no
// translation list. Values cannot hold a line feed.

#define KELDROW_VERSION_SECTION ".keldrow_version"

namespace VersionResource {
inline constexpr char kSectionName[] = KELDROW_VERSION_SECTION;
inline constexpr char kMagic[] = "KELDROW-VERSIONINFO 1";
inline constexpr char kFixedFileVersion[] = "FixedFileVersion";
inline constexpr char kFixedProductVersion[] = "FixedProductVersion";
inline constexpr char kTranslation[] = "Translation";
}  // namespace VersionResource
