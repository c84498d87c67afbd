// File names as the old file system found them.
//
// That file system ignored the case of names; on today's systems a lesson
// named LESSON must still open lesson.kve, and the resource file may be
// KVERTI.PCD or kverti.pcd. A name is looked up exactly first, then ignoring
// case within its folder. Both "/" and "\" separate folders.
#pragma once

#include <string>

namespace platform::files {

// The name to open: the given one when it exists as it stands or when nothing
// matches, else the first entry of its folder whose name differs only in case.
std::string ResolveName(const std::string& name);

// True when the operating system reports an entry of that name (a folder
// counts); false for an empty name.
bool FileExists(const std::string& name);

}  // namespace platform::files
