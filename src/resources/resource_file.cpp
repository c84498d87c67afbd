// PLACEHOLDER: replaced by the owner of this file; it only lets the tree link.
#include "resources/resource_file.h"
namespace resources {
ResourceFile::~ResourceFile() = default;
void ResourceFile::Open(const std::string&) {}
void ResourceFile::ReadDirectory() {}
uint32_t ResourceFile::LoadEntry(std::string_view) { return 0; }
void ResourceFile::ReleaseEntryData() {}
void ResourceFile::DrawPicture(bool) {}
void ProgramResourceFile::ReportError(int) {}
void ProgramResourceFile::ApplyPicturePalette(const uint8_t*) {}
ProgramResourceFile& Resources() { static ProgramResourceFile f; return f; }
void OpenProgramResources() {}
}
