// Which file a name reaches, and whether a program may write a file of that
// name: the one place where the tools and the protocol decide that an output
// would destroy an input, replace a read-only file or open a device.
//
// Two names are the same file when the system says so (the device and the
// inode; on Windows the volume's serial number and the file's index), however
// they are spelt: a case variant, "./", a hard link, a link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::files {

struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index_high = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file the name reaches (through links); none when it
// reaches nothing.
std::optional<FileIdentity> IdentityOf(const std::string& name);

// True when a component of the name, without its extension, is a name that
// Windows keeps for a device in every folder (con, prn, aux, nul, com1..com9,
// lpt1..lpt9, conin$, conout$; any case): "aux.txt" there writes to no file.
// Such names are refused on every system, so that a lesson folder behaves
// the same wherever it is used.
bool IsDeviceName(const std::string& name);

// True when the name is an existing file that may not be written (no write
// permission for anyone, or the read-only attribute): the system's refusal
// is kept even where the folder would let the file be replaced.
bool IsReadOnlyFile(const std::string& name);

// True when the name is too long for the system: a component longer than a
// folder entry may be, or a whole path longer than the system takes.
bool IsNameTooLong(const std::string& name);

// Why the output may not be written, naming it; empty when it may. Refused:
// a device name, an existing read-only file, and the same file as any of
// the inputs, under the name as given and under the name the program's
// lookup ignoring case would find for it.
std::string OutputRefusal(const std::string& output, const std::vector<std::string>& inputs);

// The folder of the running program's own executable (without a trailing
// separator); empty where it cannot be told (the browser).
std::string ExecutableFolder();

}  // namespace platform::files
